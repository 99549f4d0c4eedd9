/*
 * Tests UpperCasePerUnit and LowerCasePerUnit, which write the case-changed form of each UTF-16
 * unit to an output buffer of the same length. Upper and Lower wrap them with a fresh buffer; the
 * tests compare them with QChar::toUpper and toLower unit by unit, and also run them with the
 * output written over the input.
 */
#include "text/StringUtility.Case.h"

#include "TestSupport.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

QString Upper(QStringView text)
{
    // Left uninitialized because every unit is written; it must hold text.size() units.
    QString out(text.size(), Qt::Uninitialized);
    UpperCasePerUnit(text, out.data());
    return out;
}

QString Lower(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    LowerCasePerUnit(text, out.data());
    return out;
}

// Every UTF-16 unit, from every starting point within a block of eight, so
// that each unit meets ASCII, caseless and cased neighbours in the same block.
TEST(StringUtilityCase, EveryUnitChangesAsQCharChangesIt)
{
    // All 65536 units, lone surrogates included.
    QString all(0x10000, Qt::Uninitialized);
    for (int u = 0; u < 0x10000; ++u)
        all[u] = QChar(char16_t(u));
    QString expectedUpper = all;
    QString expectedLower = all;
    for (QChar& c : expectedUpper)
        c = c.toUpper();
    for (QChar& c : expectedLower)
        c = c.toLower();
    for (int start = 0; start < 8; ++start) {
        SCOPED_TRACE(start);
        const QStringView from = QStringView(all).sliced(start);
        const QString upper = Upper(from);
        const QString lower = Lower(from);
        for (qsizetype i = 0; i < from.size(); ++i) {
            // ASSERT stops at the first wrong unit, so one broken mapping does not print thousands
            // of failures; the unit is shown in hexadecimal.
            ASSERT_EQ(upper[i], expectedUpper[start + i]) << std::hex << int(from[i].unicode());
            ASSERT_EQ(lower[i], expectedLower[start + i]) << std::hex << int(from[i].unicode());
        }
    }
}

// Text as mail has it, changed where it lies and into a buffer of its own.
TEST(StringUtilityCase, MailTextChangesInPlace)
{
    // ß has no single-unit upper form and stays as it is, ǆ becomes Ǆ, and the surrogate pair is
    // left alone while the letters around it change.
    const struct {
        const char* Name;
        QString Text;
        QString Upper;
        QString Lower;
    } rows[] = {
        {"ASCII of every length around a block", "Subject: Re: [abc-Z] @`{", "SUBJECT: RE: [ABC-Z] @`{",
         "subject: re: [abc-z] @`{"},
        {"Japanese with ASCII", QStringLiteral("日本語のmailです。Text"), QStringLiteral("日本語のMAILです。TEXT"),
         QStringLiteral("日本語のmailです。text")},
        {"full-width letters and Greek have case", QStringLiteral("ａｂＣ αβΓ ß ǆ"),
         QStringLiteral("ＡＢＣ ΑΒΓ ß Ǆ"), QStringLiteral("ａｂｃ αβγ ß ǆ")},
        {"a surrogate pair stays", QStringLiteral("a\U0001D41Ab"), QStringLiteral("A\U0001D41AB"),
         QStringLiteral("a\U0001D41Ab")},
        {"empty", QString(), QString(), QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(Upper(row.Text), row.Upper);
        EXPECT_EQ(Lower(row.Text), row.Lower);
        QString inPlace = row.Text;
        // Output and input share one buffer, so each unit must be read before its slot is written.
        UpperCasePerUnit(inPlace, inPlace.data());
        EXPECT_EQ(inPlace, row.Upper);
        inPlace = row.Text;
        LowerCasePerUnit(inPlace, inPlace.data());
        EXPECT_EQ(inPlace, row.Lower);
    }
}

} // namespace
