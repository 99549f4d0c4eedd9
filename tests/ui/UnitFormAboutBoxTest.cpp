#include "ui/UnitFormAboutBox.h"

#include "platform/Exception.h"
#include "ui/TkAppInfo.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

struct AboutRow {
    const char* Name;
    TVersionInfoBlock Block;
    QString Version;
    QString Copyright;
};

// The product name check holds even for blocks without a ProductName key. A block without
// FileVersion gives an empty version label, and a missing notice still leaves the sign and its
// space.
const AboutRow Rows[] = {
    {"version and notice",
     {0x04B00411u,
      {{QStringLiteral("\\StringFileInfo\\041104B0\\FileVersion"), QStringLiteral("1.2.3.4")},
       {QStringLiteral("\\StringFileInfo\\041104B0\\LegalCopyright"), QStringLiteral("2024 Pellisand")}}},
     QStringLiteral("1.2.3.4"),
     QStringLiteral("© 2024 Pellisand")},
    {"no LegalCopyright leaves the copyright sign alone",
     {0x04B00411u, {{QStringLiteral("\\StringFileInfo\\041104B0\\FileVersion"), QStringLiteral("9")}}},
     QStringLiteral("9"),
     QStringLiteral("© ")},
    {"a notice that looks like markup is shown as written",
     {0x04B00411u,
      {{QStringLiteral("\\StringFileInfo\\041104B0\\LegalCopyright"), QStringLiteral("<b>x</b>")}}},
     QString(),
     QStringLiteral("© <b>x</b>")},
};

} // namespace

TEST(TFormAboutBox, ShowsTitleVersionAndNotice)
{
    for (const AboutRow& row : Rows) {
        SCOPED_TRACE(row.Name);
        TFormAboutBox about(nullptr, &row.Block);
        EXPECT_EQ(about.windowTitle(), QStringLiteral("バージョン情報"));
        EXPECT_EQ(about.ProductNameLabel()->text(), QStringLiteral("Quorvane"));
        EXPECT_EQ(about.VersionLabel()->text(), row.Version);
        EXPECT_EQ(about.CopyrightLabel()->text(), row.Copyright);
        // Plain text keeps the markup row literal instead of rendering it bold.
        EXPECT_EQ(about.CopyrightLabel()->textFormat(), Qt::PlainText);
    }
}

TEST(TFormAboutBox, WithoutVersionBlockRaisesBeforeShowing)
{
    EXPECT_THROW(TFormAboutBox(nullptr, nullptr), Exception);
}
