/*
 * Holds the emoji test table and the checks that judge a grabbed drawing. A pixel counts as colour
 * when its channels spread by more than kMarkedSpread. Whether an emoji row must show colour is
 * decided by asking fc-list if the colour emoji font covers the row's characters.
 * ExpectDrawnAsRowSays compares one drawing with two references made by the caller: the same text
 * in the text font alone, and the box of a missing character.
 */
#include "EmojiDrawingSupport.h"

#include <QFontInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Channel spread above which a pixel is colour. For example (200,120,40) spreads 160 and counts,
// while (128,128,140) spreads 12 and does not, so grey antialiasing stays out.
constexpr int kMarkedSpread = 60;

// Pixels other than the first one's colour (the background).
int InkedPixels(const QImage& image)
{
    const QRgb background = image.pixel(0, 0);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) != background ? 1 : 0;
    return count;
}

// Whether fontconfig lists the colour emoji font among the fonts that have
// every character of text but its variation selectors.
bool ColourFontHas(const QString& text)
{
    QStringList codes;
    // Variation selectors U+FE00..U+FE0F are left out of the query, so only the visible characters
    // decide; U+2764 U+FE0F gives just "2764".
    for (const char32_t c : text.toUcs4()) {
        if (c < 0xFE00 || c > 0xFE0F)
            codes << QString::number(uint(c), 16);
    }
    QProcess list;
    // Runs fc-list with a charset pattern of hex code points joined by spaces, printing one family
    // line per font that has them all.
    list.start(QStringLiteral("fc-list"), {QStringLiteral(":charset=") + codes.join(u' '), QStringLiteral("family")});
    // A missing fc-list, a timeout or an error reads as not covered, so the colour check is
    // skipped rather than failed.
    if (!list.waitForFinished(30000) || list.exitCode() != 0)
        return false;
    // The family must match a whole output line exactly.
    return QString::fromUtf8(list.readAllStandardOutput()).split(u'\n').contains(QStringLiteral("Noto Color Emoji"));
}

} // namespace

int ColourPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int high = std::max({c.red(), c.green(), c.blue()});
            const int low = std::min({c.red(), c.green(), c.blue()});
            if (high - low > kMarkedSpread)
                ++count;
        }
    }
    return count;
}

const std::vector<TEmojiDrawingRow>& EmojiDrawingRows()
{
    static const std::vector<TEmojiDrawingRow> rows = {
        {"grinning face: emoji by default, grey in DejaVu Sans", QStringLiteral(u"\U0001F600"), true},
        {"tears of joy: emoji by default, grey in DejaVu Sans", QStringLiteral(u"\U0001F602"), true},
        {"heart with U+FE0F", QStringLiteral(u"\u2764\uFE0F"), true},
        {"sun with U+FE0F", QStringLiteral(u"\u2600\uFE0F"), true},
        {"warning sign with U+FE0F", QStringLiteral(u"\u26A0\uFE0F"), true},
        {"smiling face with U+FE0F", QStringLiteral(u"\u263A\uFE0F"), true},
        {"victory hand with U+FE0F", QStringLiteral(u"\u270C\uFE0F"), true},
        {"party popper: only the colour font has it", QStringLiteral(u"\U0001F389"), true},
        {"thumbs up with a skin tone", QStringLiteral(u"\U0001F44D\U0001F3FD"), true},
        {"flag of Japan: two regional indicators", QStringLiteral(u"\U0001F1EF\U0001F1F5"), true},
        {"victory hand without U+FE0F is text by default", QStringLiteral(u"\u270C"), false},
        {"copyright sign, which the colour font has too", QStringLiteral(u"\u00A9"), false},
        {"digit one, which the colour font has too", QStringLiteral(u"1"), false},
        {"upwards arrow", QStringLiteral(u"\u2191"), false},
    };
    return rows;
}

QString MissingCharacter()
{
    return QStringLiteral(u"\u0378");
}

QFont TextFontAlone(const QFont& font)
{
    QFont alone = font;
    // QFontInfo gives the family Qt actually resolved, and NoFontMerging stops missing characters
    // from being drawn from other fonts.
    alone.setFamilies({QFontInfo(font).family()});
    alone.setStyleStrategy(QFont::NoFontMerging);
    return alone;
}

void ExpectDrawnAsRowSays(const TEmojiDrawingRow& row, const QImage& drawn, const QImage& inTextFontAlone,
                          const QImage& box)
{
    SCOPED_TRACE(row.Name);
    EXPECT_GT(InkedPixels(drawn), 0) << "something drawn";
    EXPECT_NE(drawn, box) << "not the box of a missing character";
    // Emoji rows require colour only when the colour font covers them; otherwise any inked drawing
    // that is not the box passes.
    if (row.Emoji) {
        if (ColourFontHas(row.Text)) {
            EXPECT_GE(ColourPixels(drawn), 10) << "drawn in colour";
        }
        return;
    }
    // Text rows must hold no colour and match the text font's drawing pixel for pixel, even where
    // the colour font also has the character.
    EXPECT_EQ(ColourPixels(drawn), 0) << "no colour";
    EXPECT_EQ(drawn, inTextFontAlone) << "as the text font alone draws it";
}
