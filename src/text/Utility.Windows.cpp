/*
 * Provides, in portable code, Japanese width and kana conversion driven by LCMAP_* flags, byte
 * conversion between code pages through the multi-language service, and special-folder paths from
 * QStandardPaths. It also runs a process and waits for it while repainting, and names font styles.
 * The width helpers pair a table of full-width katakana, indexed by half-width code
 * U+FF61..U+FF9F, with JoinedKana, which folds a half-width letter and a voicing mark into one
 * voiced letter. Conversion to half width searches the same tables in reverse.
 */
#include "text/Utility.Windows.h"

#include "platform/CodePageConverter.h"
#include "platform/Exception.h"
#include "platform/MultiLanguage.h"
#include "text/Utility.Windows_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Full-width katakana and punctuation for U+FF61..U+FF9F, in code order.
constexpr char16_t KanaFullWidth[] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5,
    0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3,
    0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC,
    0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4,
    0x30E6, 0x30E8, 0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C,
};
// Every lookup indexes the table by letter - 0xFF61, which relies on exactly one entry per code in
// U+FF61..U+FF9F.
static_assert(std::size(KanaFullWidth) == 0xFF9F - 0xFF61 + 1);

constexpr char16_t HalfVoiced = 0xFF9E;     // ﾞ
constexpr char16_t HalfSemiVoiced = 0xFF9F; // ﾟ

// The full-width letter a half-width letter plus voicing mark joins into,
// 0 when there is none (ｶ..ﾄ and ﾊ..ﾎ take ﾞ, ﾊ..ﾎ take ﾟ, ｳ takes ﾞ).
char16_t JoinedKana(char16_t letter, char16_t mark)
{
    // Precondition: letter lies in U+FF61..U+FF9F. Example: ｶ U+FF76 is at index 21, which holds カ
    // U+30AB, and ﾞ gives U+30AC ガ. ﾊ U+FF8A maps to U+30CF, and ﾟ gives U+30D1 パ.
    const char16_t full = KanaFullWidth[letter - 0xFF61];
    const bool kaToTo = letter >= 0xFF76 && letter <= 0xFF84;
    const bool haToHo = letter >= 0xFF8A && letter <= 0xFF8E;
    if (mark == HalfVoiced && (kaToTo || haToHo))
        return char16_t(full + 1);
    if (mark == HalfSemiVoiced && haToHo)
        return char16_t(full + 2);
    if (mark == HalfVoiced && letter == 0xFF73)
        return 0x30F4; // ヴ
    return 0;
}

bool IsHalfWidthKana(char16_t c)
{
    return c >= 0xFF61 && c <= 0xFF9F;
}

// The ASCII character a full-width form stands for, 0 when none.
char16_t HalfWidthOf(char16_t c)
{
    switch (c) {
    case 0x3000:
        return u' ';
    case 0xFFE5:
        return u'\\';
    case 0x201D:
        return u'"';
    case 0x2019:
        return u'\'';
    case 0xFF02: // the generic forms of the three the Japanese locale moves
    case 0xFF07:
    case 0xFF3C:
        return 0;
    default:
        // The rest of the full-width ASCII block shifts down by 0xFF01 - 0x21. Example: U+FF21
        // gives 'A'.
        return (c >= 0xFF01 && c <= 0xFF5E) ? char16_t(c - 0xFF01 + 0x21) : 0;
    }
}

// Full-width katakana to half width; voiced letters become two characters.
void AppendHalfWidthKana(QString& out, char16_t c)
{
    // Unvoiced letters are searched first, so a letter that has its own half-width code gets one
    // unit.
    for (char16_t h = 0xFF61; h <= 0xFF9F; ++h) {
        if (KanaFullWidth[h - 0xFF61] == c) {
            out += QChar(h);
            return;
        }
    }
    // Stops before ﾞ and ﾟ, so the marks are never taken as letters. Example: ガ U+30AC is found as
    // ｶ plus ﾞ.
    for (char16_t h = 0xFF61; h <= 0xFF9D; ++h) {
        for (const char16_t mark : {HalfVoiced, HalfSemiVoiced}) {
            if (JoinedKana(h, mark) == c) {
                out += QChar(h);
                out += QChar(mark);
                return;
            }
        }
    }
    out += QChar(c);
}

