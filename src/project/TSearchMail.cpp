#include "project/TSearchMail.h"

#include "project/ParseKeyword.h"
#include "project/TParsedMail.h"
#include "text/StringUtility.Case.h"

#include <stdexcept>

namespace {

// Upper-cases one UTF-16 unit at a time (never full case mapping: "ß" stays,
// and the text keeps its length).
void AppendUpper(QChar*& out, QStringView text)
{
    UpperCasePerUnit(text, out);
    out += text.size();
}

QString UpperConcat(std::initializer_list<QStringView> parts)
{
    qsizetype size = 0;
    for (const QStringView part : parts)
        size += part.size();
    QString text(size, Qt::Uninitialized);
    QChar* out = text.data();
    for (const QStringView part : parts)
        AppendUpper(out, part);
    return text;
}

QString Upper(const QString& text)
{
    return UpperConcat({text});
}

const QString HeaderBodySeparator = QStringLiteral("\n");

} // namespace

bool TSearchMail::Occurs(const TUpperWord& word, const QString& text)
{
    return word.Text.size() == 1 ? text.indexOf(word.Text.front()) >= 0
                                 : word.Matcher.indexIn(text) >= 0;
}

void TSearchMail::TWordList::Set(const QString& phrase)
{
    Words = ParseKeyword(phrase);
    Upper.clear();
    Upper.reserve(size_t(Words.size()));
    for (const QString& word : Words) {
        const QString upper = ::Upper(word);
        Upper.push_back({upper, QStringMatcher(upper, Qt::CaseSensitive)});
    }
}

TSearchMail::TSearchMail()
    : FEndDate(TDateTime(TDateTime::Today().Value() + TDateTime::EncodeTime(23, 59, 59, 999).Value()))
{
}

void TSearchMail::SetKeyword(const QString& phrase)
{
    FAll.Set(phrase);
}

void TSearchMail::SetAnyWord(const QString& phrase)
{
    FAny.Set(phrase);
}

void TSearchMail::SetNoWord(const QString& phrase)
{
    FNo.Set(phrase);
}

void TSearchMail::SetStartDate(bool enabled, TDateTime date)
{
    FStartEnabled = enabled;
    FStartDate = date;
}

void TSearchMail::SetEndDate(bool enabled, TDateTime date)
{
    FEndEnabled = enabled;
    FEndDate = date;
}

std::vector<QString> TSearchMail::GetPlaceNames()
{
    return {QStringLiteral("本文＋ヘッダ"), QStringLiteral("本文のみ"), QStringLiteral("件名のみ"),
            QStringLiteral("送信者のみ"), QStringLiteral("宛先のみ"), QStringLiteral("ヘッダのみ")};
}

void TSearchMail::CheckPlace() const
{
    // Not the program's Exception on purpose: callers tell a place that an
    // edited project file carried apart from a mail that cannot be read.
    if (FPlace < 0 || FPlace >= PlaceCount)
        throw std::domain_error("SearchPlage is out of range.");
}

QString TSearchMail::GetSearchText(const TParsedMail& view) const
{
    CheckPlace();
    switch (FPlace) {
    case PlaceHeaderAndBody:
        return view.GetHeaderLines() + HeaderBodySeparator + view.GetBody();
    case PlaceBody:
        return view.GetBody();
    case PlaceSubject:
        return view.GetSubject();
    case PlaceFrom:
        return view.GetFrom();
    case PlaceTo:
        return view.GetTo();
    default:
        return view.GetHeaderLines();
    }
}

QString TSearchMail::UpperSearchText(const TParsedMail& view) const
{
    // Built and upper-cased in one pass, without the plain text in between.
    switch (FPlace) {
    case PlaceHeaderAndBody: {
        const QString header = view.GetHeaderLines();
        const QString body = view.GetBody();
        return UpperConcat({header, HeaderBodySeparator, body});
    }
    case PlaceBody:
        return Upper(view.GetBody());
    case PlaceSubject:
        return Upper(view.GetSubject());
    case PlaceFrom:
        return Upper(view.GetFrom());
    case PlaceTo:
        return Upper(view.GetTo());
    default:
        return Upper(view.GetHeaderLines());
    }
}

bool TSearchMail::IsMatch(const TParsedMail& view) const
{
    CheckPlace();
    if (!FAll.Empty() || !FAny.Empty() || !FNo.Empty()) {
        const QString text = UpperSearchText(view);
        for (const TUpperWord& word : FAll.Upper) {
            if (!Occurs(word, text))
                return false;
        }
        if (!FAny.Empty()) {
            bool found = false;
            for (const TUpperWord& word : FAny.Upper) {
                if (Occurs(word, text)) {
                    found = true;
                    break;
                }
            }
            if (!found)
                return false;
        }
        for (const TUpperWord& word : FNo.Upper) {
            if (Occurs(word, text))
                return false;
        }
    }
    if (FStartEnabled || FEndEnabled) {
        // A mail without a usable date counts as day 0 (1899-12-30).
        const TDateTime date = view.GetDate();
        if (FStartEnabled && FStartDate > date)
            return false;
        if (FEndEnabled && FEndDate < date)
            return false;
    }
    return true;
}
