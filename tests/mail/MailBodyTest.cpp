#include "mail/MailBody.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Random text over the characters that decide where lines break.
QString RandomText(std::mt19937& random)
{
    static const char16_t units[] = u"ab\r\n\r\n \u3042";
    QString text;
    for (int n = int(random() % 16); n > 0; --n)
        text += QChar(units[random() % (std::size(units) - 1)]);
    return text;
}

}

// The body held as one text gives the lines the list of lines gave: split
// as SplitDecodedLines splits, joined as the list joined with CR LF, lines
// holding a CR or LF of their own kept whole.
TEST(TBodyText, HoldsTheLinesAListHeld)
{
    std::mt19937 random(3);
    for (int round = 0; round < 5000; ++round) {
        TBodyText body;
        QStringList expected;
        for (int piece = int(random() % 4); piece > 0; --piece) {
            const QString text = RandomText(random);
            switch (random() % 3) {
            case 0:
                body.AppendSplit(text);
                expected += SplitDecodedLines(text);
                break;
            case 1:
                // A line decoded on its own may hold breaks (UTF-16, UTF-7).
                body.AppendLine(text);
                expected.append(text);
                break;
            default: {
                TBodyText part;
                part.AppendSplit(text);
                part.AppendLine(text);
                body.Append(part);
                expected += SplitDecodedLines(text);
                expected.append(text);
            }
            }
        }
        ASSERT_EQ(body.Lines(), expected);
        ASSERT_EQ(body.Text(), expected.join(QStringLiteral("\r\n")));
        ASSERT_EQ(body.IsEmpty(), expected.isEmpty());
    }
}
