#include "project/ExportTestSupport.h"

#include "mail/Mail.h"
#include "platform/Exception.h"

#include <QFile>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>

namespace ExportTest {

TFakeMailSource::TFakeMailSource(QString path, std::vector<RawLines> mails)
    : FPath(std::move(path)), FMails(std::move(mails))
{
}

int TFakeMailSource::GetCount()
{
    return int(FMails.size());
}

std::unique_ptr<TBasicMail> TFakeMailSource::CreateMail(int index, const QString& attachmentFolder)
{
    return std::make_unique<TMail>(GetLines(index), TMailParseOptions{}, DefaultMailCodePage, attachmentFolder);
}

QString TFakeMailSource::GetPath() const
{
    return FPath;
}

RawLines TFakeMailSource::GetLines(int index)
{
    return FMails.at(size_t(index));
}

TFailingMailSource::TFailingMailSource(QString path, std::vector<RawLines> mails, std::vector<int> failing)
    : TFakeMailSource(std::move(path), std::move(mails)), FFailing(std::move(failing))
{
}

std::unique_ptr<TBasicMail> TFailingMailSource::CreateMail(int index, const QString& attachmentFolder)
{
    if (std::find(FFailing.begin(), FFailing.end(), index) != FFailing.end())
        throw Exception(QStringLiteral("bad mail ") + QString::number(index));
    return TFakeMailSource::CreateMail(index, attachmentFolder);
}

qint64 ModifiedSeconds(const QString& path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return LLONG_MIN;
    return qint64(info.st_mtim.tv_sec);
}

void UseTokyoTime()
{
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
}

bool SameFileTime(qint64 got, qint64 expected)
{
    constexpr qint64 earliest32Bit = -2147483648LL;
    return got == expected || (expected < earliest32Bit && got == earliest32Bit);
}

std::string S(const QString& text)
{
    return text.toStdString();
}

} // namespace ExportTest
