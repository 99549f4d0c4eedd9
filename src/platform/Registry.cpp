#include "platform/Registry.h"

TRegistry::TRegistry(TRootKey root)
    : FRoot(root)
{
}

bool TRegistry::OpenKeyReadOnly(const QString&)
{
    // No hive exists on this platform, so no key is found.
    return false;
}

void TRegistry::CloseKey()
{
}

bool TRegistry::ValueExists(const QString&) const
{
    return false;
}

QString TRegistry::ReadString(const QString&) const
{
    return QString();
}
