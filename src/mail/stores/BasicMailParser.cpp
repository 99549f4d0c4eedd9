#include "mail/stores/BasicMailParser.h"

#include "platform/Exception.h"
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
