/*
 * Clamps stored target codes to the four known kinds and gives each kind its name; GetTypeName
 * raises for any code the two-argument constructor kept unchecked.
 */
#include "mail/stores/ExportTarget.h"

#include "platform/Exception.h"

TTargetType ToTargetType(int value)
{
    switch (value) {
    case TargetType::DBX:
    case TargetType::MBOX:
    case TargetType::THUNDERBIRD:
        return value;
    default:
        // A stored 7 or -1 therefore comes back as 0, a folder of .eml files.
        return TargetType::EML;
    }
}

TExportTarget::TExportTarget()
    : FType(TargetType::EML)
{
}

TExportTarget::TExportTarget(int type, const QString& path)
    : FType(type), FPath(path)
{
}

QString TExportTarget::GetTypeName() const
{
    switch (FType) {
    case TargetType::EML:
        return QStringLiteral("EML");
    case TargetType::DBX:
        return QStringLiteral("DBX");
    case TargetType::MBOX:
        return QStringLiteral("MBOX");
    case TargetType::THUNDERBIRD:
        return QStringLiteral("THUNDERBIRD");
    default:
        // An unknown code has no name; the message stays empty on purpose.
        throw Exception(QString());
    }
}
