#include "mail/MailIdentity.h"

#include <xxhash.h>

#include <cstring>
#include <memory>
#include <new>

namespace {

// The names (with their colon) whose values mail programs rewrite in place.
constexpr QByteArrayView kRewrittenFields[] = {
    "X-Mozilla-Status:", "X-Mozilla-Status2:", "X-Mozilla-Keys:", "Status:", "X-Status:",
};

// Where the value of a rewritten field starts in line (after its colon), or
// -1 for any other line. Only lines beginning with 'S' or 'X' (either case)
// get past the first byte, so the header is walked at the speed of memchr.
qsizetype RewrittenValueStart(QByteArrayView line)
{
    if (line.isEmpty())
        return -1;
    const char first = char(line[0] | 0x20);
    if (first != 's' && first != 'x')
        return -1;
    for (const QByteArrayView name : kRewrittenFields) {
        if (line.size() >= name.size() && qstrnicmp(line.data(), name.data(), name.size()) == 0)
            return name.size();
    }
    return -1;
}

struct TStateRelease {
    void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};

// One state for each thread, made the first time a mail has a value to
// leave out: a search hashes every mail, and nothing is allocated per mail.
XXH3_state_t& ThreadState()
{
    thread_local std::unique_ptr<XXH3_state_t, TStateRelease> state(XXH3_createState());
    if (!state)
        throw std::bad_alloc();
    return *state;
}

quint64 NeverZero(quint64 hash)
{
    return hash != 0 ? hash : 1;
}

} // namespace

TMailIdentity TMailIdentity::Of(QByteArrayView mail)
{
    const char* const data = mail.data();
    const qsizetype size = mail.size();
    XXH3_state_t* state = nullptr;
    qsizetype hashed = 0; // bytes before this are in the state
    for (qsizetype at = 0; at < size;) {
        const void* lf = std::memchr(data + at, '\n', size_t(size - at));
        const qsizetype end = lf ? static_cast<const char*>(lf) - data : size;
        qsizetype valueEnd = end;
        if (valueEnd > at && data[valueEnd - 1] == '\r')
            --valueEnd;
        if (valueEnd == at)
            break; // the empty line that ends the header
        const qsizetype start = RewrittenValueStart(QByteArrayView(data + at, valueEnd - at));
        if (start >= 0) {
            if (!state) {
                state = &ThreadState();
                XXH3_64bits_reset(state);
            }
            // The bytes up to the value, then the value's length in its place.
            const qsizetype valueStart = at + start;
            XXH3_64bits_update(state, data + hashed, size_t(valueStart - hashed));
            const quint64 length = quint64(valueEnd - valueStart);
            XXH3_64bits_update(state, &length, sizeof length);
            hashed = valueEnd;
        }
        at = end + 1;
    }
    TMailIdentity identity;
    identity.Size = size;
    if (!state) {
        identity.Hash = NeverZero(XXH3_64bits(data, size_t(size)));
        return identity;
    }
    XXH3_64bits_update(state, data + hashed, size_t(size - hashed));
    identity.Hash = NeverZero(XXH3_64bits_digest(state));
    return identity;
}
