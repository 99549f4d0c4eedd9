/*
 * Checks the text, font, process and cursor helpers together with the byte conversion through the
 * multi-language service. Most cases are table rows run under SCOPED_TRACE, so a failing row
 * reports its own name. Error paths are checked by catching Exception and comparing its message
 * text. The cursor test installs recording hooks with SetCursorHooks, so it can see every show and
 * every restore the guard makes.
 */
#include "text/Utility.Windows.h"

#include "platform/Exception.h"
#include "platform/MultiLanguage.h"
#include "text/Utility.VclUtils.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using Utility::Windows::TFontUtility;
using Utility::Windows::TStringUtils;

// Each row maps one input with one flag. Full width joins a half-width katakana with the sound
// mark after it into one character, and half width splits it again. Upper case works per UTF-16
// unit, so ß stays as it is. With no flag the input comes back unchanged.
TEST(UtilityWindowsConvert, FullWidthAsTheJapaneseLocaleMapsIt)
{
    struct Row {
        const char* Name;
        unsigned Flags;
        QString Input;
        QString Expected;
    };
    const Row rows[] = {
        {"file-name characters", LCMAP_FULLWIDTH, QStringLiteral("\\\"*/:<>?|"),
         QStringLiteral("\uFFE5\u201D＊／：＜＞？｜")},
        {"letters, digits, space and apostrophe", LCMAP_FULLWIDTH, QStringLiteral("Ab1 '~"),
         QStringLiteral("Ａｂ１\u3000\u2019～")},
        {"half-width katakana joined", LCMAP_FULLWIDTH, QStringLiteral("ﾃﾞｰﾀﾍﾟｰｼﾞ"), QStringLiteral("データページ")},
        {"Japanese unchanged", LCMAP_FULLWIDTH, QStringLiteral("検索"), QStringLiteral("検索")},
        {"half width back", LCMAP_HALFWIDTH, QStringLiteral("\uFFE5\u201DＡ\u3000ガ"), QStringLiteral("\\\"A ｶﾞ")},
        {"hiragana to katakana", LCMAP_KATAKANA, QStringLiteral("ひらがな"), QStringLiteral("ヒラガナ")},
        {"katakana to hiragana", LCMAP_HIRAGANA, QStringLiteral("カタカナ"), QStringLiteral("かたかな")},
        {"upper case per unit", LCMAP_UPPERCASE, QStringLiteral("abcß"), QStringLiteral("ABCß")},
        {"lower case", LCMAP_LOWERCASE, QStringLiteral("ABC"), QStringLiteral("abc")},
        {"no flag", 0, QStringLiteral("aｱ"), QStringLiteral("aｱ")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(TStringUtils::Convert(row.Input, row.Flags), row.Expected);
    }
}

// GetStyleText takes a single style and GetStylesText takes a set of them. For bold plus underline
// the expected text has the bold caption first, joined by a comma. An empty set gives an empty
// string.
TEST(UtilityWindowsFont, StyleCaptions)
{
    EXPECT_EQ(TFontUtility::GetStyleText(Utility::Windows::fsStrikeOut), QStringLiteral("打ち消し線"));
    EXPECT_EQ(TFontUtility::GetStylesText(Utility::Windows::fsBold | Utility::Windows::fsUnderline),
              QStringLiteral("太字,下線"));
    EXPECT_EQ(TFontUtility::GetStylesText(0), QString());
    // GetStyleText must throw Exception for a value it does not know. If the call returns instead,
    // ADD_FAILURE records it.
    try {
        TFontUtility::GetStyleText(3);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("不明なフォントのスタイル特性です"));
    }
}

// The child's exit code comes back unchanged as an unsigned value. A program that cannot be
// started and an empty command line both give 0xFFFFFFFF instead.
TEST(UtilityWindowsProcess, ExecAndWaitReturnsTheExitCode)
{
    EXPECT_EQ(Utility::Windows::TCreateProcess::ExecAndWait(QStringLiteral("sh -c \"exit 3\"")), 3u);
    EXPECT_EQ(Utility::Windows::TCreateProcess::ExecAndWait(QStringLiteral("/nonexistent/program")), 0xFFFFFFFFu);
    EXPECT_EQ(Utility::Windows::TCreateProcess::ExecAndWait(QString()), 0xFFFFFFFFu);
}

// Copies of the guard share it: the cursor is shown once when the guard is created, and it is
// restored only when the last holder lets go.
TEST(CursorHourGlass, ShowsOnCreationRestoresOnLastReleaseAndKeepsUserInputQueued)
{
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    std::vector<int> calls; // cursor shown, or 1 for a restore
    SetCursorHooks({[&](int cursor) { calls.push_back(cursor); }, [&] { calls.push_back(1); }});

    bool timerRan = false;
    // The zero-delay timer is queued before the guard exists and must have run by the time
    // creation returns.
    QTimer::singleShot(0, [&] { timerRan = true; });
    {
        auto guard = CreateCursorHourGlass(crHourGlass);
        EXPECT_EQ(calls, (std::vector<int>{crHourGlass}));
        EXPECT_TRUE(timerRan) << "the guard lets pending non-input events run";
        // The copy keeps the guard alive after guard.reset(), so no restore has happened yet.
        auto copy = guard;
        guard.reset();
        EXPECT_EQ(calls.size(), 1u) << "still held";
        SetCursorHooks({}); // the guard keeps the restore it was shown with
    }
    // Leaving the block destroys copy, the last holder. It runs the restore it was created with
    // even though the hooks were cleared.
    EXPECT_EQ(calls, (std::vector<int>{crHourGlass, 1}));
    { auto unhooked = CreateCursorHourGlass(crHourGlass); }
    EXPECT_EQ(calls.size(), 2u);
}

TEST(UtilityWindowsToIEConv, ConvertsThroughTheMultiLanguageService)
{
    // あ U+3042: CP932 82 A0, EUC-JP A4 A2, UTF-8 E3 81 82 (code charts).
    EXPECT_EQ(TStringUtils::ToIEConv(QByteArray("\x82\xA0"), 932, 20932), QByteArray("\xA4\xA2"));
    // This input starts with the UTF-8 byte order mark, and the expected output has no bytes for
    // it. Converting a code page to itself returns the bytes unchanged.
    EXPECT_EQ(TStringUtils::ToIEConv(QByteArray("\xEF\xBB\xBF\xE3\x81\x82"), 65001, 932), QByteArray("\x82\xA0"));
    EXPECT_EQ(TStringUtils::ToIEConv(QByteArray("xyz"), 932, 932), QByteArray("xyz"));
    struct Row {
        const char* Name;
        QByteArray Bytes;
        quint16 From;
        bool ServiceOff;
        const char* Message;
    };
    // Empty input fails in the conversion step. An unsupported source page and a switched-off
    // service both fail at initialisation, with different numbers in the message.
    const Row rows[] = {
        {"empty input", QByteArray(), 932, false, "IEコンポーネントによる変換に失敗しました。"},
        {"UTF-32 cannot be converted", QByteArray("a"), 12000, false, "IEコンポーネントの初期化に失敗しました。(2)"},
        {"service switched off", QByteArray("a"), 932, true, "IEコンポーネントの初期化に失敗しました。(1)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // The optional holds a TMultiLanguageOff only for the ServiceOff row. It is destroyed at
        // the end of the iteration, so it affects only that row's call.
        std::optional<Platform::TMultiLanguageOff> off;
        if (row.ServiceOff)
            off.emplace();
        try {
            TStringUtils::ToIEConv(row.Bytes, row.From, 65001);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(row.Message));
        }
    }
}
