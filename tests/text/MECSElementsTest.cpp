/*
 * Checks the MECS helpers that treat a string as a run of elements (bytes or UTF-16 units) grouped
 * into characters and, for QString, into combining sequences. The byte functions take a code page
 * so that lead bytes are known, with 0 read as the system page, 932. Positions for QByteArray and
 * QString are 1-based, while the char-pointer functions take 0-based offsets. HTML escaping, the
 * Unicode 5.1 width and combining tables, and normalization and width mapping are checked too,
 * each test on its own data.
 */
#include "text/MECSUtils.Elements.h"

#include "text/Utility.Windows.h"

#include <gtest/gtest.h>

// Byte fixtures from the CP932 code chart: 82 A0 is あ (U+3042), 83 5C is ソ
// (U+30BD), 82 41 is a double-byte character whose trail byte is "A".

TEST(MecsHTML, EncodeAndDecode)
{
    // Encode maps Text to Html and decode maps Html back to Text, so one row shape serves both.
    struct Row {
        const char* Name;
        QString Text;
        QString Html;
    };
    // The apostrophe passes through while the other four become named references. A code point
    // above U+FFFF becomes one hex reference, with no reference per surrogate.
    const Row encode[] = {
        {"the five characters", QStringLiteral("<\"&'>"), QStringLiteral("&lt;&quot;&amp;'&gt;")},
        {"supplementary plane", QStringLiteral("\U00020B9F"), QStringLiteral("&#x20B9F;")},
        {"unpaired surrogates dropped", QString(QChar(0xD800)) + u'a' + QChar(0xDC00), QStringLiteral("a")},
        {"empty", QString(), QString()},
        {"Japanese kept", QStringLiteral("検索"), QStringLiteral("検索")},
    };
    for (const auto& row : encode) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(MecsHTMLEncode(row.Text), row.Html);
    }
    // Decoding is laxer than encoding: names match in any case, "$" works like "x" for hex, and a
    // reference may end at the end of the text without ";". A malformed number, a surrogate or
    // anything above U+10FFFF leaves the text as written.
    const Row decode[] = {
        {"named references any case", QStringLiteral("<&>\"x"), QStringLiteral("&LT;&Amp;&gt;&QUOT;x")},
        {"decimal and hexadecimal", QStringLiteral("AB\U00020B9F"), QStringLiteral("&#65;&#x42;&#$20B9F;")},
        {"reference up to the end of the text", QStringLiteral("A"), QStringLiteral("&#65")},
        {"invalid number keeps the ampersand", QStringLiteral("&#6z;"), QStringLiteral("&#6z;")},
        {"surrogate number is invalid", QStringLiteral("&#xD800;"), QStringLiteral("&#xD800;")},
        {"number beyond Unicode is invalid", QStringLiteral("&#x110000;"), QStringLiteral("&#x110000;")},
        {"unknown entity copied", QStringLiteral("&nbsp;&"), QStringLiteral("&nbsp;&")},
    };
    for (const auto& row : decode) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(MecsHTMLDecode(row.Html), row.Text);
    }
}

