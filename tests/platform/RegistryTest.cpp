#include "platform/Registry.h"

#include <gtest/gtest.h>

namespace {

// The registry of this platform is empty: each key a Windows program reads
// its settings from is reported missing, and reading gives nothing.
struct KeyRow {
    const char* Name;
    TRegistry::TRootKey Root;
    const char* Key;
    const char* Value;
};

const KeyRow KeyRows[] = {
    {"Outlook Express identities", TRegistry::TRootKey::CurrentUser, "Identities",
     "Default User ID"},
    {"absolute path below the user's hive", TRegistry::TRootKey::CurrentUser,
     "\\Software\\Microsoft\\Outlook Express\\5.0", "Store Root"},
    {"machine hive", TRegistry::TRootKey::LocalMachine, "SOFTWARE\\Classes", ""},
};

TEST(Registry, FindsNothingOnThisPlatform)
{
    for (const KeyRow& row : KeyRows) {
        SCOPED_TRACE(row.Name);
        TRegistry registry(row.Root);
        EXPECT_FALSE(registry.OpenKeyReadOnly(QString::fromLatin1(row.Key)));
        EXPECT_EQ(registry.RootKey(), row.Root);
        EXPECT_FALSE(registry.ValueExists(QString::fromLatin1(row.Value)));
        EXPECT_EQ(registry.ReadString(QString::fromLatin1(row.Value)), QString());
        registry.CloseKey();
        EXPECT_EQ(registry.ReadString(QString::fromLatin1(row.Value)), QString());
    }
}

} // namespace
