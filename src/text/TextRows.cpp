#include "text/TextRows.h"

#include "text/EncodePieces.h"
#include "text/StringUtility.Lines.h"

#include <algorithm>

namespace {

qsizetype BreakUnits(const QChar* d, qsizetype at, qsizetype size)
{
    return d[at] == u'\r' && at + 1 < size && d[at + 1] == u'\n' ? 2 : 1;
}

// A row folded where a character ends (CombiningMarks, as the view's caret
// and selection step) may run on over a character's marks by this many units
// at most; a hostile run of marks or lone surrogates is folded between two of
// its code points wherever it is, so no row grows past twice MaxRowUnits.
constexpr qsizetype kMaxFoldSlack = TTextRows::MaxRowUnits;

} // namespace

void TTextRows::SetText(const QString& text)
{
    FText = text;
    FMarks.assign(1, 0);
    FCount = 1;
    for (TTextRow row = RowFrom(0); !row.IsLast(); row = RowFrom(row.Next)) {
        if (FCount % kMarkRows == 0)
            FMarks.push_back(row.Next);
        ++FCount;
    }
}

TTextRow TTextRows::RowFrom(qsizetype start) const
{
    const QStringView text(FText);
    const QChar* d = FText.constData();
    const qsizetype size = FText.size();
    const auto broken = [&](qsizetype at) { return TTextRow{start, at, at + BreakUnits(d, at, size)}; };
    // Breaks are looked for only as far as a row reaches, so that a line of
    // millions of units costs each of its rows its own units.
    const qsizetype limit = std::min(size, start + MaxRowUnits);
    const qsizetype end = TextLines::NextBreak(text.first(limit), start);
    if (end < limit)
        return broken(end);
    if (limit == size)
        return {start, size, -1};
    // Looked for no further than the slack, so that a long run of marks
    // costs each of its rows the slack, not the rest of the run.
    qsizetype fold = limit;
    while (fold < size && fold - limit < kMaxFoldSlack && !EncodePieces::StartsPiece(FText, fold))
        ++fold;
    if (fold < size && !EncodePieces::StartsPiece(FText, fold)) {
        // A run of marks too long to keep whole is cut between two of its
        // code points, never between the halves of a surrogate pair.
        fold = limit;
        if (d[fold].isLowSurrogate() && d[fold - 1].isHighSurrogate())
            ++fold;
    }
    const qsizetype late = TextLines::NextBreak(text.first(fold), limit);
    if (late < fold)
        return broken(late);
    if (fold == size)
        return {start, size, -1};
    if (d[fold] == u'\r' || d[fold] == u'\n')
        return broken(fold);
    return {start, fold, fold};
}

TTextRow TTextRows::Row(qsizetype index) const
{
    const qsizetype mark = std::clamp<qsizetype>(index, 0, FCount - 1) / kMarkRows;
    TTextRow row = RowFrom(FMarks[size_t(mark)]);
    for (qsizetype i = mark * kMarkRows; i < index && !row.IsLast(); ++i)
        row = RowFrom(row.Next);
    return row;
}

qsizetype TTextRows::RowOf(qsizetype position) const
{
    const auto after = std::upper_bound(FMarks.begin(), FMarks.end(), position);
    const qsizetype mark = std::max<qsizetype>(0, (after - FMarks.begin()) - 1);
    qsizetype index = mark * kMarkRows;
    for (TTextRow row = RowFrom(FMarks[size_t(mark)]); !row.IsLast() && row.Next <= position;
         row = RowFrom(row.Next))
        ++index;
    return index;
}

TTextRow TTextRows::LineOf(qsizetype position) const
{
    const qsizetype size = FText.size();
    position = std::clamp<qsizetype>(position, 0, size);
    const qsizetype end = TextLines::NextBreak(FText, position);
    return {TextLines::LineStart(FText, position), end, end < size ? end + BreakUnits(FText.constData(), end, size) : -1};
}

QString TTextRows::PlainText(qsizetype from, qsizetype to) const
{
    from = std::clamp<qsizetype>(from, 0, FText.size());
    to = std::clamp<qsizetype>(to, from, FText.size());
    const QChar* d = FText.constData();
    const auto changed = [](QChar c) { return c == u'\r'; };
    if (std::none_of(d + from, d + to, changed))
        return FText.mid(from, to - from);
    QString plain;
    plain.reserve(to - from);
    qsizetype run = from;
    for (qsizetype i = from; i < to; ++i) {
        if (!changed(d[i]))
            continue;
        plain.append(d + run, i - run);
        plain.append(u'\n');
        if (d[i] == u'\r' && i + 1 < to && d[i + 1] == u'\n')
            ++i;
        run = i + 1;
    }
    plain.append(d + run, to - run);
    return plain;
}
