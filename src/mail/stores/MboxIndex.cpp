#include "mail/stores/MboxIndex.h"

#include "text/StringUtility.h"

#include <algorithm>
#include <cstring>

TMboxMessageFilter::~TMboxMessageFilter() = default;

namespace {

constexpr char kFrom[] = "From ";
constexpr int kFromLength = 5;

// The scan state, carried from block to block: which message is open, and
// how far the line in progress has matched "From " (CR bytes skipped).
class TScanner {
public:
    explicit TScanner(TMboxMessageFilter* filter) : FFilter(filter) {}

    void Block(const char* data, qint64 size, qint64 base)
    {
        qint64 i = 0;
        qint64 unfed = 0; // first byte of the line in progress not yet given to the filter
        while (i < size) {
            if (FMatching) {
                // Only the first five bytes other than CR of a line are
                // compared, so this loop ends within a few bytes unless a
                // line starts with a run of CR bytes.
                while (i < size) {
                    const char c = data[i];
                    if (c == '\r') {
                        ++i;
                        continue;
                    }
                    if (c != kFrom[FMatched]) {
                        FMatching = false;
                        break;
                    }
                    ++i;
                    if (++FMatched == kFromLength) {
                        FMatching = false;
                        Separator(base + i - 1);
                        break;
                    }
                }
                if (FMatching)
                    break;
            }
            const void* found = std::memchr(data + i, '\n', size_t(size - i));
            if (!found) {
                i = size;
                break;
            }
            const qint64 lf = static_cast<const char*>(found) - data;
            if (FFilter) {
                FFilter->AddLineBytes(data + unfed, lf - unfed);
                FFilter->EndLine();
            }
            if (!FInMessage) {
                FInMessage = true;
                FOffset = base + lf + 1;
            }
            i = lf + 1;
            unfed = i;
            FMatching = true;
            FMatched = 0;
        }
        if (FFilter && unfed < size)
            FFilter->AddLineBytes(data + unfed, size - unfed);
    }

    std::vector<TMboxEntry> Finish(qint64 end)
    {
        if (FInMessage && (!FFilter || FFilter->Keep()))
            FEntries.push_back({FOffset, end - FOffset});
        return std::move(FEntries);
    }

private:
    // `last` is where the fifth byte of "From " is. A message shorter than
    // 2 bytes is never indexed; the separator line is never part of one.
    void Separator(qint64 last)
    {
        const qint64 length = last - 4 - FOffset;
        if (FInMessage && length >= 2 && (!FFilter || FFilter->Keep()))
            FEntries.push_back({FOffset, length});
        FInMessage = false;
        if (FFilter)
            FFilter->Clear();
    }

    TMboxMessageFilter* FFilter;
    std::vector<TMboxEntry> FEntries;
    // The store's first line counts as a separator line whatever it holds:
    // the first message starts after its LF.
    bool FInMessage = false;
    qint64 FOffset = 0;
    bool FMatching = true;
    int FMatched = 0;
};

} // namespace

std::vector<TMboxEntry> TMboxIndex::Build(TBigFileReader& reader, TMboxMessageFilter* filter,
                                          qsizetype chunk)
{
    TScanner scanner(filter);
    for (;;) {
        const QByteArrayView block = reader.Block();
        if (block.isEmpty())
            break;
        const qsizetype size = std::min(block.size(), chunk);
        scanner.Block(block.data(), size, reader.Position());
        reader.Skip(size);
    }
    return scanner.Finish(reader.Position());
}
