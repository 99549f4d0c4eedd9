/*
 * Tests how TFileIconList keys file names and fills a shared image list. IconKey takes everything
 * from the last dot of the final path part, with either separator counting, and upper-cases it one
 * UTF-16 unit at a time; a name with no dot in that part gets the empty key. GetIconIndex appends
 * one image per new key to the list it was given and returns the stored index for any key it has
 * seen before.
 */
#include "ui/TFileIconList.h"

#include <gtest/gtest.h>

#include <map>

namespace {

struct IconRow {
    const char* Name;
    QString FileName;
    QString Key;
};

// The rows run in order against one list, so the first row with a key sets its index and later
// rows with that key, such as memo.pdf after report.PDF, must get the same index back.
const IconRow Rows[] = {
    {"upper-case extension", QStringLiteral("report.PDF"), QStringLiteral(".PDF")},
    {"same extension in lower case shares the image", QStringLiteral("memo.pdf"), QStringLiteral(".PDF")},
    {"no dot: the empty key", QStringLiteral("README"), QString()},
    {"only the last extension counts", QStringLiteral("archive.tar.gz"), QStringLiteral(".GZ")},
    {"a dot in a folder part is no extension", QStringLiteral("dir.x/noext"), QString()},
    {"a dot in a Windows folder part is no extension", QStringLiteral("dir.x\\noext"), QString()},
    {"mixed case", QStringLiteral("photo.JpG"), QStringLiteral(".JPG")},
    {"a name that is all extension", QStringLiteral(".hidden"), QStringLiteral(".HIDDEN")},
    {"a trailing dot", QStringLiteral("odd."), QStringLiteral(".")},
    {"upper-cased per UTF-16 unit, no full case mapping", QStringLiteral("x.stra\u00DFe"),
     QStringLiteral(".STRA\u00DFE")},
    {"Japanese name", QStringLiteral("\u898B\u7A4D\u66F8.xlsx"), QStringLiteral(".XLSX")},
};

} // namespace

TEST(TFileIconList, OneImagePerUpperCasedExtension)
{
    QList<QIcon> images;
    TFileIconList icons(&images);
    std::map<QString, int> indexOfKey;
    for (const IconRow& row : Rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(TFileIconList::IconKey(row.FileName), row.Key);
        const int index = icons.GetIconIndex(row.FileName);
        const auto known = indexOfKey.find(row.Key);
        if (known != indexOfKey.end()) {
            EXPECT_EQ(index, known->second);
        } else {
            // A new key is expected at the next free index: .PDF at 0, the empty key at 1, then
            // .GZ at 2.
            EXPECT_EQ(index, static_cast<int>(indexOfKey.size()));
            indexOfKey.emplace(row.Key, index);
        }
        EXPECT_EQ(images.size(), static_cast<qsizetype>(indexOfKey.size()));
        EXPECT_FALSE(images.at(index).isNull());
    }
}

TEST(TFileIconList, AppendsAfterImagesAlreadyInTheList)
{
    // Two images are already in the list, so the first new key lands at 2; the list is appended
    // to, never cleared.
    QList<QIcon> images = {QIcon(), QIcon()};
    TFileIconList icons(&images);
    EXPECT_EQ(icons.GetIconIndex(QStringLiteral("a.txt")), 2);
    EXPECT_EQ(icons.GetIconIndex(QStringLiteral("b.TXT")), 2);
    EXPECT_EQ(icons.GetIconIndex(QStringLiteral("c.doc")), 3);
    EXPECT_EQ(images.size(), 4);
}