QString ToHalfWidth(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        // ASCII forms are handled first, then the range U+3001..U+30FC. Characters in that range
        // with no half-width form, such as hiragana, come out unchanged through
        // AppendHalfWidthKana's last line.
        if (const char16_t ascii = HalfWidthOf(c))
            out += QChar(ascii);
        else if (c >= 0x3001 && c <= 0x30FC)
            AppendHalfWidthKana(out, c);
        else
            out += qc;
    }
    return out;
}

QString ToFullWidth(const QString& text)
{
    // Kana are joined first, so ｶﾞ becomes ガ rather than カ followed by a mark. ASCII is widened
    // afterwards, and the full-width kana are outside FullWidthOf's range.
    QString out = HalfWidthKanaToFullWidth(text);
    for (QChar& c : out)
        c = FullWidthOf(c);
    return out;
}

QString ToKana(const QString& text, char16_t from, char16_t to, int shift)
{
    QString out = text;
    for (QChar& c : out) {
        // Shifts code points within [from, to]. Example: ァ U+30A1 with -0x60 gives ぁ U+3041.
        if (c.unicode() >= from && c.unicode() <= to)
            c = QChar(char16_t(c.unicode() + shift));
    }
    return out;
}

} // namespace

QChar FullWidthOf(QChar c)
{
    switch (c.unicode()) {
    case u' ':
        return QChar(0x3000);
    case u'\\':
        return QChar(0xFFE5);
    case u'"':
        return QChar(0x201D);
    case u'\'':
        return QChar(0x2019);
    default:
        if (c.unicode() >= 0x21 && c.unicode() <= 0x7E)
            return QChar(char16_t(c.unicode() - 0x21 + 0xFF01));
        return c;
    }
}

QString HalfWidthKanaToFullWidth(const QString& text)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (!IsHalfWidthKana(c)) {
            out += text[i];
            continue;
        }
        // Looks ahead one unit; a letter and a mark that join consume both units.
        if (i + 1 < n) {
            if (const char16_t joined = JoinedKana(c, text[i + 1].unicode())) {
                out += QChar(joined);
                ++i;
                continue;
            }
        }
        // A mark with no letter to join, or a letter that cannot take the mark after it, maps
        // through the table on its own. A lone ﾞ, for example, becomes U+309B.
        out += QChar(KanaFullWidth[c - 0xFF61]);
    }
    return out;
}

