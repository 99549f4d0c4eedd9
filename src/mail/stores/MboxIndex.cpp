#include "mail/stores/MboxIndex.h"

#include "text/StringUtility.BigFileReader.h"

#include <algorithm>
#include <cstring>

TMboxMessageFilter::~TMboxMessageFilter() = default;

namespace {

constexpr char kFrom[] = "From ";
constexpr int kFromLength = 5;

} // namespace

TMboxScanner::TMboxScanner(TMboxMessageFilter* filter) : FFilter(filter) {}

TMboxScanner::~TMboxScanner() = default;

void TMboxScanner::Feed(const char* data, qsizetype size)
{
    qsizetype i = 0;
    qsizetype unfed = 0; // first byte of the line in progress not yet given to the filter
    while (i < size) {
        if (FMatching) {
            // Only the first five bytes other than CR of a line are compared,
            // so this loop ends within a few bytes unless a line starts with
            // a run of CR bytes.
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
                    Separator(FBase + i - 1);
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
        const qsizetype lf = static_cast<const char*>(found) - data;
        if (FFilter) {
            FFilter->AddLineBytes(data + unfed, lf - unfed);
            FFilter->EndLine();
        }
        if (!FInMessage) {
            FInMessage = true;
            FOffset = FBase + lf + 1;
        }
        i = lf + 1;
        unfed = i;
        FMatching = true;
        FMatched = 0;
    }
    if (FFilter && unfed < size)
        FFilter->AddLineBytes(data + unfed, size - unfed);
    FBase += size;
}

// `last` is where the fifth byte of "From " is. A message shorter than 2
// bytes is never indexed; the separator line is never part of one.
void TMboxScanner::Separator(qint64 last)
{
    const qint64 length = last - 4 - FOffset;
    if (FInMessage && length >= 2 && (!FFilter || FFilter->Keep()))
        FEntries.push_back({FOffset, length});
    FInMessage = false;
    if (FFilter)
        FFilter->Clear();
}

std::vector<TMboxEntry> TMboxScanner::Finish()
{
    if (FInMessage && (!FFilter || FFilter->Keep()))
        FEntries.push_back({FOffset, FBase - FOffset});
    FInMessage = false;
    return std::move(FEntries);
}

std::vector<TMboxEntry> TMboxIndex::Build(TBigFileReader& reader, TMboxMessageFilter* filter,
                                          qsizetype chunk)
{
    TMboxScanner scanner(filter);
    for (;;) {
        const QByteArrayView block = reader.Block();
        if (block.isEmpty())
            break;
        const qsizetype size = std::min(block.size(), chunk);
        scanner.Feed(block.data(), size);
        reader.Skip(size);
    }
    return scanner.Finish();
}
