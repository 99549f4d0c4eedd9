#pragma once

#include <QString>
#include <QByteArray>
#include <exception>

// The one exception class of the program: every lower layer raises it with a
// message meant for the user, and the user interface shows that message.
// Any other std::exception counts as "another kind" of failure.
class Exception : public std::exception {
public:
    explicit Exception(const QString& message);
    ~Exception() override;

    const QString& Message() const noexcept { return FMessage; }
    // UTF-8 of Message(); valid for the life of the exception.
    const char* what() const noexcept override;

private:
    QString FMessage;
    QByteArray FUtf8;
};

// What a failure says to the user: an Exception's message; for any other kind
// (a reader's index error, a domain error) its own text.
QString FailureText(const std::exception& e);
