/*
 * Checks the name helpers behind sequence numbering. ExpandNamePattern replaces every lower-case
 * <n> with the number padded to the digit count, then every <s> with a text.
 * ExpandFittingNamePattern does the same but cuts the text so that each path component fits
 * MaxNameBytes in UTF-8. MakeCollisionPattern picks the pattern used when a name is already taken.
 * Each test walks a table of rows under SCOPED_TRACE.
 */
#include "project/Tsequencenumber.h"

#include "project/ExportTestSupport.h"
#include "text/StringUtility.h"

#include <QStringList>

#include <gtest/gtest.h>

using ExportTest::S;

namespace {

// U+3042 HIRAGANA LETTER A takes 3 bytes in UTF-8 (E3 81 82); U+20BB7 is a
// surrogate pair taking 4 (F0 A0 AE B7).
const char16_t* const kA = u"\u3042";
const char16_t* const kPair = u"\U00020BB7";

struct ExpandRow {
    const char* name;
    QString pattern;
    int number;
    int digits;
    QString text;
    QString expected;
};

// Padding is capped at 255 characters of number, so digit counts of 2,000,000,000 and 256 both
// stop there: 1 becomes 254 zeros then 1. <n> is expanded before <s>, so a text holding <n> stays
// literal, and a negative number keeps its minus sign in front of the zeros.
const ExpandRow kExpand[] = {
    {"three digits pad seven", QStringLiteral("<n>.eml"), 7, 3, {}, QStringLiteral("007.eml")},
    {"a number wider than the digits is kept whole", QStringLiteral("<n>.eml"), 1234, 3, {},
     QStringLiteral("1234.eml")},
    {"digit count 1 and number 0", QStringLiteral("<n>"), 0, 1, {}, QStringLiteral("0")},
    {"digit count 0 adds no zeros", QStringLiteral("<n>.eml"), 5, 0, {}, QStringLiteral("5.eml")},
    {"digit count 12", QStringLiteral("<n>.eml"), 3, 12, {}, QStringLiteral("000000000003.eml")},
    {"a negative digit count acts as 0", QStringLiteral("<n>"), 5, -4, {}, QStringLiteral("5")},
    {"digit count 2,000,000,000 pads to 255 digits only", QStringLiteral("<n>.eml"), 1, 2000000000, {},
     QString(254, u'0') + QStringLiteral("1.eml")},
    {"digit count 256 pads to 255 digits", QStringLiteral("<n>"), 42, 256, {}, QString(253, u'0') + QStringLiteral("42")},
    {"a negative number keeps its sign in front", QStringLiteral("<n>"), -7, 3, {}, QStringLiteral("-007")},
    {"every occurrence of both tokens", QStringLiteral("<s>/<s>_<n><n>"), 4, 2, QStringLiteral("a"),
     QStringLiteral("a/a_0404")},
    {"a <n> arriving in the text is not expanded", QStringLiteral("<s>-<n>"), 2, 1, QStringLiteral("<n>"),
     QStringLiteral("<n>-2")},
    {"upper-case tokens are copied", QStringLiteral("<N><S>.eml"), 1, 1, QStringLiteral("x"),
     QStringLiteral("<N><S>.eml")},
    {"<s> of the sequence names is empty", QStringLiteral("<n><s>.txt"), 1, 1, {}, QStringLiteral("1.txt")},
    {"a pattern without tokens is copied", QStringLiteral("same.eml"), 9, 3, QStringLiteral("x"),
     QStringLiteral("same.eml")},
};

TEST(ExpandNamePattern, ReplacesNumberThenText)
{
    for (const ExpandRow& row : kExpand) {
        SCOPED_TRACE(row.name);
        // These rows' texts are short, so the fitting expansion must give the same names.
        EXPECT_EQ(S(ExpandNamePattern(row.pattern, row.number, row.digits, row.text)), S(row.expected));
        // A text that fits changes nothing in the fitting expansion.
        EXPECT_EQ(S(ExpandFittingNamePattern(row.pattern, row.number, row.digits, row.text)), S(row.expected));
    }
}

// The same columns; the expected names have the text cut.
const ExpandRow kFit[] = {
    // (255 - 4) / 3 = 83 characters.
    {"100 japanese characters cut for the extension", QStringLiteral("<s>.eml"), 0, 1, Repeat(kA, 100),
     Repeat(kA, 83) + QStringLiteral(".eml")},
    // "(12).eml" takes 8: (255 - 8) / 3 = 82.
    {"room kept for the collision number", QStringLiteral("<s>(<n>).eml"), 12, 1, Repeat(kA, 100),
     Repeat(kA, 82) + QStringLiteral("(12).eml")},
    // (255 - 4) / 4 = 62 pairs, never a lone surrogate.
    {"surrogate pairs are never split", QStringLiteral("<s>.eml"), 0, 1, Repeat(kPair, 70),
     Repeat(kPair, 62) + QStringLiteral(".eml")},
    {"two texts in one name share the room", QStringLiteral("<s>-<s>.eml"), 0, 1, Repeat(kA, 100),
     Repeat(kA, 41) + u'-' + Repeat(kA, 41) + QStringLiteral(".eml")},
    {"the tightest component decides", QStringLiteral("<s>/<s>.eml"), 0, 1, Repeat(kA, 100),
     Repeat(kA, 83) + u'/' + Repeat(kA, 83) + QStringLiteral(".eml")},
    {"255 ascii bytes fit exactly", QStringLiteral("<s>.eml"), 0, 1, QString(300, u'x'),
     QString(251, u'x') + QStringLiteral(".eml")},
    {"no room at all leaves the number and the extension", QStringLiteral("<s>(<n>).eml"), 1, 300,
     QStringLiteral("abc"), QStringLiteral("(") + QString(254, u'0') + QStringLiteral("1).eml")},
};

// The fit rows count bytes. A Japanese character takes 3 bytes, so "<s>.eml" leaves room for (255
// - 4) / 3 = 83 of them. Two <s> in one component share that room, 41 each. With 300 digits the
// number alone fills the name, so the text is dropped entirely.
TEST(ExpandFittingNamePattern, CutsTheTextSoEveryComponentFitsLinux)
{
    for (const ExpandRow& row : kFit) {
        SCOPED_TRACE(row.name);
        const QString name = ExpandFittingNamePattern(row.pattern, row.number, row.digits, row.text);
        EXPECT_EQ(S(name), S(row.expected));
        // Only the fixed part of a name can still be too long.
        const bool fixedFits = row.digits < 250;
        for (const QString& component : name.split(u'/')) {
            if (fixedFits) {
                EXPECT_LE(TFileUtils::FileNameBytes(component), MaxNameBytes) << S(component);
            }
        }
        // The plain expansion keeps the whole text.
        EXPECT_TRUE(ExpandNamePattern(row.pattern, row.number, row.digits, row.text).contains(row.text));
    }
}

struct CollisionRow {
    const char* name;
    QString pattern;
    QString basePattern;
    QString expected;
};

// A given pattern is used only when it holds a lower-case <n>. Otherwise (<n>) goes before the
// last extension of the base pattern's final component, or at the end when that component has no
// dot.
const CollisionRow kCollision[] = {
    {"number inserted before the extension", {}, QStringLiteral("<s>.eml"), QStringLiteral("<s>(<n>).eml")},
    {"text base pattern", {}, QStringLiteral("<s>.txt"), QStringLiteral("<s>(<n>).txt")},
    {"no extension appends", {}, QStringLiteral("<s>"), QStringLiteral("<s>(<n>)")},
    {"only the last extension counts", {}, QStringLiteral("<s>.tar.gz"), QStringLiteral("<s>.tar(<n>).gz")},
    {"a dot in a folder is no extension", {}, QStringLiteral("a.b/<s>"), QStringLiteral("a.b/<s>(<n>)")},
    {"a pattern with <n> is the collision pattern", QStringLiteral("<n>.eml"), QStringLiteral("<s>.eml"),
     QStringLiteral("<n>.eml")},
    {"<n> anywhere in the pattern", QStringLiteral("x<n>y<s>"), QStringLiteral("<s>.eml"),
     QStringLiteral("x<n>y<s>")},
    {"a pattern without <n> is not used", QStringLiteral("<s>-copy.eml"), QStringLiteral("<s>.eml"),
     QStringLiteral("<s>(<n>).eml")},
    {"upper-case <N> is no number", QStringLiteral("<N>.eml"), QStringLiteral("<s>.eml"),
     QStringLiteral("<s>(<n>).eml")},
};

TEST(MakeCollisionPattern, UsesThePatternOrNumbersTheBase)
{
    for (const CollisionRow& row : kCollision) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(S(MakeCollisionPattern(row.pattern, row.basePattern)), S(row.expected));
        // With no pattern given, MakeCollisionPattern must match what InsertCollisionNumber makes
        // of the base pattern.
        if (row.pattern.isEmpty()) {
            EXPECT_EQ(S(InsertCollisionNumber(row.basePattern)), S(row.expected));
        }
    }
}

} // namespace
