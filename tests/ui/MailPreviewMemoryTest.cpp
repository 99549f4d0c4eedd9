// What the preview of one large mail costs: the window searches a folder
// holding one 16 MiB mail of short lines, which shows it in the preview, and
// the preview is scrolled to its end, in a forked child whose peak resident
// size is compared with the mail's size.
#include "ui/UnitFormMain.h"

#include "project/TSearchResult.h"
#include "ui/TTargetGrid.h"
#include "ui/TTextView.h"

#include "PeakMemory.h"
#include "UiTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr qint64 kMailBytes = 16 * 1024 * 1024;
// A mail of the same kind previewed first in the test's own process, so
// that what the first preview sets up once (fonts, converters) is not
// counted against the large one.
constexpr qint64 kWarmUpBytes = 64 * 1024;

struct PreviewCase {
    const char* Name;
    const char* Line;  // one body line with its break
};

// A log pasted into a mail. Before the preview had a view of its own, the
// window rose by 10.5 times such a mail (64 MiB) over the idle window.
const PreviewCase kCases[] = {
    {"log of 80-byte lines, CR LF", "2026-12-12 10:20:30.123 INFO worker-07 request 00012345 done <ok> & status=200  \r\n"},
    {"log of 80-byte lines, LF", "2026-12-12 10:20:30.123 INFO worker-07 request 00012345 done <ok> & status=200   \n"},
};

// The only word to find is on the body's last line, so the search reads it
// all; the mail is the one file of folder.
void WriteMail(const QString& folder, const PreviewCase& row, qint64 size)
{
    const QByteArray line(row.Line);
    const QByteArray blank = line.endsWith("\r\n") ? "\r\n" : "\n";
    QByteArray mail = "From: a@example.com" + blank + "Subject: log" + blank
        + "Content-Type: text/plain; charset=us-ascii" + blank + blank;
    const qsizetype count = (size - mail.size()) / line.size();
    mail.reserve(mail.size() + count * line.size() + 32);
    for (qsizetype i = 0; i < count; ++i)
        mail += line;
    mail += "tailword" + blank;
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(folder + QStringLiteral("/big.eml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(mail), mail.size());
}

// F5 in the window, which previews the one hit; Ctrl+End in the preview.
// Whether the preview shows the whole body.
bool SearchAndShowTheEnd(TFormMain& form)
{
    form.EditKeyword->setText(QStringLiteral("tailword"));
    form.ActionStartSearch->trigger();
    if (form.GetSearchResult() == nullptr || form.GetSearchResult()->GetResults()->size() != 1)
        return false;
    TTextView* body = form.MemoMailBody;
    body->setFocus();
    QTest::keyClick(body, Qt::Key_End, Qt::ControlModifier);
    body->viewport()->repaint();
    QCoreApplication::processEvents();
    return body->Text().endsWith(QStringLiteral("\r\ntailword")) && body->FirstVisibleRow() > 0;
}

TEST(MailPreviewMemory, SearchAndPreviewOfALargeMailCostUnderFourTimesIt)
{
    for (const PreviewCase& row : kCases) {
        SCOPED_TRACE(row.Name);
        TUiTestScope scope;
        const QString warm = scope.ConfigHome() + QStringLiteral("/warm");
        const QString big = scope.ConfigHome() + QStringLiteral("/big");
        WriteMail(warm, row, kWarmUpBytes);
        WriteMail(big, row, kMailBytes);
        // Every window is made in the child: painting starts threads, which
        // a forked child would wait for in vain.
        std::unique_ptr<TFormMain> form;
        const auto idleWindow = [&] {
            {
                TFormMain first;
                first.show();
                first.GetTargetGrid()->AddTarget(0, warm);
                if (!SearchAndShowTheEnd(first))
                    return false;
            }
            form = std::make_unique<TFormMain>();
            form->show();
            form->GetTargetGrid()->AddTarget(0, big);
            QCoreApplication::processEvents();
            return true;
        };
        const qint64 grown = PeakGrowth([&] { return SearchAndShowTheEnd(*form); }, idleWindow);
        ASSERT_GT(grown, 0) << "the search or the preview failed in the child process";
        EXPECT_LE(double(grown), 4.0 * double(kMailBytes))
            << "peak " << double(grown) / double(kMailBytes) << " times the mail";
        std::printf("%s: peak %.2f times the mail\n", row.Name, double(grown) / double(kMailBytes));
    }
}

} // namespace
