#include "project/TSearchResult.h"

#include "mail/MailHeader.h"
#include "mail/stores/BasicMailParser.h"
#include "platform/Exception.h"
#include "project/TParsedMail.h"

namespace {

const QString HitDateFormat = QStringLiteral("yyyy/mm/dd hh:nn:ss");

// A search may keep a record for each of millions of mails.
static_assert(sizeof(void*) != 8 || sizeof(TSearchResultData) <= 32, "a hit record grew");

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
        return HitTextsOf(TParsedMail(ReadHitMail(hit, QString())));
    } catch (const std::exception& e) {
        // The store changed or went away since the search: the row says so
        // rather than stay blank.
        THitTexts texts;
        texts.Error = FailureText(e);
        return texts;
    }
}

std::unique_ptr<TBasicMail> ReadHitMail(const TSearchResultData& hit, const QString& attachmentFolder)
{
    if (hit.Parser == nullptr)
        throw Exception(QStringLiteral("読み込む変換対象がありません。"));
    const TMailIdentityCheck check(hit.Identity);
    return hit.Parser->CreateMail(hit.MailIndex, attachmentFolder);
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
    // No attachment folder: a search never writes files. The reader hashes
    // the mail's bytes while they are in hand, for the hit to keep.
    const TMailIdentityRecord record;
    TParsedMail view(source.CreateMail(index, QString()));
    if (!FConditions.IsMatch(view))
        return std::nullopt;
    // Every field is read before the record is handed out, so a failure
    // leaves no half-built record behind.
    TSearchResultData hit;
    hit.HasAttachments = !view.GetAttachmentNames().isEmpty();
    hit.MailIndex = index;
    hit.Parser = &source;
    hit.Identity = record.Identity();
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
    return KeepHitTexts(position, ReadHitTexts(FResults[position]));
}

void TSearchResult::SetHitFailed(size_t position, const QString& error)
{
    if (position >= FResults.size())
        return;
    THitTexts texts;
    texts.Error = error;
    const auto kept = FTexts.find(position);
    if (kept != FTexts.end())
        kept->second = std::move(texts);
    else
        KeepHitTexts(position, std::move(texts));
}

const THitTexts& TSearchResult::KeepHitTexts(size_t position, THitTexts texts)
{
    if (FTextOrder.size() >= kKeptHitTexts) {
        FTexts.erase(FTextOrder.front());
        FTextOrder.pop_front();
    }
    FTextOrder.push_back(position);
    return FTexts.emplace(position, std::move(texts)).first->second;
}
