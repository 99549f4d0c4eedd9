/*
 * Checks TExportTarget with a table of stored type codes. GetType and GetPath must return what was
 * passed in, unchanged. ToTargetType must map every code outside 0 to 3 to 0. GetTypeName must
 * throw an Exception with an empty message for such codes. A default-built target must be an EML
 * target with an empty path.
 */
#include "mail/stores/ExportTarget.h"

#include "platform/Exception.h"

#include <gtest/gtest.h>

namespace {

struct TypeRow {
    const char* name;
    int stored;
    int safe;          // ToTargetType(stored)
    const char* typeName;  // nullptr: GetTypeName raises with an empty message
};

// Codes 0 to 3 map to themselves and have a name; -1, 4, 99 and 7 are all stored as given but map
// to 0 and have no name.
const TypeRow kTypes[] = {
    {"eml folder", 0, 0, "EML"},
    {"outlook express", 1, 1, "DBX"},
    {"mbox", 2, 2, "MBOX"},
    {"thunderbird", 3, 3, "THUNDERBIRD"},
    {"negative from an edited project", -1, 0, nullptr},
    {"one past the last kind", 4, 0, nullptr},
    {"far out of range", 99, 0, nullptr},
    {"code 7 is kept unchecked", 7, 0, nullptr},
};

TEST(ExportTarget, TypeCodesNamesAndSafeCodes)
{
    for (const TypeRow& row : kTypes) {
        SCOPED_TRACE(row.name);
        const TExportTarget target(row.stored, QStringLiteral("/tmp/store/"));
        EXPECT_EQ(target.GetType(), row.stored);
        EXPECT_EQ(target.GetPath(), QStringLiteral("/tmp/store/"));
        EXPECT_EQ(ToTargetType(row.stored), row.safe);
        if (row.typeName) {
            EXPECT_EQ(target.GetTypeName(), QString::fromLatin1(row.typeName));
        } else {
            try {
                (void)target.GetTypeName();
                // Reached only if GetTypeName returned normally for a code outside the valid
                // range.
                ADD_FAILURE() << "no exception";
            } catch (const Exception& e) {
                EXPECT_TRUE(e.Message().isEmpty());
            }
        }
    }
}

TEST(ExportTarget, DefaultIsAnEmlTargetWithoutPath)
{
    const TExportTarget target;
    EXPECT_EQ(target.GetType(), TargetType::EML);
    EXPECT_TRUE(target.GetPath().isEmpty());
    EXPECT_EQ(target.GetTypeName(), QStringLiteral("EML"));
}

}
