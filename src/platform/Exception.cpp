/*
 * Keeps each message both as text and as UTF-8 bytes, so what() can return a pointer that lives as
 * long as the exception.
 */
#include "platform/Exception.h"

Exception::Exception(const QString& message)
    : FMessage(message), FUtf8(message.toUtf8())
{
}

Exception::~Exception() = default;

const char* Exception::what() const noexcept
{
    return FUtf8.constData();
}

QString FailureText(const std::exception& e)
{
    if (const auto* exception = dynamic_cast<const Exception*>(&e))
        return exception->Message();
    return QString::fromUtf8(e.what());
}
