/*
 * Pins down CheckEncoding, which reports its guess as an int, and the validators it builds on. A
 * BOM outranks the content unless ignored, an escape sequence counts only if no eight-bit byte
 * comes before it, and -1 means nothing was found or Shift_JIS and EUC-JP tied. Each validator
 * takes a view, High as the last index it may read, and a score it adds to, and it returns whether
 * the bytes stayed valid. The stream overload reads at most MaxSize bytes from the start of a
 * device and leaves its position just after them.
 */
#include "text/EncodeDetect.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QByteArray>

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

using namespace std::string_view_literals;

namespace {

// One case: the data, the encodings to skip, and the value CheckEncoding must return for it.
struct TRow {
    const char* Name;
    QByteArray Data;
    TIgnoreEncodes Ignore;
    int Expected;
};

// Japanese text of the charts: "あ" is 82 A0 in Shift_JIS, A4 A2 in EUC-JP,
// E3 81 82 in UTF-8, 24 22 after ESC $ B in ISO-2022-JP.
std::vector<TRow> Rows()
{
    const TIgnoreEncodes none;
    // Skipping UTF-7 lets the same UTF-7 bytes be checked both with and without it.
    const TIgnoreEncodes noUtf7{TIgnoreEncode::ieUTF7};
    // The row names tie each return value to an encoding: 5 for the UTF-8 rows, 0 for Shift_JIS, 1
    // for EUC-JP, 2 for the escape rows.
    return {
        {"empty data", QByteArray(), none, -1},
        {"five ASCII letters", Bytes("Hello"), none, -1},
        {"UTF-16LE BOM", Bytes("\xFF\xFE\x41\x00"sv), none, 3},
        {"UTF-32LE BOM wins over UTF-16LE", Bytes("\xFF\xFE\x00\x00\x41\x00"sv), none, 7},
        {"UTF-32BE BOM", Bytes("\x00\x00\xFE\xFF"sv), none, 8},
        {"UTF-16BE BOM", Bytes("\xFE\xFF\x00\x41"sv), none, 4},
        {"UTF-8 BOM alone", Bytes("\xEF\xBB\xBF"sv), none, 6},
        {"UTF-8 BOM before Shift_JIS", Bytes("\xEF\xBB\xBF\x82\xA0\x82\xA2"sv), none, 6},
        {"BOM ignored", Bytes("\xEF\xBB\xBF\xE3\x81\x82"sv), {TIgnoreEncode::ieBOM}, 5},
        {"ESC $ B", Bytes("\x1B$B\x24\x22\x1B(B"sv), none, 2},
        {"ESC ( B alone counts", Bytes("abc\x1B(Bdef"sv), none, 2},
        {"ESC ( J", Bytes("\x1B(J"sv), none, 2},
        {"ESC ( I", Bytes("\x1B(I\x31"sv), none, 2},
        {"ESC $ @", Bytes("\x1B$@"sv), none, 2},
        {"ESC $ ( D", Bytes("\x1B$(D"sv), none, 2},
        {"ESC & @ ESC $ B", Bytes("\x1B&@\x1B$B"sv), none, 2},
        {"ESC & @ alone is no escape", Bytes("\x1B&@"sv), none, -1},
        {"eight-bit byte before the escape", Bytes("\x82\xA0\x1B$B"sv), none, 0},
        {"JIS ignored", Bytes("\x1B$B\x24\x22\x1B(B"sv), {TIgnoreEncode::ieJIS}, -1},
        {"Shift_JIS a", Bytes("\x82\xA0"sv), none, 0},
        {"EUC-JP a", Bytes("\xA4\xA2"sv), none, 1},
        {"UTF-8 a", Bytes("\xE3\x81\x82"sv), none, 5},
        {"Shift_JIS and EUC-JP tie", Bytes("\xE4\xE4\xE4\xE4"sv), none, -1},
        {"EUC-JP half-width katakana", Bytes("\x8E\xB1\x8E\xB2\xA4\xA2"sv), none, 1},
        {"EUC-JP JIS X 0212", Bytes("\x8F\xB0\xA1\xA4\xA2"sv), none, 1},
        {"Shift_JIS kanji with 5C trail", Bytes("\x95\x5C\x8E\xA6"sv), none, 0},
        {"UTF-8 four-byte", Bytes("\xF0\x9F\x98\x80\xE3\x81\x82"sv), none, 5},
        {"UTF-8 lead byte alone at the end", Bytes("\xE3\x80\x80\xE3\x81\x82\xE3"sv), none, 5},
        {"UTF-8 cut after two bytes", Bytes("\xE3\x81\x82\xE3\x81"sv), none, 0},
        {"UTF-7 run", Bytes("a+MEIwRA-b"sv), none, 9},
        {"UTF-7 ignored", Bytes("a+MEIwRA-b"sv), noUtf7, -1},
        {"UTF-7 broken by a blank", Bytes("+MEI wRA-"sv), none, -1},
        {"Shift_JIS ignored", Bytes("\x82\xA0"sv), {TIgnoreEncode::ieSJIS}, -1},
    };
}

TEST(EncodeDetect, CheckEncodingRows)
{
    for (const TRow& row : Rows()) {
        SCOPED_TRACE(row.Name);
        // The trace names the failing row, because every row runs in this one loop.
        EXPECT_EQ(CheckEncoding(row.Data, row.Ignore), row.Expected);
    }
}

TEST(EncodeDetect, ScoresOfTheValidators)
{
    struct {
        const char* Name;
        std::string_view Data;
        // Data, High, a score passed by reference to add to, and the encodings to skip.
        bool (*Check)(QByteArrayView, qsizetype, qint64&, TIgnoreEncodes);
        bool Valid;
        qint64 Score;
    } const rows[] = {
        {"Shift_JIS a", "\x82\xA0"sv, IsSJIS, true, 2},
        {"Shift_JIS reads EUC a as two katakana", "\xA4\xA2"sv, IsSJIS, true, 0},
        {"Shift_JIS reads UTF-8 a as a pair and a lone lead", "\xE3\x81\x82"sv, IsSJIS, true, 2},
        {"Shift_JIS bad trail keeps its score", "\x82\xA0\x82\x20"sv, IsSJIS, false, 2},
        {"Shift_JIS 0x80", "\x80"sv, IsSJIS, false, 0},
        {"Shift_JIS 0xA0", "\xA0"sv, IsSJIS, false, 0},
        {"Shift_JIS 0xFD", "\xFD"sv, IsSJIS, false, 0},
        {"EUC rejects 0x82", "\x82\xA0"sv, IsEUC, false, 0},
        {"EUC a", "\xA4\xA2"sv, IsEUC, true, 2},
        {"EUC three-byte", "\x8F\xB0\xA1"sv, IsEUC, true, 3},
        {"EUC three-byte with two bytes left", "\x8F\xB0"sv, IsEUC, true, 0},
        {"EUC three-byte bad second", "\x8F\x41\xA1"sv, IsEUC, false, 0},
        {"EUC three-byte bad third", "\x8F\xB0\x41"sv, IsEUC, false, 0},
        {"EUC katakana bad trail", "\x8E\xE0"sv, IsEUC, false, 0},
        {"EUC lead at the end", "\xA4\xA2\xA4"sv, IsEUC, true, 2},
        {"UTF-8 a", "\xE3\x81\x82"sv, IsUTF8, true, 3},
        {"UTF-8 two-byte", "\xC3\xA9"sv, IsUTF8, true, 2},
        {"UTF-8 four-byte", "\xF0\x9F\x98\x80"sv, IsUTF8, true, 4},
        {"UTF-8 rejects 82", "\x82\xA0"sv, IsUTF8, false, 0},
        {"UTF-8 rejects F8", "\xF8\x80\x80\x80\x80"sv, IsUTF8, false, 0},
        {"UTF-8 cut keeps earlier score", "\xE3\x81\x82\xE3\x81"sv, IsUTF8, false, 3},
        {"UTF-8 cut with a bad byte present", "\xE3\x41"sv, IsUTF8, false, 0},
        {"UTF-7 base64 run", "+MEI-"sv, IsUTF7, true, 8},
        {"UTF-7 forbidden outside a run", "a!b"sv, IsUTF7, false, 0},
        {"UTF-7 line break inside a run", "+ME\r\n"sv, IsUTF7, false, 6},
        {"UTF-7 plain text with blanks", "plain text, ok."sv, IsUTF7, true, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const QByteArray data = Bytes(row.Data);
        qint64 score = 0;
        // High is data.size() - 1, the last index, so the whole view is read. Score starts at 0,
        // so it holds only what this call adds, and it keeps that even on false, as the cut UTF-8
        // row keeps 3 from its first character.
        EXPECT_EQ(row.Check(data, data.size() - 1, score, {}), row.Valid);
        EXPECT_EQ(score, row.Score);
    }
}

TEST(EncodeDetect, ChecksNeverReadPastHigh)
{
    // High cuts the view: the byte after it must not be seen.
    const QByteArray data = Bytes("\x82\xA0\x82\x20"sv);
    qint64 score = 0;
    // With High 1 only 82 A0 is seen, one pair scoring 2; the bad trail 20 at index 3 is out of
    // view.
    EXPECT_TRUE(IsSJIS(data, 1, score, {}));
    EXPECT_EQ(score, 2);
    score = 0;
    // High 2 ends on 82, a lead with no trail in view; it is not held against the data and adds
    // nothing.
    EXPECT_TRUE(IsSJIS(data, 2, score, {}));  // 82 is a lead byte at the end
    EXPECT_EQ(score, 2);
    // ESC $ without the final B is no JIS escape.
    EXPECT_FALSE(IsJIS(Bytes("\x1B$B"sv), 1, {}));
    // Only EF BB are in view, short of the three-byte UTF-8 mark.
    EXPECT_EQ(BOMCheck(Bytes("\xEF\xBB\xBF"sv), 1, {}), TBOMType::btNone);
    // A High beyond the data is not trusted.
    score = 0;
    // Both bytes are read once and score 2, the same as High 1 would give.
    EXPECT_TRUE(IsEUC(Bytes("\xA4\xA2"sv), 100, score, {}));
    EXPECT_EQ(score, 2);
}

TEST(EncodeDetect, LongUtf8CutInTheMiddleOfACharacterFails)
{
    // 102,400 bytes of UTF-8 whose last character lost its third byte.
    QByteArray data = "ab" + Repeat("\xE3\x81\x82\n"sv, 25599);
    data.append("\xE3\x81");
    ASSERT_EQ(data.size(), 102400);
    // UTF-7 is skipped, so the call can return 5 only if the UTF-8 check passes; the cut character
    // at the very end of a long input must fail it.
    EXPECT_NE(CheckEncoding(data, {TIgnoreEncode::ieUTF7}), 5);
}

TEST(EncodeDetect, StreamReadsTheCountedBytes)
{
    struct {
        const char* Name;
        QByteArray Data;
        // 0 reads the whole stream, and a value above the size stops at the end of the device.
        qint64 MaxSize;
        int Expected;
        // Where the device stands after the call, equal to the number of bytes read.
        qint64 PositionAfter;
    } const rows[] = {
        {"empty stream", QByteArray(), 100, -1, 0},
        {"whole stream when MaxSize is 0", Bytes("\x82\xA0\x82\xA2"sv), 0, 0, 4},
        {"first bytes only", Bytes("abc\xA4\xA2\x82\xA0"sv), 5, 1, 5},
        {"MaxSize beyond the size", Bytes("\xE3\x81\x82"sv), 1000, 5, 3},
        {"long stream read in blocks", Repeat("\xA4\xA2"sv, 100000) + Bytes("\x82\xA0"sv), 200000, 1, 200000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        QByteArray data = row.Data;
        QBuffer buffer(&data);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        // The device is left at its end before the call, so the expected positions show that
        // CheckEncoding reads from the start. With MaxSize 5 it reads abc A4 A2 and never sees 82
        // A0, so EUC-JP (1) wins. 100,000 EUC pairs are exactly 200,000 bytes, so the trailing 82
        // A0 is never read.
        buffer.seek(buffer.size());
        EXPECT_EQ(CheckEncoding(buffer, row.MaxSize, {}), row.Expected);
        EXPECT_EQ(buffer.pos(), row.PositionAfter);
    }
}

} // namespace
