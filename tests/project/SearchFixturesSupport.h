#pragma once

#include "EmlMailSupport.h"
#include "mail/BasicMail.h"
#include "mail/Mail.h"
#include "mail/stores/BasicMailParser.h"
#include "platform/Exception.h"
#include "platform/DateTime.h"

#include <QString>

#include <QStringList>

#include <memory>
#include <vector>

class TParsedMail;

// Sample mails of the search tests, made by hand. Body and header bytes in
// UTF-8 from the code charts: Ａ U+FF21 EF BC A1, Ｂ U+FF22 EF BC A2, Ｃ U+FF23
// EF BC A3, ß U+00DF C3 9F, 検 U+691C E6 A4 9C, 索 U+7D22 E7 B4 A2, け U+3051
// E3 81 91, ん U+3093 E3 82 93, さ U+3055 E3 81 95, く U+304F E3 81 8F.
namespace SearchFixtures {

// From Taro, to hanako, Cc jiro, subject "xABCx DEF", dated
// 2014-11-23 09:05:00 +0900, body lines "Hello ＡＢＣ straße", "検索",
// "けんさく".
RawLines FullMail();
// No Date header; subject "no date", body "plain".
RawLines MailWithoutDate();
// Multipart with the attachment "report.txt"; subject "with attachment",
// dated 2014-11-24 10:00:00 +0900.
RawLines MailWithAttachment();
// Header lines ("Subject: " + subject, and so on) and a one-line body.
RawLines SimpleMail(const char* subject, const char* body);

// A view over a TMail parsed from lines.
std::unique_ptr<TParsedMail> ViewOf(const RawLines& lines);

// Local wall time.
TDateTime At(int year, int month, int day, int hour, int minute, int second, int ms = 0);

// A mail of another kind than TMail: the view must ignore its headers.
class TOtherMail : public TBasicMail {
public:
    THeaderMap GetHeaders() const override { return {{QStringLiteral("SUBJECT:"), {QStringLiteral("ignored")}}}; }
    QStringList GetBody() const override { return {QStringLiteral("ignored")}; }
    QString GetBoundary() const override { return QString(); }
    QStringList GetAttachmentNames() const override { return {QStringLiteral("ignored.bin")}; }
};

// A mail source over mails held in memory that fails where it is told to.
class TFakeSource : public TBasicMailParser {
public:
    explicit TFakeSource(std::vector<RawLines> mails, bool* deleted = nullptr)
        : Mails(std::move(mails)), Deleted(deleted)
    {
    }
    ~TFakeSource() override
    {
        if (Deleted)
            *Deleted = true;
    }

    int GetCount() override
    {
        ++CountCalls;
        if (FailingCounts > 0) {
            --FailingCounts;
            throw Exception(QStringLiteral("count failed"));
        }
        return int(Mails.size());
    }
    std::unique_ptr<TBasicMail> CreateMail(int index, const QString& attachmentFolder) override
    {
        Folders.append(attachmentFolder);
        if (index == FailingMail)
            throw Exception(QStringLiteral("mail failed"));
        if (index == OtherKindMail)
            return std::make_unique<TOtherMail>();
        return EmlMail(Mails.at(size_t(index)), TMailParseOptions{}, attachmentFolder);
    }
    QString GetPath() const override { return QStringLiteral("/fake"); }
    RawLines GetLines(int index) override { return Mails.at(size_t(index)); }

    std::vector<RawLines> Mails;
    int FailingCounts = 0;
    int FailingMail = -1;
    int OtherKindMail = -1;
    int CountCalls = 0;
    QStringList Folders;
    bool* Deleted;
};

} // namespace SearchFixtures
