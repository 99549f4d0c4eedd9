#include "mail/stores/BasicMailParser.h"

#include "platform/Exception.h"
#include "text/ByteHash.h"
#include "text/StringUtility.h"

TBasicMailParser::~TBasicMailParser() = default;

QByteArray TBasicMailParser::GetJoinedLines(int index)
{
    return TUtility::Join(GetLines(index), QByteArrayLiteral("\r\n"));
}

void TBasicMailParser::RaiseMailTooLarge(qint64 bytes)
{
    throw Exception(QStringLiteral("メールが大きすぎて読み込めません（") + QString::number(bytes)
                    + QStringLiteral(" バイト）。"));
}

void TBasicMailParser::RaiseStoreNotFound(const QString& path)
{
    throw Exception(QStringLiteral("変換対象が見つかりません。\n") + path);
}

void TBasicMailParser::RaiseStoreChanged(const QString& store, const QString& mail)
{
    throw Exception(QStringLiteral("「") + store + QStringLiteral("」は検索で読んだ後に変更されました（") + mail
                    + QStringLiteral("）。もう一度検索すると、今の内容で読み込みます。"));
}

QString TBasicMailParser::MailOfStore(int index)
{
    return QString::number(qint64(index) + 1) + QStringLiteral(" 通目のメール");
}

QString TBasicMailParser::DescribeMail(int index) const
{
    return MailOfStore(index);
}

namespace {

thread_local TMailReadCheck* OpenCheck = nullptr;

} // namespace

void TBasicMailParser::CheckMailBytes(QByteArrayView bytes, int index) const
{
    TMailReadCheck* const check = OpenCheck;
    if (check == nullptr)
        return;
    const TMailHash hash = TByteHash::Of(bytes);
    if (check->FExpected != 0 && hash != check->FExpected)
        RaiseStoreChanged(GetPath(), DescribeMail(index));
    check->FHash = hash;
}

TMailReadCheck::TMailReadCheck(TMailHash expected) : FExpected(expected), FOuter(OpenCheck)
{
    OpenCheck = this;
}

TMailReadCheck::~TMailReadCheck()
{
    OpenCheck = FOuter;
}
