/*
 * Checks DecodeQuotedPrintable and DecodeQuotedPrintableInPlace against one table of inputs as
 * mailers write them. Each row is decoded both into new bytes and over a copy of its own bytes, so
 * the two entry points must agree byte for byte. A second, smaller table runs both with
 * TQpCarriageReturn::Keep, under which an encoded CR survives; the default mode drops it. The
 * in-place form returns the decoded length and leaves the caller to cut the buffer's tail.
 */
#include "mail/Tquotedprintable.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace std::string_view_literals;

namespace {

// One case: a name for SCOPED_TRACE, the encoded bytes, and the bytes they must decode to.
struct Row {
    const char* name;
    QByteArray input;
    QByteArray expected;
};

// In the default mode "=0D" is dropped, so "=0D=0A" gives one LF. A "=" not followed by two hex
// digits stays as written. A "=" at the very end, or followed only by blanks and a line break, is
// a soft break. Worked case "===": the first two "=" are each followed by "=", which is not a hex
// digit, so they stay; the last one ends the input and vanishes, giving "==".
const Row kRows[] = {
    {"soft break with CRLF joins the lines", "first =\r\nsecond", "first second"},
    {"soft break with LF joins the lines", "first=\nsecond", "firstsecond"},
    {"escapes in upper case", "=41=42", "AB"},
    {"escape in lower case", "=4a", "J"},
    {"escape in upper case", "=4A", "J"},
    {"encoded CRLF gives one LF", "=0D=0A", "\n"},
    {"encoded CR in lower case dropped", "a=0db", "ab"},
    {"encoded LF kept", "a=0Ab", "a\nb"},
    {"a bad escape is kept as written", "=ZZtext", "=ZZtext"},
    {"one bad digit keeps the escape as written", "=4Gx", "=4Gx"},
    {"escape cut by LF stays, line break too", "=4\nnext", "=4\nnext"},
    {"escape of an equals sign", "=3D=3D", "=="},
    {"equals sign before an escape is kept", "==41", "=A"},
    {"text without equals sign unchanged", "line one\r\nline two\r\n", "line one\r\nline two\r\n"},
    {"equals sign at the very end", "end=", "end"},
    {"equals sign and one byte at the end stay", "end=4", "end=4"},
    {"trailing blanks before a break stay", "a  \r\nb", "a  \r\nb"},
    {"underscore is not a space here", "a_b=5Fc", "a_b_c"},
    {"bytes from 0x80 up pass through", Bytes("\xE3\x81\x82"sv), Bytes("\xE3\x81\x82"sv)},
    // UTF-8 of U+3042 HIRAGANA LETTER A is E3 81 82 (Unicode code chart).
    {"escaped UTF-8", "=E3=81=82", Bytes("\xE3\x81\x82"sv)},
    {"escaped NUL", "a=00b", Bytes("a\0b"sv)},
    {"empty", "", ""},
    {"soft break at the very end", "a=\n", "a"},
    {"escape cut by the last LF stays", "a=4\n", "a=4\n"},
    {"an equals sign the mailer left unencoded", "a=b c=d", "a=b c=d"},
    {"blanks after a soft break are transport padding", "a= \t\r\nb= ", "ab"},
    {"an equals sign then a blank inside the line stays", "x = y", "x = y"},
    {"plain runs around an escape", "ab=41cd", "abAcd"},
    {"escapes back to back with a soft break between", "=E3=81=\n=82", Bytes("\xE3\x81\x82"sv)},
    {"a bad escape inside a run of escapes", "=E3=8G=82", Bytes("\xE3=8G\x82"sv)},
    {"an escape right at the end", "ab=41", "abA"},
    {"an escape in lower case right at the end", "=e3=81=82", Bytes("\xE3\x81\x82"sv)},
    {"a soft break with CRLF at the very end", "a=\r\n", "a"},
    {"a soft break then an escape", "=\r\n=41", "A"},
    {"an equals sign then a blank before text", "= a", "= a"},
    {"a soft break inside a run of escapes", "=41=\r\n=42", "AB"},
    {"an equals sign before a CR that ends no line", "=41=\r=\n=42", "A=\rB"},
    {"equals signs: the last is a soft break", "===", "=="},
    {"an escape of an equals sign before digits", "=3D41", "=41"},
};

// Each row decoded into new bytes and over its own bytes.
TEST(QuotedPrintable, DecodesAsMailersWriteIt)
{
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DecodeQuotedPrintable(row.input), row.expected);
        // This is a copy because the in-place decoder writes over the buffer. Its return value
        // counts the decoded bytes at the front, and truncate drops whatever is left after them.
        QByteArray inPlace = row.input;
        inPlace.truncate(DecodeQuotedPrintableInPlace(inPlace.data(), inPlace.size()));
        EXPECT_EQ(inPlace, row.expected);
    }
}

// Attachments keep every encoded CR; everything else decodes as for text.
TEST(QuotedPrintable, KeepsEncodedCarriageReturnsWhenAsked)
{
    // Each row differs from the default mode only by the CR that "=0D" now gives, except the last,
    // which shows that a soft break still vanishes under Keep.
    const Row rows[] = {
        {"encoded CRLF", "=0D=0A", "\r\n"},
        {"encoded CR in lower case", "a=0db", "a\rb"},
        {"encoded CR between other escapes", "=41=0D=42", "A\rB"},
        {"soft break still vanishes", "a=\r\nb", "ab"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DecodeQuotedPrintable(row.input, TQpCarriageReturn::Keep), row.expected);
        QByteArray inPlace = row.input;
        inPlace.truncate(DecodeQuotedPrintableInPlace(inPlace.data(), inPlace.size(), TQpCarriageReturn::Keep));
        EXPECT_EQ(inPlace, row.expected);
    }
}

} // namespace