TEST(MecsElements, DoubleByteStrings)
{
    // 82 A0 is one two-byte character and 41 is another, so 3 bytes make 2 characters.
    const QByteArray s("\x82\xA0\x41", 3);
    EXPECT_EQ(MecsLength(s, 932), 2);
    EXPECT_EQ(MecsElementType(s, 1, 932), etLead);
    EXPECT_EQ(MecsElementType(s, 2, 932), etTrail);
    EXPECT_EQ(MecsElementType(s, 3, 932), etSingle);
    // Position 4 is past the 3 bytes, yet it is reported as a single element rather than as an
    // error.
    EXPECT_EQ(MecsElementType(s, 4, 932), etSingle);
    EXPECT_EQ(MecsLength(s, 0), 2) << "0 is the system code page, 932";
    // The first 41 is the trail of 82 41, so the match is the second 41, at position 3.
    EXPECT_EQ(MecsAnsiPos(QByteArray("A"), QByteArray("\x82\x41\x41"), 932), 3);
    EXPECT_EQ(MecsAnsiPos(QByteArray("\\"), QByteArray("\x83\x5C"), 932), 0) << "the trail of ソ is no backslash";
    // Start 4 lies past the 3-byte string, so nothing is found.
    EXPECT_EQ(MecsAnsiPosEx(QByteArray("A"), QByteArray("AxA"), 4, 932), 0);

    // Bytes: a 1, あ 2–3, b 4, ソ 5–6. Characters: a 1, あ 2, b 3, ソ 4.
    const QByteArray mixed("a\x82\xA0" "b\x83\x5C", 6); // a あ b ソ
    // Character 3, b, starts at byte 4; character 5 does not exist and gives 0.
    EXPECT_EQ(MecsCharToElementIndex(mixed, 3, 932), 4);
    EXPECT_EQ(MecsCharToElementIndex(mixed, 5, 932), 0);
    // Byte 3 is the trail of あ, so it maps to that character, 2.
    EXPECT_EQ(MecsElementToCharIndex(mixed, 3, 932), 2);
    EXPECT_EQ(MecsElementToCharIndex(mixed, 7, 932), 0);
    // Past the end the count clamps to all 4 characters.
    EXPECT_EQ(MecsElementToCharLen(mixed, 7, 932), 4);
    // From the lead at byte 2, the next character starts two bytes on, at 4.
    EXPECT_EQ(MecsNextCharIndex(mixed, 2, 932), 4);
    EXPECT_EQ(MecsCharLength(mixed, 2, 932), 2);
    EXPECT_EQ(MecsCharLength(mixed, 1, 932), 1);
    // The first 2 characters, a and あ, take 1 + 2 = 3 bytes; asking for 9 clamps to the 6 bytes
    // there are.
    EXPECT_EQ(MecsCharToElementLen(mixed, 2, 932), 3);
    EXPECT_EQ(MecsCharToElementLen(mixed, 9, 932), 6);
    EXPECT_EQ(MecsMidStr(mixed, 2, 2, 932), QByteArray("\x82\xA0" "b"));
    EXPECT_EQ(MecsRightStr(mixed, 1, 932), QByteArray("\x83\x5C"));
    EXPECT_EQ(MecsRightStr(mixed, 9, 932), mixed);
    EXPECT_EQ(MecsLeftStr(mixed, 2, 932), QByteArray("a\x82\xA0"));
    EXPECT_EQ(MecsCopy(mixed, 5, 1, 932), QByteArray());
    // Characters are reversed whole, so each lead stays before its trail.
    EXPECT_EQ(MecsReverseString(mixed, 932), QByteArray("\x83\x5C" "b\x82\xA0" "a"));
    QByteArray edited = mixed;
    // Deleting character 2 removes both bytes of あ.
    MecsDelete(edited, 2, 1, 932);
    EXPECT_EQ(edited, QByteArray("ab\x83\x5C"));
    // "abソ" has ソ as character 3, so the new bytes go before it.
    MecsInsert(QByteArray("\x82\xA0"), edited, 3, 932);
    EXPECT_EQ(edited, QByteArray("ab\x82\xA0\x83\x5C"));
    // A position past the end appends.
    MecsInsert(QByteArray("z"), edited, 99, 932);
    EXPECT_EQ(edited, QByteArray("ab\x82\xA0\x83\x5Cz"));

    TIndexCount run;
    // あ and b occupy bytes 2 to 4: StartIndex 2, inclusive EndIndex 4, and 3 bytes.
    EXPECT_EQ(MecsCharToElementIndexCount(mixed, 2, 2, run, 932), 3);
    EXPECT_EQ(run.StartIndex, 2);
    EXPECT_EQ(run.EndIndex, 4);
    // b starts at byte 4, and the string ends at byte 6 long before 9 characters.
    EXPECT_EQ(MecsCharToElementIndexCount(mixed, 3, 9, run, 932), 3) << "the end came first";
    EXPECT_EQ(run.StartIndex, 4);
    EXPECT_EQ(run.EndIndex, 6);
    // With no bytes the count is 0, but the run is still set from the request of 3 characters at
    // 2, not left as the call before set it.
    EXPECT_EQ(MecsCharToElementIndexCount(QByteArray(), 2, 3, run, 932), 0);
    EXPECT_EQ(run.StartIndex, 2);
    EXPECT_EQ(run.EndIndex, 4);
}

