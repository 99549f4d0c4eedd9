#pragma once

#include <QString>
#include <QStringList>

// Switches of a list of arguments: an argument "-size:12" or "/SIZE12" holds
// the switch "size" with the value "12". Switch names match without regard
// to case, by prefix.
class TArgsParser {
public:
    void Add(const QString& Arg) { FArgs.append(Arg); }
    // True when an argument begins with "-" or "/" and Switch; false for an
    // empty Switch.
    bool Has(const QString& Switch) const;
    // The rest of the first such argument, one leading ":" dropped; "" when
    // none matches or Switch is empty.
    QString Get(const QString& Switch) const;

private:
    qsizetype Find(const QString& Switch) const;

    QStringList FArgs;
};
