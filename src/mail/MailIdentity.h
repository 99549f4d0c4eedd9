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
//
// The header is the mail's lines up to the first empty one, split at CR LF,
// a lone CR or a lone LF (TextLines::HeaderSize): where the mbox,
// Thunderbird and Outlook Express readers end it, and never after where the
// EML reader (lines split at LF alone) does. Everything from there on
// counts byte for byte, lines named like the status lines included. In the
// header, a value is left out of a line that starts the mail or follows an
// LF (a line after a lone CR is part of the line before it for the EML
// reader) and runs to the line's end, before its CR or LF. A repeated
// status line has each of its values left out; a folded one has only the
// value on its first line left out, its continuation lines (starting with
// a blank) counting byte for byte like any other header line.
struct TMailIdentity {
    // Never 0 for a mail that was read; 0 means "not known".
    quint64 Hash = 0;
    qint64 Size = -1;

    // The identity of a mail's stored bytes, from its first header line on.
    // Costs two scans of the header's line breaks and one hash of the mail,
    // and no copy of it.
    static TMailIdentity Of(QByteArrayView mail);

    bool Known() const { return Hash != 0; }
    friend bool operator==(const TMailIdentity&, const TMailIdentity&) = default;
};
