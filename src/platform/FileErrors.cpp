/*
 * Builds each Japanese message from the path and throws it as Exception, so no Raise function
 * returns; SystemErrorText turns an errno value into the reason text they take.
 */
#include "platform/FileErrors.h"

#include "platform/Exception.h"

#include <cstring>

namespace {

QString WithReason(const QString& text, const QString& reason)
{
    // The reason is appended with no separator, so an empty one leaves the message ending at its
    // own full stop.
    return reason.isEmpty() ? text : text + reason;
}

} // namespace

void RaiseFileOpenError(const QString& path, const QString& reason)
{
    throw Exception(WithReason(QStringLiteral("ファイル \"") + path + QStringLiteral("\" を開けません。"), reason));
}

void RaiseFileCreateError(const QString& path, const QString& reason)
{
    throw Exception(WithReason(QStringLiteral("ファイル \"") + path + QStringLiteral("\" を作成できません。"), reason));
}

void RaiseFileWriteError(const QString& path, const QString& reason)
{
    throw Exception(WithReason(QStringLiteral("ファイル \"") + path + QStringLiteral("\" に書き込めません。"), reason));
}

void RaiseFileReadError(const QString& path, const QString& reason)
{
    throw Exception(WithReason(QStringLiteral("ファイル \"") + path + QStringLiteral("\" を読み込めません。"), reason));
}

void RaiseNotAFileError(const QString& path)
{
    throw Exception(QStringLiteral("ファイル \"") + path + QStringLiteral("\" は通常のファイルではありません。"));
}

void RaiseFileTooLargeError(const QString& path, qint64 limit)
{
    throw Exception(QStringLiteral("ファイル \"") + path + QStringLiteral("\" は大きすぎます（上限 ")
                    + QString::number(limit) + QStringLiteral(" バイト）。"));
}

void RaiseStreamReadError()
{
    throw Exception(QStringLiteral("ストリームの読み込みエラー"));
}

QString SystemErrorText(int error)
{
    if (error == 0)
        return QString();
    // strerror's text is in the locale's encoding, hence the local 8-bit conversion; errno 0 gives
    // an empty string, which WithReason then leaves out.
    return QString::fromLocal8Bit(std::strerror(error));
}
