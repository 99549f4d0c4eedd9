#include "project/TSearchResult.h"

#include "mail/MailHeader.h"
#include "mail/stores/BasicMailParser.h"
#include "platform/Exception.h"
#include "project/TParsedMail.h"

namespace {

const QString HitDateFormat = QStringLiteral("yyyy/mm/dd hh:nn:ss");

// Hit texts kept by GetHitTexts: a few screens of the grid.
constexpr size_t kKeptHitTexts = 512;

} // namespace

THitTexts HitTextsOf(const TParsedMail& view)
{
    THitTexts texts;
    texts.From = view.GetFrom();
    texts.To = view.GetTo();
    texts.Subject = view.GetSubject();
    texts.Date = view.FormatDate(HitDateFormat);
    texts.AttachmentNames = view.GetAttachmentNames();
    return texts;
}

THitTexts ReadHitTexts(const TSearchResultData& hit)
{
    if (hit.Parser == nullptr)
        return THitTexts();
    THeaderWarningCapture dropped;
    try {
        return HitTextsOf(TParsedMail(hit.Parser->CreateMail(hit.MailIndex, QString())));
    } catch (const std::exception&) {
        // The store changed since the search; the preview and the export
        // report the failure when they read the mail.
        return THitTexts();
    }
}

TSearchResult::TSearchResult() = default;

TSearchResult::~TSearchResult() = default;

void TSearchResult::SetSearchMail(const TSearchMail& conditions)
{
    FConditions = conditions;
}

void TSearchResult::AddParser(std::unique_ptr<TBasicMailParser> parser)
{
    FCurrent = parser.get();
    FMailIndex = -1;
    FParsers.push_back(std::move(parser));
}

bool TSearchResult::HasNext()
{
    return FCurrent && FCurrent->GetCount() > FMailIndex + 1;
}

bool TSearchResult::SearchNext()
{
    if (!FCurrent)
        throw Exception(QStringLiteral("読み込む変換対象がありません。"));
    ++FMailIndex;
    std::optional<TSearchResultData> hit = TestMail(*FCurrent, FMailIndex);
    if (!hit)
        return false;
    FResults.push_back(std::move(*hit));
    return true;
}

std::optional<TSearchResultData> TSearchResult::TestMail(TBasicMailParser& source, int index) const
{
    // No attachment folder: a search never writes files.
    TParsedMail view(source.CreateMail(index, QString()));
    if (!FConditions.IsMatch(view))
        return std::nullopt;
    // Every field is read before the record is handed out, so a failure
    // leaves no half-built record behind.
    TSearchResultData hit;
    hit.HasAttachments = !view.GetAttachmentNames().isEmpty();
    hit.MailIndex = index;
    hit.Parser = &source;
    return hit;
}

void TSearchResult::CheckAll()
{
    for (TSearchResultData& hit : FResults)
        hit.Checked = true;
}

void TSearchResult::UncheckAll()
{
    for (TSearchResultData& hit : FResults)
        hit.Checked = false;
}

std::vector<TSearchResultData> TSearchResult::GetCheckedResults() const
{
    std::vector<TSearchResultData> checked;
    for (const TSearchResultData& hit : FResults) {
        if (hit.Checked)
            checked.push_back(hit);
    }
    return checked;
}

const THitTexts& TSearchResult::GetHitTexts(size_t position)
{
    if (position >= FResults.size())
        return FNoTexts;
    const auto kept = FTexts.find(position);
    if (kept != FTexts.end())
        return kept->second;
    if (FTextOrder.size() >= kKeptHitTexts) {
        FTexts.erase(FTextOrder.front());
        FTextOrder.pop_front();
    }
    FTextOrder.push_back(position);
    return FTexts.emplace(position, ReadHitTexts(FResults[position])).first->second;
}