TEST(MecsElements, SingleByteAndUtf8Strings)
{
    // A single-byte code page answers the position it was given.
    EXPECT_EQ(MecsCharToElementIndex(QByteArray("ab"), 9, 1252), 9);
    // For 1252 both conversions hand back the position unchecked, even 9 in a two-byte string.
    EXPECT_EQ(MecsElementToCharIndex(QByteArray("ab"), 9, 1252), 9);
    // 1252 has no lead bytes, so 82 A0 counts as two characters.
    EXPECT_EQ(MecsLength(QByteArray("\x82\xA0"), 1252), 2);
    EXPECT_TRUE(MecsGetLeadBytes(1252).none());
    // The set is empty for 65001 too, yet MecsIsLeadElement still reports 0xC3 as a UTF-8 lead
    // below.
    EXPECT_TRUE(MecsGetLeadBytes(65001).none());
    // 0 is read as the system page, whose set has 0x81; 0xA0 is not a lead in 932.
    EXPECT_TRUE(MecsGetLeadBytes(0)[0x81]);
    EXPECT_FALSE(MecsGetLeadBytes(932)[0xA0]);

    // あ is E3 81 82 in UTF-8.
    const QByteArray u("a\xE3\x81\x82" "b", 5);
    // a, the three bytes of あ, then b: 5 bytes in 3 characters, with b at byte 5.
    EXPECT_EQ(MecsLength(u, 65001), 3);
    EXPECT_EQ(MecsCharLength(u, 2, 65001), 3);
    EXPECT_EQ(MecsElementType(u, 2, 65001), etLead);
    EXPECT_EQ(MecsElementType(u, 3, 65001), etTrail);
    EXPECT_EQ(MecsCharToElementIndex(u, 3, 65001), 5);
    EXPECT_TRUE(MecsIsFullWidth(u, 2, 65001));
    EXPECT_FALSE(MecsIsFullWidth(u, 1, 65001));
    EXPECT_TRUE(MecsIsFullWidth(QByteArray("\x82\xA0"), 1, 932));
    EXPECT_TRUE(MecsIsLeadElement(0xC3, 65001));
    EXPECT_FALSE(MecsIsLeadElement(0, 932));
    EXPECT_TRUE(MecsIsLeadElement(0x82, 932));
    EXPECT_TRUE(MecsIsTrailElement(0x81, 65001));
    // 0x81 is a UTF-8 continuation byte, yet under 932 the same byte is not reported as a trail.
    EXPECT_FALSE(MecsIsTrailElement(0x81, 932));
    EXPECT_TRUE(MecsIsMECElement(0x82, 932));
    EXPECT_FALSE(MecsIsMECElement(0x41, 932));

    // Walks stop at the first zero element.
    EXPECT_EQ(MecsLength(QByteArray("ab\0cd", 5), 932), 2);
    // The char-pointer functions count from 0, and the 2 here is two characters, あ and z.
    EXPECT_EQ(MecsStrLen("\x82\xA0z", 932), 2);
    EXPECT_EQ(MecsStrCharLength("\x82\xA0z", 932), 2);
    const char* data = "\x82\xA0z";
    // The next character after the two-byte あ begins at offset 2.
    EXPECT_EQ(MecsStrNextChar(data, 932), data + 2);
    // Offset 1 holds the 41 that is the trail of 82 41, so the match is at offset 2.
    EXPECT_EQ(MecsAnsiStrPos("\x82\x41\x41", "A", 932), "\x82\x41\x41" + 2);
    // Index 1 is the second byte, A0, counting from 0.
    EXPECT_EQ(MecsStrElementType("\x82\xA0", 1, 932), etTrail);
}

