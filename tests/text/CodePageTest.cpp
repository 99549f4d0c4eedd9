/*
 * Table-driven gtest checks of TCodePage, which maps charset names and Content-Type text to
 * numeric code pages, maps code pages back to charset names, and returns byte-order marks. Each
 * test walks a local table of rows, labels failures with SCOPED_TRACE and uses EXPECT_EQ, so every
 * row runs even after one fails. Rows marked TService::Off construct a TMultiLanguageOff object
 * that lives only for that row's call. The tables pin cases where the lookup paths disagree, such
 * as csISO2022JP giving 50220 from GetCodePage but 50221 from CharsetToCodePage.
 */
#include "text/Utility.Common.h"

#include "platform/Exception.h"
#include "platform/MultiLanguage.h"

#include <gtest/gtest.h>

#include <optional>

using Platform::TMultiLanguageOff;
using Utility::Common::CodePageUnknown;
using Utility::Common::TCodePage;

namespace {

// Selects, per row, whether a TMultiLanguageOff object is alive while the lookup runs.
enum class TService { On, Off };

// One lookup case: Name labels the trace, CharsetName is the input, and Expected is compared with
// the result, using CodePageUnknown for names that must not resolve.
struct TNameRow {
    const char* Name;
    QString CharsetName;
    TService Service;
    TCodePage::Code Expected;
};

// Charset names as mail headers write them, with the traps of the alias table.
const TNameRow GetCodePageRows[] = {
    {"Shift_JIS as written", QStringLiteral("Shift_JIS"), TService::Off, 932},
    {"x-sjis", QStringLiteral("x-sjis"), TService::Off, 932},
    {"windows-31j lower case", QStringLiteral("windows-31j"), TService::Off, 932},
    {"sjis", QStringLiteral("sjis"), TService::Off, 932},
    {"euc-jp is 20932 from the alias table", QStringLiteral("euc-jp"), TService::On, 20932},
    {"x-euc-jp", QStringLiteral("x-euc-jp"), TService::On, 20932},
    {"csISO2022JP is 50220 from the alias table", QStringLiteral("csISO2022JP"), TService::On, 50220},
    {"ISO-2022-JP", QStringLiteral("iso-2022-jp"), TService::Off, 50220},
    {"JIS", QStringLiteral("jis"), TService::Off, 50220},
    {"_iso-2022-jp", QStringLiteral("_iso-2022-jp"), TService::Off, 50221},
    {"utf-8", QStringLiteral("UTF-8"), TService::Off, 65001},
    {"utf-7", QStringLiteral("utf-7"), TService::Off, 65000},
    {"us-ascii", QStringLiteral("us-ascii"), TService::Off, 20127},
    {"pdc in capitals", QStringLiteral("PDC"), TService::Off, 50220},
    {"EUC-JP with a blank, service off", QStringLiteral("EUC-JP "), TService::Off, CodePageUnknown},
    {"x-mac-japanese from the fixed list", QStringLiteral("X-Mac-Japanese"), TService::Off, 10001},
    {"euc-jp is never asked of the service", QStringLiteral("EUC-JP"), TService::Off, 20932},
    {"unknown name", QStringLiteral("x-unknown-charset"), TService::On, CodePageUnknown},
    {"unknown name, service off", QStringLiteral("x-unknown-charset"), TService::Off, CodePageUnknown},
    {"empty name", QString(), TService::On, CodePageUnknown},
    {"iso-8859-1 from the service", QStringLiteral("ISO-8859-1"), TService::On, 28591},
    {"iso-8859-1 without the service", QStringLiteral("ISO-8859-1"), TService::Off, CodePageUnknown},
    {"windows-1252", QStringLiteral("windows-1252"), TService::On, 1252},
    {"gb2312", QStringLiteral("gb2312"), TService::On, 936},
    {"gbk", QStringLiteral("GBK"), TService::On, 936},
    {"big5", QStringLiteral("big5"), TService::On, 950},
    {"euc-kr", QStringLiteral("euc-kr"), TService::On, 51949},
    {"ks_c_5601-1987", QStringLiteral("ks_c_5601-1987"), TService::On, 949},
    {"koi8-r", QStringLiteral("koi8-r"), TService::On, 20866},
    {"latin1 through ICU's aliases", QStringLiteral("latin1"), TService::On, 28591},
    {"cp1251 through ICU's aliases", QStringLiteral("cp1251"), TService::On, 1251},
    {"iso-2022-jp-2 is not plain ISO-2022-JP", QStringLiteral("iso-2022-jp-2"), TService::On, CodePageUnknown},
    {"utf-32 without a mark is big-endian", QStringLiteral("utf-32"), TService::On, 12001},
    {"utf-16 without a mark is big-endian", QStringLiteral("UTF-16"), TService::On, 1201},
    {"non-ASCII name", QStringLiteral("シフトJIS"), TService::On, CodePageUnknown},
};

// GetCodePage is called on the shared instance, not statically. Its rows show results that the
// static CharsetToCodePage does not give: "euc-jp" is 20932 here but 51932 there, and "sjis"
// resolves here with the service off but is unknown there.
TEST(CodePage, GetCodePage)
{
    // Both calls return the same object, as OneInstance checks, so taking a reference here costs
    // nothing per row.
    const TCodePage& codePage = TCodePage::GetInstance();
    for (const TNameRow& row : GetCodePageRows) {
        SCOPED_TRACE(row.Name);
        // The optional is declared inside the loop, so an Off row's guard is destroyed at the end
        // of that iteration and cannot carry over into the next row.
        std::optional<TMultiLanguageOff> off;
        if (row.Service == TService::Off)
            off.emplace();
        EXPECT_EQ(codePage.GetCodePage(row.CharsetName), row.Expected);
    }
}

// Checks the static CharsetToCodePage with and without the guard. Its rows give the internet code
// pages: 50221 for csISO2022JP and 51932 for euc-jp.
TEST(CodePage, CharsetToCodePage)
{
    const TNameRow rows[] = {
        {"csISO2022JP without the service", QStringLiteral("csISO2022JP"), TService::Off, 50221},
        {"csISO2022JP with the service", QStringLiteral("csISO2022JP"), TService::On, 50221},
        {"euc-jp from the service is its internet encoding", QStringLiteral("euc-jp"), TService::On, 51932},
        {"euc-jp from the fixed list", QStringLiteral("EUC-JP"), TService::Off, 51932},
        {"iso-2022-jp from the service", QStringLiteral("iso-2022-jp"), TService::On, 50220},
        {"shift_jis from the service", QStringLiteral("shift_jis"), TService::On, 932},
        {"pdc", QStringLiteral("pdc"), TService::On, 50220},
        {"sjis is not in the fixed list", QStringLiteral("sjis"), TService::Off, CodePageUnknown},
    };
    for (const TNameRow& row : rows) {
        SCOPED_TRACE(row.Name);
        std::optional<TMultiLanguageOff> off;
        if (row.Service == TService::Off)
            off.emplace();
        EXPECT_EQ(TCodePage::CharsetToCodePage(row.CharsetName), row.Expected);
    }
}

// GetCodePageFromString scans free text for known fragments and ignores their boundaries.
// "multipart/status-report" gives 20127 because it contains "us", and "_iso-2022-jp" gives 50220
// because ISO-2022-JP is found before the underscore form. No row creates a guard, and koi8-r
// stays unknown, so only names found by this scan resolve here.
TEST(CodePage, GetCodePageFromString)
{
    // Same row layout as TNameRow, without the service column, because this lookup never changes
    // with the guard.
    const struct {
        const char* Name;
        QString Text;
        TCodePage::Code Expected;
    } rows[] = {
        {"x-euc-jp-2 finds X-EUC", QStringLiteral("text/plain; charset=x-euc-jp-2"), 20932},
        {"CODE inside UNICODE", QStringLiteral("text/plain; charset=unicode-2-0-utf-16"), 20127},
        {"JIS inside x-sjis-2", QStringLiteral("text/plain; charset=x-sjis-2"), 50220},
        {"US inside a word", QStringLiteral("multipart/status-report"), 20127},
        {"shift_jis-x", QStringLiteral("charset=\"shift_jis-x\""), 50220},
        {"utf-8 with junk", QStringLiteral("text/html; charset=utf-8x"), 65001},
        {"_iso-2022-jp finds ISO-2022-JP first", QStringLiteral("charset=_iso-2022-jp"), 50220},
        {"nothing known", QStringLiteral("text/html; charset=koi8-r"), CodePageUnknown},
        {"empty", QString(), CodePageUnknown},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(TCodePage::GetCodePageFromString(row.Text), row.Expected);
    }
}

// Reverse mapping from a code page to a charset name. 0 gives "shift_jis" whether or not the
// service is on, 1252 resolves only with it, and unresolved pages give an empty QString rather
// than throwing.
TEST(CodePage, CodePageToCharset)
{
    const struct {
        const char* Name;
        TCodePage::Code CodePage;
        TService Service;
        QString Expected;
    } rows[] = {
        {"50221 without the service", 50221, TService::Off, QStringLiteral("csISO2022JP")},
        {"0 without the service", 0, TService::Off, QStringLiteral("shift_jis")},
        {"0 with the service", 0, TService::On, QStringLiteral("shift_jis")},
        {"1252 without the service", 1252, TService::Off, QString()},
        {"1252 with the service", 1252, TService::On, QStringLiteral("Windows-1252")},
        {"932 with the service", 932, TService::On, QStringLiteral("shift_jis")},
        {"65001 with the service", 65001, TService::On, QStringLiteral("utf-8")},
        {"65001 without the service", 65001, TService::Off, QStringLiteral("utf-8")},
        {"20932 with the service", 20932, TService::On, QStringLiteral("euc-jp")},
        {"51932 without the service", 51932, TService::Off, QStringLiteral("euc-jp")},
        {"50222 without the service", 50222, TService::Off, QStringLiteral("iso-2022-jp")},
        {"10001 without the service", 10001, TService::Off, QStringLiteral("x-mac-japanese")},
        {"20127 without the service", 20127, TService::Off, QStringLiteral("us-ascii")},
        {"65000 without the service", 65000, TService::Off, QStringLiteral("utf-7")},
        {"1200 without the service", 1200, TService::Off, QString()},
        {"unknown code page", 4711, TService::On, QString()},
    };
    // Each row gets its own guard, as in GetCodePage, so the rows are independent of their order.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        std::optional<TMultiLanguageOff> off;
        if (row.Service == TService::Off)
            off.emplace();
        EXPECT_EQ(TCodePage::CodePageToCharset(row.CodePage), row.Expected);
    }
}

// GetPreamble returns the byte-order mark written before encoded text: three bytes for UTF-8, two
// bytes in either order for UTF-16, and an empty array for the ANSI and Japanese pages.
TEST(CodePage, GetPreamble)
{
    const struct {
        const char* Name;
        TCodePage::Code CodePage;
        QByteArray Expected;
    } rows[] = {
        {"UTF-8", 65001, QByteArray("\xEF\xBB\xBF")},
        {"UTF-16LE", 1200, QByteArray("\xFF\xFE")},
        {"UTF-16BE", 1201, QByteArray("\xFE\xFF")},
        {"system ANSI", 0, QByteArray()},
        {"Shift_JIS", 932, QByteArray()},
        {"ISO-2022-JP", 50220, QByteArray()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(TCodePage::GetPreamble(row.CodePage), row.Expected);
    }
    // A code page the other rows treat as unknown throws Exception here, instead of returning an
    // empty preamble.
    EXPECT_THROW(TCodePage::GetPreamble(4711), Exception);
}

TEST(CodePage, OneInstance)
{
    // Comparing addresses checks that GetInstance returns one shared object rather than a copy.
    EXPECT_EQ(&TCodePage::GetInstance(), &TCodePage::GetInstance());
}

} // namespace