namespace Utility::Windows {

QString TStringUtils::Convert(const QString& text, unsigned mapFlags)
{
    QString out = text;
    // Case, kana and width are applied in that order. Within each pair of flags, the first listed
    // wins when both are set.
    if (mapFlags & LCMAP_LOWERCASE) {
        for (QChar& c : out)
            c = c.toLower();
    } else if (mapFlags & LCMAP_UPPERCASE) {
        for (QChar& c : out)
            c = c.toUpper();
    }
    if (mapFlags & LCMAP_HIRAGANA)
        out = ToKana(out, 0x30A1, 0x30F6, -0x60);
    else if (mapFlags & LCMAP_KATAKANA)
        out = ToKana(out, 0x3041, 0x3096, 0x60);
    if (mapFlags & LCMAP_FULLWIDTH)
        out = ToFullWidth(out);
    else if (mapFlags & LCMAP_HALFWIDTH)
        out = ToHalfWidth(out);
    return out;
}

QByteArray TStringUtils::ToIEConv(const QByteArray& s, quint16 fromCodePage, quint16 toCodePage)
{
    // Equal code pages return the input before the service is checked, so this never raises.
    if (fromCodePage == toCodePage)
        return s;
    // The service knows EUC-JP as 51932 only.
    auto asked = [](quint16 cp) { return cp == 20932 ? quint16(51932) : cp; };
    if (!Platform::TMultiLanguage::IsAvailable())
        throw Exception(QStringLiteral("IEコンポーネントの初期化に失敗しました。(1)"));
    if (!Platform::TCodePageConverter::IsConvertible(asked(fromCodePage))
        || !Platform::TCodePageConverter::IsConvertible(asked(toCodePage)))
        throw Exception(QStringLiteral("IEコンポーネントの初期化に失敗しました。(2)"));
    QByteArrayView source(s);
    // A UTF-8 byte-order mark is dropped before the service sees the bytes.
    if (fromCodePage == 65001 && source.startsWith("\xEF\xBB\xBF"))
        source = source.sliced(3);
    const std::optional<QByteArray> converted =
        Platform::TMultiLanguage::ConvertINetString(asked(fromCodePage), asked(toCodePage), source);
    // A missing result and an empty result both raise.
    if (!converted || converted->isEmpty())
        throw Exception(QStringLiteral("IEコンポーネントによる変換に失敗しました。"));
    return *converted;
}

QString TShell::GetSpecialFolderLocation(int csidl)
{
    auto location = [](QStandardPaths::StandardLocation where) {
        return QStandardPaths::writableLocation(where);
    };
    // APPDATA and LOCAL_APPDATA share one path, and any unlisted csidl gives an empty string.
    switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
        return location(QStandardPaths::DesktopLocation);
    case CSIDL_PERSONAL:
        return location(QStandardPaths::DocumentsLocation);
    case CSIDL_STARTUP:
        return location(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
    case CSIDL_MYMUSIC:
        return location(QStandardPaths::MusicLocation);
    case CSIDL_MYVIDEO:
        return location(QStandardPaths::MoviesLocation);
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
        return location(QStandardPaths::GenericConfigLocation);
    case CSIDL_INTERNET_CACHE:
        return location(QStandardPaths::GenericCacheLocation);
    case CSIDL_MYPICTURES:
        return location(QStandardPaths::PicturesLocation);
    case CSIDL_PROFILE:
        return QDir::homePath();
    default:
        return QString();
    }
}

uint32_t TCreateProcess::ExecAndWait(const QString& commandLine)
{
    // splitCommand honours quoting; the first word is the program and the rest are its arguments.
    QStringList args = QProcess::splitCommand(commandLine);
    if (args.isEmpty())
        return 0xFFFFFFFF;
    QProcess process;
    const QString program = args.takeFirst();
    process.start(program, args);
    if (!process.waitForStarted())
        return 0xFFFFFFFF;
    // Polls every 100 ms until the process finishes or stops running. Meanwhile it processes
    // events other than user input, so the window keeps repainting while clicks and keys wait.
    while (!process.waitForFinished(100)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    return uint32_t(process.exitCode());
}

QString TFontUtility::GetStyleText(int fontStyle)
{
    switch (fontStyle) {
    case fsBold:
        return QStringLiteral("太字");
    case fsItalic:
        return QStringLiteral("斜体");
    case fsUnderline:
        return QStringLiteral("下線");
    case fsStrikeOut:
        return QStringLiteral("打ち消し線");
    default:
        // Any other value raises, including a combination of styles; GetStylesText passes one
        // style at a time.
        throw Exception(QStringLiteral("不明なフォントのスタイル特性です"));
    }
}

QString TFontUtility::GetStylesText(int fontStyles)
{
    QStringList names;
    // Names appear in the fixed order bold, italic, underline, strike-out, joined by commas
    // without spaces. A value with none of the four styles gives "".
    for (const int style : {fsBold, fsItalic, fsUnderline, fsStrikeOut}) {
        if (fontStyles & style)
            names.append(GetStyleText(style));
    }
    return names.join(u',');
}

} // namespace Utility::Windows