TEST(MecsElements, TextAndCombiningSequences)
{
    const QString pair = QStringLiteral("\U00020B9F");
    // One code point in two UTF-16 units: the length counts code points, while CharLength counts
    // units.
    EXPECT_EQ(MecsLength(pair), 1);
    EXPECT_EQ(MecsCharLength(pair, 1), 2);
    EXPECT_EQ(MecsElementType(pair, 1), etLead);
    EXPECT_EQ(MecsElementType(pair, 2), etTrail);
    // LengthC counts a base and its combining marks as one, while MecsLength counts e and U+0301
    // apart.
    EXPECT_EQ(MecsLengthC(QStringLiteral("e\u0301")), 1);
    EXPECT_EQ(MecsLengthC(QStringLiteral("abc")), 3);
    EXPECT_EQ(MecsLength(QStringLiteral("e\u0301")), 2);

    // Units: a 1, pair 2–3, b 4, か 5, mark 6, c 7. Sequences: a 1, pair 2, b 3, か with mark 4, c
    // 5.
    const QString text = QStringLiteral("a\U00020B9Fbか\u3099c"); // a, pair, b, か + voicing mark, c
    EXPECT_EQ(MecsLength(text), 6);
    EXPECT_EQ(MecsLengthC(text), 5);
    // Sequence 5, c, starts at unit 7.
    EXPECT_EQ(MecsCCSToElementIndex(text, 5), 7);
    // Unit 5 is か, and its sequence with the mark spans 2 units.
    EXPECT_EQ(MecsCCSLength(text, 5), 2);
    // Unit 6, the voicing mark, belongs to sequence 4.
    EXPECT_EQ(MecsElementToCCSIndex(text, 6), 4);
    // From か at 5, the next sequence skips the mark and begins at 7.
    EXPECT_EQ(MecsNextCCSIndex(text, 5), 7);
    EXPECT_EQ(MecsMidStrC(text, 2, 3), QStringLiteral("\U00020B9Fbか\u3099"));
    EXPECT_EQ(MecsReverseString(QStringLiteral("a\U00020B9Fb")), QStringLiteral("b\U00020B9Fa"));
    EXPECT_EQ(MecsReverseStringC(QStringLiteral("e\u0301x")), QStringLiteral("xe\u0301"));
    QString edited = text;
    // Removing sequence 4 drops か and its mark together.
    MecsDeleteC(edited, 4, 1);
    EXPECT_EQ(edited, QStringLiteral("a\U00020B9Fbc"));
    // Position 3 counts code points, after a and the pair; counted in units, 3 would have split
    // the pair.
    MecsInsert(QStringLiteral("-"), edited, 3);
    EXPECT_EQ(edited, QStringLiteral("a\U00020B9F-bc"));
    // The last 4 code points, the pair counted once.
    EXPECT_EQ(MecsRightStr(edited, 4), QStringLiteral("\U00020B9F-bc"));
    EXPECT_EQ(MecsStrLen(u"a\U00020B9F"), 2);
    EXPECT_EQ(MecsStrLenC(u"e\u0301"), 1);
}

