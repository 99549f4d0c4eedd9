#include "mail/MailIdentity.h"

#include "text/StringUtility.Lines.h"

#include <xxhash.h>

#include <algorithm>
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

// A streaming XXH3 over one thread's state, made the first time a mail has
// a value to leave out: nothing is allocated per mail.
class TStreamingXxh3 {
public:
    void Begin()
    {
        thread_local std::unique_ptr<XXH3_state_t, TStateRelease> state(XXH3_createState());
        if (!state)
            throw std::bad_alloc();
        FState = state.get();
        XXH3_64bits_reset(FState);
    }
    void Add(const void* data, size_t size) { XXH3_64bits_update(FState, data, size); }
    quint64 End() const { return XXH3_64bits_digest(FState); }

private:
    XXH3_state_t* FState = nullptr;
};

// The names (with their colon) whose values mail programs rewrite in place.
constexpr QByteArrayView kRewrittenFields[] = {
    "X-Mozilla-Status:", "X-Mozilla-Status2:", "X-Mozilla-Keys:", "Status:", "X-Status:",
};

// Where the value of a rewritten field starts in line (after its colon), or
// -1 for any other line. A line gets past two byte tests (its first byte 'S'
// or 'X' in either case, a colon where a name's would be) only when it is
// nearly one of the names: "Subject:" and most "X-" lines go no further.
qsizetype RewrittenValueStart(const char* line, qsizetype size)
{
    if (size == 0)
        return -1;
    const char first = char(line[0] | 0x20);
    if (first != 's' && first != 'x')
        return -1;
    for (const QByteArrayView name : kRewrittenFields) {
        const qsizetype n = name.size();
        if (size >= n && line[n - 1] == ':' && qstrnicmp(line, name.data(), n) == 0)
            return n;
    }
    return -1;
}

// Bytes of the mail whose lines are looked at in one go: a header or more
// of most mails, so little past the header is scanned.
constexpr qsizetype kHeaderWindow = 2048;

// The hash of mail with each rewritten value of its header replaced by its
// length (8 bytes): one call when it has none, a streaming state otherwise.
// The header's lines come from the program's line splitter (LF, a CR before
// it being the break's), a window at a time, until the first empty line.
quint64 HashMail(const char* data, qsizetype size)
{
    TStreamingXxh3 hash;
    bool streaming = false;
    qsizetype hashed = 0; // bytes before this are in the state
    bool headerEnded = false;
    qsizetype window = kHeaderWindow;
    for (qsizetype from = 0; !headerEnded && from < size;) {
        const qsizetype to = std::min(size, from + window);
        qsizetype next = to;
        bool wholeLine = false;
        TextLines::ForEach(QByteArrayView(data + from, to - from), TextLines::TBreaks::Lf,
                           [&](qsizetype start, qsizetype length) {
            if (headerEnded)
                return;
            const qsizetype at = from + start;
            if (to < size && at + length == to) {
                next = at; // cut by the window: read again in the next one
                return;
            }
            wholeLine = true;
            if (length == 0) {
                headerEnded = true;
                return;
            }
            const qsizetype value = RewrittenValueStart(data + at, length);
            if (value < 0)
                return;
            if (!streaming) {
                hash.Begin();
                streaming = true;
            }
            // The bytes up to the value, then the value's length in its place.
            const qsizetype valueStart = at + value;
            const qsizetype valueEnd = at + length;
            hash.Add(data + hashed, size_t(valueStart - hashed));
            const quint64 valueLength = quint64(valueEnd - valueStart);
            hash.Add(&valueLength, sizeof valueLength);
            hashed = valueEnd;
        });
        // A line longer than the window is read again in a wider one.
        window = wholeLine ? kHeaderWindow : window * 2;
        from = next;
    }
    if (!streaming)
        return XXH3_64bits(data, size_t(size));
    hash.Add(data + hashed, size_t(size - hashed));
    return hash.End();
}

} // namespace

TMailIdentity TMailIdentity::Of(QByteArrayView mail)
{
    TMailIdentity identity;
    identity.Size = mail.size();
    const quint64 hash = HashMail(mail.data(), mail.size());
    // 0 stands for "not known".
    identity.Hash = hash != 0 ? hash : 1;
    return identity;
}
