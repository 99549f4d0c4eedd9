#pragma once

#include <QByteArrayView>
#include <QtGlobal>

// What tells a mail read again from its store from any other bytes: its
// size and a 64-bit hash of its stored bytes (xxHash's XXH3, which every
// bit of the input reaches; no defence against collisions made on purpose).
// Left out of the hash are the values of the header lines that mail
// programs rewrite in place, at the same length, to keep their own
// bookkeeping without changing the mail: Thunderbird's "X-Mozilla-Status:",
// "X-Mozilla-Status2:" and "X-Mozilla-Keys:", and the mbox "Status:" and
// "X-Status:" that mutt, Pine and mail servers keep. Each such value counts
// by its length alone; the rest of the mail, the lines' names included,
// counts byte for byte. The size counts every byte, so a value rewritten
// longer or shorter is another mail.
struct TMailIdentity {
    // Never 0 for a mail that was read; 0 means "not known".
    quint64 Hash = 0;
    qint64 Size = -1;

    // The identity of a mail's stored bytes, from its first header line on.
    // Header lines end at LF (a CR before it is not part of a value); the
    // header ends at the first empty line. Costs a scan of the header's line
    // breaks, and no copy of the mail.
    static TMailIdentity Of(QByteArrayView mail);

    bool Known() const { return Hash != 0; }
    friend bool operator==(const TMailIdentity&, const TMailIdentity&) = default;
};