TEST(MecsWidths, EastAsianWidthOfUnicode51)
{
    struct Row {
        const char* Name;
        char32_t CodePoint;
        TEastAsianWidth Width;
    };
    // The answers follow Unicode 5.1: U+2614 and the then-unassigned U+9FCC are neutral, planes 2
    // and 3 are wide, and U+1F600 outside them is neutral.
    const Row rows[] = {
        {"hiragana a", 0x3042, eawWide},
        {"ideographic space", 0x3000, eawFullwidth},
        {"full-width A", 0xFF21, eawFullwidth},
        {"yen sign full width", 0xFFE5, eawFullwidth},
        {"half-width katakana", 0xFF71, eawHalfwidth},
        {"ASCII letter", 0x41, eawNarrow},
        {"section sign", 0xA7, eawAmbiguous},
        {"Greek alpha", 0x3B1, eawAmbiguous},
        {"control", 0x07, eawNeutral},
        {"CJK ideograph", 0x691C, eawWide},
        {"umbrella with rain drops: wide only from Unicode 9", 0x2614, eawNeutral},
        {"CJK unassigned in 5.1", 0x9FCC, eawNeutral},
        {"extension B", 0x20B9F, eawWide},
        {"plane 3", 0x30000, eawWide},
        {"variation selector supplement", 0xE0100, eawAmbiguous},
        {"emoji outside the listed planes", 0x1F600, eawNeutral},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(MecsEastAsianWidth(row.CodePoint), row.Width);
    }
    EXPECT_TRUE(MecsIsFullWidth(char32_t(0x3042)));
    // The flag decides ambiguous characters such as §: full width when true.
    EXPECT_TRUE(MecsIsFullWidth(char32_t(0xA7), true));
    EXPECT_FALSE(MecsIsFullWidth(char32_t(0xA7), false));
    // Widths add per character: 1 for a and 2 for あ.
    EXPECT_EQ(MecsStringWidth(QStringLiteral("a\u3042"), false), 3);
    EXPECT_EQ(MecsStringWidth(QStringLiteral("\u00A7"), true), 2);
    // Index 2 is past the one-character string, so the answer is false.
    EXPECT_FALSE(MecsIsFullWidth(QStringLiteral("a"), 2));
}

TEST(MecsWidths, CombiningMarksOfUnicode51)
{
    struct Row {
        char32_t CodePoint;
        TCombiningType Type;
    };
    // Ranges are tried at both ends: 1DE6 and FE26 are marks, while 1DE7 and FE27 next to them are
    // bases.
    const Row rows[] = {
        {0x0300, ctCombining}, {0x036F, ctCombining}, {0x1DC0, ctCombining}, {0x1DE6, ctCombining},
        {0x1DE7, ctBase},      {0x20D0, ctCombining}, {0x20F0, ctCombining}, {0x3099, ctCombining},
        {0x309A, ctCombining}, {0xFE20, ctCombining}, {0xFE26, ctCombining}, {0xFE27, ctBase},
        {0xE0100, ctCombining}, {0xE01EF, ctCombining}, {0x41, ctBase},      {0x3042, ctBase},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(uint(row.CodePoint));
        EXPECT_EQ(MecsCombiningType(row.CodePoint), row.Type);
    }
}

TEST(MecsNormalize, FormsAndMapping)
{
    QString r;
    // か plus the voicing mark composes to が under form C.
    EXPECT_TRUE(MecsNormalize(QStringLiteral("\u304B\u3099"), r, NormalizationC));
    EXPECT_EQ(r, QStringLiteral("\u304C"));
    EXPECT_TRUE(MecsNormalize(QStringLiteral("\uFF76"), r, NormalizationKC));
    EXPECT_EQ(r, QStringLiteral("\u30AB"));
    // Empty input succeeds and gives empty output.
    EXPECT_TRUE(MecsNormalize(QString(), r, NormalizationD));
    EXPECT_TRUE(r.isEmpty());
    // A form value outside the named ones makes the call fail.
    EXPECT_FALSE(MecsNormalize(QStringLiteral("a"), r, TNORM_FORM(3)));
    EXPECT_TRUE(MecsIsNormalized(QStringLiteral("\u304C"), NormalizationC));
    EXPECT_FALSE(MecsIsNormalized(QStringLiteral("\u304C"), NormalizationD));
    // The half-width letter and its mark become one full-width character.
    EXPECT_EQ(MecsStrConv(QStringLiteral("ｶﾞ"), LCMAP_FULLWIDTH), QStringLiteral("ガ"));
    // ｶ B6 and ﾞ DE (single bytes) -> ガ 83 4B in CP932 (code chart).
    EXPECT_EQ(MecsStrConv(QByteArray("\xB6\xDE"), LCMAP_FULLWIDTH, 932), QByteArray("\x83\x4B"));
}
