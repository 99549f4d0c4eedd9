#pragma once

// Writes a seeded, reproducible mbox store of roughly a given size from a mix
// of the mails a Japanese mailbox holds: ISO-2022-JP, Shift_JIS and UTF-8
// text, quoted-printable bodies, base64 attachments, HTML alternatives and
// long reply threads with growing References and quoted text.

#include <QString>

#include <array>
#include <cstdint>

// The kinds of mail the generator mixes, in the order the report lists them.
enum class TBenchMailKind : int {
    Iso2022Jp,
    ShiftJis,
    Utf8,
    QuotedPrintable,
    Alternative,
    Attachment,
    Count
};

struct TBenchStoreStats {
    std::int64_t Bytes = 0;
    std::int64_t Mails = 0;
    // Mails that reply into a thread (quoting the mail before them).
    std::int64_t Replies = 0;
    std::array<std::int64_t, int(TBenchMailKind::Count)> MailsOfKind{};
    std::array<std::int64_t, int(TBenchMailKind::Count)> BytesOfKind{};
};

// The name the report prints for a kind.
const char* BenchMailKindName(TBenchMailKind kind);

// Writes mails to `path` (created or truncated) until the store holds at
// least `targetBytes`; the same seed and size give the same bytes. Holds one
// mail in memory at a time. Raises Exception when the file cannot be written.
TBenchStoreStats GenerateMboxStore(const QString& path, std::int64_t targetBytes,
                                   std::uint64_t seed);
