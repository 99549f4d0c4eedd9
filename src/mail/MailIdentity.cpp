#include "mail/MailIdentity.h"

#include "text/StringUtility.Lines.h"

#include <xxhash.h>

#include <memory>
#include <new>

// XXH3 runs as the library is built for any x86-64 (SSE2). Neither its
// run-time dispatch (AVX-512 where the processor has it) nor an AVX2 build
// is taken: on the Xeon this was measured on, either lowered the clock of
// the core that goes on to parse the mail, and the search came out slower
// than with the narrower hash.

namespace {

struct TStateRelease {
    void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};

// The hash of a mail's bytes with some ranges left out, each replaced by its
// length (8 bytes): the library's one-shot XXH3 of the bytes while nothing
// is left out, else a streaming XXH3 over one thread's state, made the
// first time a mail has a value to leave out: nothing is allocated per mail.
class TIdentityHash {
public:
    explicit TIdentityHash(QByteArrayView mail) : FMail(mail) {}

    // Leaves bytes [from, to) out; ranges come in order, apart.
    void LeaveOut(qsizetype from, qsizetype to)
    {
        if (FState == nullptr)
            Begin();
        Add(FHashed, from);
        const quint64 length = quint64(to - from);
        XXH3_64bits_update(FState, &length, sizeof length);
        FHashed = to;
    }
    // The hash, every byte not left out counted as it stands.
    quint64 End()
    {
        if (FState == nullptr)
            return XXH3_64bits(FMail.data(), size_t(FMail.size()));
        Add(FHashed, FMail.size());
        return XXH3_64bits_digest(FState);
    }

private:
    void Begin()
    {
        thread_local std::unique_ptr<XXH3_state_t, TStateRelease> state(XXH3_createState());
        if (!state)
            throw std::bad_alloc();
        FState = state.get();
        XXH3_64bits_reset(FState);
    }
    void Add(qsizetype from, qsizetype to) { XXH3_64bits_update(FState, FMail.data() + from, size_t(to - from)); }

    QByteArrayView FMail;
    XXH3_state_t* FState = nullptr;
    qsizetype FHashed = 0; // bytes before this are in the state
};

// The names (with their colon) whose values mail programs rewrite in place.
constexpr QByteArrayView kRewrittenFields[] = {
    "X-Mozilla-Status:", "X-Mozilla-Status2:", "X-Mozilla-Keys:", "Status:", "X-Status:",
};

// Where the value of a rewritten field starts in line (after its colon), or
// -1 for any other line. A line gets past two byte tests (its first byte 'S'
// or 'X' in either case, a colon where a name's would be) only when it is
// nearly one of the names: "Subject:" and most "X-" lines go no further.
qsizetype RewrittenValueStart(QByteArrayView line)
{
    if (line.isEmpty())
        return -1;
    const char first = char(line[0] | 0x20);
    if (first != 's' && first != 'x')
        return -1;
    for (const QByteArrayView name : kRewrittenFields) {
        const qsizetype n = name.size();
        if (line.size() >= n && line[n - 1] == ':' && qstrnicmp(line.data(), name.data(), n) == 0)
            return n;
    }
    return -1;
}

// The readers split a mail at CR LF, a lone CR or a lone LF, apart from the
// EML reader, which splits at LF alone. The identity's header is the one
// of the first kind: it ends no later than any reader's, so every byte a
// reader reads as the body counts byte for byte. Its lines are those of
// every reader where a line starts at the mail's start or after an LF: a
// line after a lone CR goes on the line before it for the EML reader, and
// its value counts too.
constexpr TextLines::TBreaks kHeaderBreaks = TextLines::TBreaks::CrOrLf;

// The mail's hash: first where its header ends, then its header's lines
// with their rewritten values left out, then everything after the last
// value left out, byte for byte.
quint64 HashMail(QByteArrayView mail)
{
    const QByteArrayView header = mail.first(TextLines::HeaderSize(mail, kHeaderBreaks));
    TIdentityHash hash(mail);
    TextLines::ForEach(header, kHeaderBreaks, [&](qsizetype start, qsizetype length) {
        const bool everyReadersLine = start == 0 || header[start - 1] == '\n';
        const qsizetype value = everyReadersLine ? RewrittenValueStart(header.sliced(start, length)) : -1;
        if (value >= 0)
            hash.LeaveOut(start + value, start + length);
    });
    return hash.End();
}

} // namespace

TMailIdentity TMailIdentity::Of(QByteArrayView mail)
{
    TMailIdentity identity;
    identity.Size = mail.size();
    const quint64 hash = HashMail(mail);
    // 0 stands for "not known".
    identity.Hash = hash != 0 ? hash : 1;
    return identity;
}
