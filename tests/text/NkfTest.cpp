/*
 * Tests the nkf-based converter made by CreateNkf and TNkf, which runs an external program,
 * against the program's own conversion core in TStringUtils and against small fake programs.
 * Parameterized suites run one body per code page or per text operation, printed and named by the
 * case name so a failure shows which case broke. Suites that need the real program check
 * GetEnabled first. NkfFakeProgramTest writes shell scripts into a temporary directory to drive
 * failing exits, signals, hangs, argument passing and large input through TNkf.
 */
#include "text/Nkf.h"

#include "TestSupport.h"
#include "text/Utility.Common.h"

#include <QFile>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::string_view_literals;
using Utility::Common::TStringUtils;

namespace {

// Kanji, both kana, full-width letters and digits, punctuation and ASCII,
// without the few characters whose Unicode mapping differs between the
// Windows and the JIS tables (wave dash, minus sign, double vertical line).
const QString Sample = Text(u"日本語のメール、カタカナとひらがな。漢字ＡＢＣ１２３「引用」 abc 123\n二行目：〒");

// Each test gets a fresh converter made with an empty path; the code-page suite asserts it is
// enabled before using it.
std::shared_ptr<INkf> Converter()
{
    return CreateNkf(QString());
}

// The converter against the conversion core, both ways, in every code page
// it would take over. The core is what the program uses; the converter must
// agree with it wherever it could stand in.
struct CodePageCase {
    const char* name;
    int codePage;
    // Text to bytes through the converter.
    QByteArray (*encode)(const INkf& nkf, const QString& text);
};

// The UTF-16 rows have no named method: they turn the text into UTF-8 first and pass nkf options,
// -W naming the input as UTF-8 and -w16L0 or -w16B0 the output byte order.
const CodePageCase CodePageCases[] = {
    {"Sjis932", 932, [](const INkf& nkf, const QString& t) { return nkf.ToSjisString(t); }},
    {"Euc20932", 20932, [](const INkf& nkf, const QString& t) { return nkf.ToEucString(t); }},
    {"Jis50220", 50220, [](const INkf& nkf, const QString& t) { return nkf.ToJisString(t); }},
    {"Utf8_65001", 65001, [](const INkf& nkf, const QString& t) { return nkf.ToUTF8String(t); }},
    {"Utf16LE1200", 1200,
     [](const INkf& nkf, const QString& t) { return nkf.ConvertToBytes(t.toUtf8(), QStringLiteral("-W -w16L0")); }},
    {"Utf16BE1201", 1201,
     [](const INkf& nkf, const QString& t) { return nkf.ConvertToBytes(t.toUtf8(), QStringLiteral("-W -w16B0")); }},
};

// gtest finds this overload by argument lookup when printing a parameter, so failures name the
// case instead of dumping its bytes.
void PrintTo(const CodePageCase& c, std::ostream* os)
{
    *os << c.name;
}

class NkfCodePageTest : public ::testing::TestWithParam<CodePageCase> {
protected:
    // A fatal failure in SetUp skips the test body, so a missing program is reported once per case
    // instead of failing each comparison.
    void SetUp() override { ASSERT_TRUE(FNkf->GetEnabled()) << "the nkf program is missing (tools/packages.sh)"; }
    // Built in the constructor, so it exists before SetUp checks it.
    std::shared_ptr<INkf> FNkf = Converter();
};

TEST_P(NkfCodePageTest, ReadsWhatTheCoreWrites)
{
    const CodePageCase& c = GetParam();
    // Each code page tried must be one IsEnabledCodePage accepts.
    EXPECT_TRUE(IsEnabledCodePage(c.codePage));
    const QByteArray bytes = TStringUtils::UnicodeToAnsi(Sample, quint16(c.codePage));
    // An empty encoding would make the comparison meaningless, so the test stops here.
    ASSERT_FALSE(bytes.isEmpty());
    const QString text = FNkf->ToUnicodeString(bytes, c.codePage);
    EXPECT_EQ(text, Sample) << Units(text);
}

TEST_P(NkfCodePageTest, WritesWhatTheCoreReads)
{
    const CodePageCase& c = GetParam();
    // Bytes written by the converter are read back by the core; a difference shows the decoded
    // units and the bytes.
    const QByteArray bytes = c.encode(*FNkf, Sample);
    const QString text = TStringUtils::ToUnicode(bytes, quint16(c.codePage));
    EXPECT_EQ(text, Sample) << Units(text) << "\n" << Hex(bytes);
}

// The last argument names each instance by its case, e.g.
// EnabledCodePages/NkfCodePageTest.ReadsWhatTheCoreWrites/Sjis932.
INSTANTIATE_TEST_SUITE_P(EnabledCodePages, NkfCodePageTest, ::testing::ValuesIn(CodePageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Nkf, EnabledCodePages)
{
    // Code pages outside the six in CodePageCases, including 0 and values out of range, are
    // rejected.
    for (int cp : {50221, 50222, 51932, 0, 1252, 65000, 0xFFFF, -1})
        EXPECT_FALSE(IsEnabledCodePage(cp)) << cp;
    // BytesToRawByteString keeps every byte as it is, including NUL and 0xFF.
    EXPECT_EQ(BytesToRawByteString(Bytes("\x00\xff"sv)), Bytes("\x00\xff"sv));
}

TEST(Nkf, DetectsWithoutCodePage)
{
    const auto nkf = Converter();
    // With no code page, or one the converter does not handle, the input encoding is detected; the
    // EUC bytes of Sample must come out right through every output form.
    const QByteArray euc = TStringUtils::UnicodeToAnsi(Sample, 20932);
    EXPECT_EQ(nkf->ToUnicodeString(euc), Sample);
    EXPECT_EQ(nkf->ToUnicodeString(euc, 1252), Sample) << "a code page it does not know: detected";
    EXPECT_EQ(nkf->ToSjisBytes(euc), TStringUtils::UnicodeToAnsi(Sample, 932));
    EXPECT_EQ(nkf->ToUTF8Bytes(euc), Sample.toUtf8());
    EXPECT_EQ(TStringUtils::ToUnicode(nkf->ToJisBytes(euc), 50220), Sample);
    // Shift_JIS text written from EUC bytes and turned back into EUC must give the original bytes.
    EXPECT_EQ(nkf->ToEucBytes(nkf->ToSjisString(euc)), euc);
}

// One named call on the converter with its input and expected text; string views keep the embedded
// NUL units of the last row.
struct TextCase {
    const char* name;
    QString (*run)(const INkf& nkf, const QString& text);
    std::u16string_view input;
    std::u16string_view expected;
};

// Rows cover kana and width changes, MIME header and body decoding with detection (code page 0),
// and dropping trailing NULs.
const TextCase TextCases[] = {
    {"Hiragana", [](const INkf& n, const QString& t) { return n.ToHiragana(t); }, u"カタカナabc", u"かたかなabc"},
    {"Katakana", [](const INkf& n, const QString& t) { return n.ToKatakana(t); }, u"ひらがな", u"ヒラガナ"},
    {"Hankaku", [](const INkf& n, const QString& t) { return n.ToHankaku(t); }, u"ＡＢＣ１２３　", u"ABC123 "},
    {"ZenkakuKatakana", [](const INkf& n, const QString& t) { return n.ToZenkakuKatakana(t); }, u"ｶﾞｷﾞｸﾞ",
     u"ガギグ"},
    {"HeaderDecodeText", [](const INkf& n, const QString& t) { return n.B64HeaderDecodeString(t); },
     u"=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=", u"日本語"},
    {"HeaderDecodeBytes", [](const INkf& n, const QString& t) { return n.B64HeaderDecodeString(t.toLatin1()); },
     u"=?UTF-8?B?5pel5pys6Kqe?=", u"日本語"},
    {"Base64JapaneseDetected", [](const INkf& n, const QString& t) { return n.B64DecodeToString(t, 0); },
     u"GyRCRnxLXDhsGyhC", u"日本語"},
    {"Base64Detected", [](const INkf& n, const QString& t) { return n.B64DecodeToString(t, 0); }, u"QUJD", u"ABC"},
    {"QuotedPrintable", [](const INkf& n, const QString& t) { return n.QPDecodeToString(t, 0); }, u"a=3Db", u"a=b"},
    {"TrailingNulDropped", [](const INkf& n, const QString& t) { return n.ConvertToString(t, QStringLiteral("-w")); },
     u"abc\0\0"sv, u"abc"},
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

class NkfTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(NkfTextTest, Converts)
{
    const TextCase& c = GetParam();
    const QString out = c.run(*Converter(), Text(c.input));
    EXPECT_EQ(out, Text(c.expected)) << Units(out);
}

INSTANTIATE_TEST_SUITE_P(Options, NkfTextTest, ::testing::ValuesIn(TextCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Nkf, HeaderEncodingRoundTrip)
{
    const auto nkf = Converter();
    const QString subject = Text(u"会議の件について");
    // Both ISO-2022-JP (50220) and UTF-8 (65001) are tried; each must use its own charset label
    // and decode back to the subject.
    for (int cp : {50220, 65001}) {
        const QString encoded = nkf->B64HeaderEncodeString(subject, cp);
        EXPECT_TRUE(encoded.startsWith(cp == 50220 ? QStringLiteral("=?ISO-2022-JP?B?") : QStringLiteral("=?UTF-8?B?")))
            << encoded.toStdString();
        // The byte form must hold the same characters as the text form, as Latin-1.
        EXPECT_EQ(nkf->B64HeaderEncodeBytes(subject, cp), encoded.toLatin1());
        EXPECT_EQ(nkf->B64HeaderDecodeString(encoded), subject) << encoded.toStdString();
    }
}

TEST(Nkf, VersionAndInit)
{
    const auto nkf = Converter();
    // Init gives 0 when the program runs and -1 when it is missing, as MissingProgramIsUnavailable
    // checks.
    EXPECT_EQ(nkf->Init(), 0);
    const QString version = nkf->GetNkfVersion();
    // Only a dot is required, so the test does not depend on which version is installed.
    EXPECT_TRUE(version.contains(u'.')) << version.toStdString();
}

// Runs the call and requires an ENkfException with exactly this message; an exception of another
// type escapes and fails the test.
void ExpectNkfError(const std::function<void()>& run, const char* message)
{
    try {
        run();
        ADD_FAILURE() << "no exception, expected " << message;
    } catch (const ENkfException& e) {
        EXPECT_EQ(e.Message(), QLatin1String(message));
    }
}

TEST(Nkf, MissingProgramIsUnavailable)
{
    QTemporaryDir dir;
    // A path inside a fresh temporary directory that is never created.
    TNkf nkf(dir.filePath(QStringLiteral("no-nkf")));
    EXPECT_FALSE(nkf.GetEnabled());
    EXPECT_EQ(nkf.Init(), -1);
    EXPECT_EQ(nkf.GetNkfVersion(), QString());
    EXPECT_EQ(nkf.ToUnicodeString(QByteArray(), 932), QString()) << "empty input never runs it";
    ExpectNkfError([&] { nkf.ToUnicodeString(QByteArray("a"), 932); }, "NKF32.DLL not found.");
    // A folder or a plain file is no program either.
    EXPECT_FALSE(TNkf(dir.path()).GetEnabled());
    ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("plain")), "x"));
    EXPECT_FALSE(TNkf(dir.filePath(QStringLiteral("plain"))).GetEnabled());
}

// Options the in-memory library has no counterpart for (files, commands) and
// options the program does not know are refused.
TEST(Nkf, RefusedOptions)
{
    const auto nkf = Converter();
    // Options naming files, writing in place, running commands, and unknown option strings all
    // raise the same error before any conversion.
    for (const char* option : {"-w file.txt", "--overwrite", "--in-place=.bak", "--exec-in", "--exec-out=x", "-wO",
                               "--no-such-option", "-w -Q"})
        ExpectNkfError([&] { nkf->ConvertToBytes(QByteArray("abc"), QLatin1String(option)); }, "SetNkfOption error.");
    // Extra blanks around an option are ignored; with -w, ASCII input comes back unchanged.
    EXPECT_EQ(nkf->ConvertToBytes(QByteArray("abc"), QStringLiteral("  -w   ")), QByteArray("abc"));
}

// Each test writes its own script into a temporary directory that is removed with the fixture.
class NkfFakeProgramTest : public ::testing::Test {
protected:
    QString Program(const QByteArray& script)
    {
        const QString path = FDir.filePath(QStringLiteral("fake-nkf"));
        EXPECT_TRUE(WriteFile(path, "#!/bin/sh\n" + script));
        // Only the owner may read, write and run the script, which is enough for the converter to
        // start it as a program.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    QTemporaryDir FDir;
};

TEST_F(NkfFakeProgramTest, FailureRaises)
{
    // The script reads all input, prints output and exits with status 3: a non-zero exit must
    // raise even though output was written, and GetNkfVersion then gives an empty string.
    const TNkf nkf(Program("cat >/dev/null\necho partial\nexit 3\n"));
    ASSERT_TRUE(nkf.GetEnabled());
    ExpectNkfError([&] { nkf.ToSjisBytes(QByteArray("abc")); }, "NkfConvertSafe error.");
    EXPECT_EQ(nkf.GetNkfVersion(), QString());
}

TEST_F(NkfFakeProgramTest, KilledByItself)
{
    // The shell kills itself, so the process ends by a signal and not by an exit code; this must
    // raise as well.
    const TNkf nkf(Program("kill -9 $$\n"));
    ExpectNkfError([&] { nkf.ToSjisBytes(QByteArray("abc")); }, "NkfConvertSafe error.");
}

TEST_F(NkfFakeProgramTest, TimeLimitStopsAHang)
{
    // exec makes sleep replace the shell, so stopping the process ends it; with a limit of 300
    // passed, the call must raise and return well within 20 seconds instead of waiting a minute.
    const TNkf nkf(Program("exec sleep 60\n"), 300);
    QElapsedTimer timer;
    timer.start();
    ExpectNkfError([&] { nkf.ToUTF8Bytes(QByteArray("abc")); }, "NkfConvertSafe error.");
    EXPECT_LT(timer.elapsed(), 20'000);
}

// Arguments travel as a list: nothing in an option is read by a shell.
TEST_F(NkfFakeProgramTest, ArgumentsAreNotShellText)
{
    // Each argument is printed in brackets, so the output shows how the option text was split: at
    // blanks and tabs only, with semicolons, $( ) and backquotes passed through as plain text.
    const TNkf nkf(Program("for a in \"$@\"; do printf '[%s]' \"$a\"; done\n"));
    EXPECT_EQ(nkf.ConvertToBytes(QByteArray("x"), QStringLiteral("-w;touch\t-X -$(id) --a=`b`")),
              QByteArray("[-w;touch][-X][-$(id)][--a=`b`]"));
    // Had a shell run the text, touch could have created a file in the directory.
    EXPECT_FALSE(QFile::exists(FDir.filePath(QStringLiteral("X"))));
}

TEST_F(NkfFakeProgramTest, LargeInputPassesThrough)
{
    const TNkf nkf(Program("exec cat\n"));
    const QByteArray big = Repeat("0123456789abcdef", 1 << 18);  // 4 MiB, more than a pipe holds
    // cat writes while it reads, so the run finishes only if the converter keeps reading the
    // output while it still writes the input.
    EXPECT_EQ(nkf.ConvertToBytes(big, QStringLiteral("-w")), big);
}

} // namespace
