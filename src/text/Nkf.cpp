/*
 * Wraps the external nkf program as a converter for text and bytes. TNkfDllAutoHandle resolves the
 * program path once at construction. Each named operation of TNkf passes a fixed option string to
 * ConvertToBytes or ConvertToString, and SplitOption vets those options. Run then starts one
 * process per call, feeds it the input and returns its standard output. The resolved path and the
 * time limit are the only state; both are set in the constructor and only read afterwards, so
 * calls do not depend on each other and Init only reports whether the program was found.
 */
#include "text/Nkf.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// Texts of the ENkfException raised for a missing program, a refused or unknown option, and a run
// that fails or times out.
const QString NotFoundError = QStringLiteral("NKF32.DLL not found.");
const QString OptionError = QStringLiteral("SetNkfOption error.");
const QString ConvertError = QStringLiteral("NkfConvertSafe error.");

// Windows code page numbers; IsEnabledCodePage and UnicodeOption accept exactly these six.
constexpr int CodePageSjis = 932;
constexpr int CodePageUtf16LE = 1200;
constexpr int CodePageUtf16BE = 1201;
constexpr int CodePageEuc = 20932;
constexpr int CodePageJis = 50220;
constexpr int CodePageUtf8 = 65001;

// The library this stands for converts in memory only: options of the
// program that read or write files or start other programs have no
// counterpart there and are refused, as are bare words (file names).
bool IsAllowedArgument(const QString& argument)
{
    // Refuses "-" alone and any word without a leading "-", such as a file name.
    if (argument.size() < 2 || argument[0] != u'-')
        return false;
    if (argument.startsWith(QLatin1String("--"))) {
        // The part before "=" is compared, so "--overwrite=x" is refused like "--overwrite".
        const QString name = argument.section(u'=', 0, 0);
        for (const char* refused : {"--overwrite", "--in-place", "--exec-in", "--exec-out"})
            if (name == QLatin1String(refused))
                return false;
        return true;
    }
    // -O writes the output into a file instead of standard output.
    return !argument.contains(u'O');
}

QStringList SplitOption(const QString& option)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Runs of whitespace separate arguments, and a blank option gives no arguments. One refused
    // argument fails the whole call before any process starts.
    const QStringList arguments = option.split(blanks, Qt::SkipEmptyParts);
    for (const QString& argument : arguments)
        if (!IsAllowedArgument(argument))
            throw ENkfException(OptionError);
    return arguments;
}

QString FromUtf8WithoutTrailingNul(const QByteArray& bytes)
{
    QString text = QString::fromUtf8(bytes);
    qsizetype end = text.size();
    // Only trailing U+0000 characters are dropped: "abc" followed by two NULs becomes "abc", while
    // a NUL inside the text stays.
    while (end > 0 && text[end - 1].unicode() == 0)
        --end;
    text.truncate(end);
    return text;
}

QString UnicodeOption(int codePage)
{
    // -w asks for UTF-8 output and the capital letter names the input encoding, so 932 gives
    // "-wS". A code page not listed gives plain "-w" and leaves the input encoding to the
    // program's detection.
    switch (codePage) {
    case CodePageSjis:
        return QStringLiteral("-wS");
    case CodePageUtf16LE:
        return QStringLiteral("-wW16L");
    case CodePageUtf16BE:
        return QStringLiteral("-wW16B");
    case CodePageEuc:
        return QStringLiteral("-wE");
    case CodePageJis:
        return QStringLiteral("-wJ");
    case CodePageUtf8:
        return QStringLiteral("-wW");
    default:
        return QStringLiteral("-w");
    }
}

} // namespace

bool IsEnabledCodePage(int codePage)
{
    switch (codePage) {
    case CodePageSjis:
    case CodePageUtf16LE:
    case CodePageUtf16BE:
    case CodePageEuc:
    case CodePageJis:
    case CodePageUtf8:
        return true;
    default:
        return false;
    }
}

QByteArray BytesToRawByteString(const QByteArray& bytes)
{
    return bytes;
}

INkf::~INkf() = default;

TNkfDllAutoHandle::TNkfDllAutoHandle(const QString& dllPath)
{
    // An empty path looks up "nkf" on the search path. The result is kept only if it is an
    // existing regular file that can be executed, and it is stored absolute so Run does not depend
    // on the current directory.
    const QString program = dllPath.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("nkf")) : dllPath;
    const QFileInfo info(program);
    if (!program.isEmpty() && info.isFile() && info.isExecutable())
        FHandle = info.absoluteFilePath();
}

// Run applies the time limit separately to starting and to finishing, so one call may wait up to
// twice this long.
TNkf::TNkf(const QString& dllPath, int timeLimitMs) : FNkfDllAutoHandle(dllPath), FTimeLimitMs(timeLimitMs) {}

std::shared_ptr<INkf> CreateNkf(const QString& dllPath)
{
    // The converter gets TNkf::DefaultTimeLimitMs.
    return std::make_shared<TNkf>(dllPath);
}

bool TNkf::GetEnabled() const
{
    return FNkfDllAutoHandle.GetEnabled();
}

int TNkf::Init()
{
    return GetEnabled() ? 0 : -1;
}

QByteArray TNkf::Run(const QStringList& arguments, const QByteArray& input) const
{
    QProcess process;
    process.setProgram(FNkfDllAutoHandle.Program());
    process.setArguments(arguments);
    // Separate channels keep diagnostics out of the converted output that is read at the end.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(FTimeLimitMs))
        throw ENkfException(ConvertError);
    // All input is written and then standard input is closed, so the program sees the end of it.
    // Without the close, the program would wait for more input until the time limit.
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(FTimeLimitMs)) {
        // A run that outlives the limit is killed and waited for before raising, so no process is
        // left behind.
        process.kill();
        process.waitForFinished(-1);
        throw ENkfException(ConvertError);
    }
    // Option complaints are checked before the exit status, so they report OptionError rather than
    // ConvertError.
    const QByteArray errors = process.readAllStandardError();
    if (errors.contains("unknown option") || errors.contains("unknown long option"))
        throw ENkfException(OptionError);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw ENkfException(ConvertError);
    return process.readAllStandardOutput();
}

QString TNkf::GetNkfVersion() const
{
    if (!GetEnabled())
        return QString();
    try {
        // "Network Kanji Filter Version 2.1.5 (2018-12-15)" on the first line.
        const QString banner = QString::fromUtf8(Run({QStringLiteral("--version")}, QByteArray()));
        static const QRegularExpression version(QStringLiteral("Version\\s+(\\S+)"));
        const QRegularExpressionMatch match = version.match(banner);
        return match.hasMatch() ? match.captured(1) : QString();
    } catch (const ENkfException&) {
        return QString();
    }
}

QByteArray TNkf::ConvertToBytes(const QByteArray& bytes, const QString& option) const
{
    // Checked before availability, so empty input returns empty even when the program is missing.
    if (bytes.isEmpty())
        return QByteArray();
    if (!GetEnabled())
        throw ENkfException(NotFoundError);
    return Run(SplitOption(option), bytes);
}

QByteArray TNkf::ConvertToRawByteString(const QByteArray& bytes, const QString& option) const
{
    return ConvertToBytes(bytes, option);
}

QString TNkf::ConvertToString(const QString& text, const QString& option) const
{
    return FromUtf8WithoutTrailingNul(ConvertToBytes(text.toUtf8(), option));
}

QString TNkf::ConvertToString(const QByteArray& bytes, const QString& option) const
{
    return FromUtf8WithoutTrailingNul(ConvertToBytes(bytes, option));
}

QString TNkf::ToHiragana(const QString& text) const
{
    // -W reads the UTF-8 that the string overload sends, -w writes UTF-8, and -x keeps half-width
    // katakana as they are.
    return ConvertToString(text, QStringLiteral("-wWx --hiragana"));
}

QString TNkf::ToKatakana(const QString& text) const
{
    return ConvertToString(text, QStringLiteral("-wWx --katakana"));
}

QString TNkf::ToHankakuKatakana(const QString& text) const
{
    return ConvertToString(text, QStringLiteral("-wW -Z4"));
}

QString TNkf::ToZenkakuKatakana(const QString& text) const
{
    return ConvertToString(text, QStringLiteral("-wW -X"));
}

QString TNkf::ToHankaku(const QString& text) const
{
    return ConvertToString(text, QStringLiteral("-wW -Z1"));
}

QByteArray TNkf::ToSjisBytes(const QByteArray& bytes) const
{
    return ConvertToBytes(bytes, QStringLiteral("-s"));
}

QByteArray TNkf::ToSjisString(const QByteArray& bytes) const
{
    return ToSjisBytes(bytes);
}

QByteArray TNkf::ToSjisString(const QString& text) const
{
    // The text is sent as UTF-8, so -W names the input encoding. The byte overloads above leave
    // the input encoding to detection.
    return ConvertToBytes(text.toUtf8(), QStringLiteral("-Ws"));
}

QByteArray TNkf::ToJisBytes(const QByteArray& bytes) const
{
    return ConvertToBytes(bytes, QStringLiteral("-j"));
}

QByteArray TNkf::ToJisString(const QByteArray& bytes) const
{
    return ToJisBytes(bytes);
}

QByteArray TNkf::ToJisString(const QString& text) const
{
    // --ms-ucs-map selects the Microsoft mapping between Unicode and the Japanese character sets.
    return ConvertToBytes(text.toUtf8(), QStringLiteral("-Wj --ms-ucs-map"));
}

QByteArray TNkf::ToEucBytes(const QByteArray& bytes) const
{
    return ConvertToBytes(bytes, QStringLiteral("-e"));
}

QByteArray TNkf::ToEucString(const QByteArray& bytes) const
{
    return ToEucBytes(bytes);
}

QByteArray TNkf::ToEucString(const QString& text) const
{
    return ConvertToBytes(text.toUtf8(), QStringLiteral("-We --ms-ucs-map"));
}

QByteArray TNkf::ToUTF8Bytes(const QByteArray& bytes) const
{
    return ConvertToBytes(bytes, QStringLiteral("-w"));
}

QByteArray TNkf::ToUTF8String(const QByteArray& bytes) const
{
    return ToUTF8Bytes(bytes);
}

QByteArray TNkf::ToUTF8String(const QString& text) const
{
    return ConvertToBytes(text.toUtf8(), QStringLiteral("-Ww --ms-ucs-map"));
}

QString TNkf::ToUnicodeString(const QByteArray& bytes) const
{
    return ConvertToString(bytes, QStringLiteral("-w"));
}

QString TNkf::ToUnicodeString(const QByteArray& bytes, int codePage) const
{
    return ConvertToString(bytes, UnicodeOption(codePage));
}

QByteArray TNkf::B64DecodeToBytes(const QString& text) const
{
    // -mB decodes base64 only; QPDecodeToBytes below uses -mQ for quoted-printable.
    return ConvertToBytes(text.toUtf8(), QStringLiteral("-mB"));
}

QByteArray TNkf::B64DecodeToRawByteString(const QString& text) const
{
    return B64DecodeToBytes(text);
}

QString TNkf::B64DecodeToString(const QString& text, int codePage) const
{
    const QByteArray bytes = B64DecodeToBytes(text);
    // Runs the program twice, to decode and then to convert the bytes; codePage 0 leaves the
    // encoding to detection.
    return codePage == 0 ? ToUnicodeString(bytes) : ToUnicodeString(bytes, codePage);
}

QByteArray TNkf::QPDecodeToBytes(const QString& text) const
{
    return ConvertToBytes(text.toUtf8(), QStringLiteral("-mQ"));
}

QByteArray TNkf::QPDecodeToRawByteString(const QString& text) const
{
    return QPDecodeToBytes(text);
}

QString TNkf::QPDecodeToString(const QString& text, int codePage) const
{
    const QByteArray bytes = QPDecodeToBytes(text);
    return codePage == 0 ? ToUnicodeString(bytes) : ToUnicodeString(bytes, codePage);
}

QByteArray TNkf::B64HeaderEncodeJisBytes(const QString& text) const
{
    return ConvertToBytes(text.toUtf8(), QStringLiteral("-MWj --ms-ucs-map"));
}

QString TNkf::B64HeaderEncodeJisString(const QString& text) const
{
    return ConvertToString(text, QStringLiteral("-MWj --ms-ucs-map"));
}

QByteArray TNkf::B64HeaderEncodeUtf8Bytes(const QString& text) const
{
    return ConvertToBytes(text.toUtf8(), QStringLiteral("-MWw"));
}

QString TNkf::B64HeaderEncodeUtf8String(const QString& text) const
{
    return ConvertToString(text, QStringLiteral("-MWw"));
}

QByteArray TNkf::B64HeaderEncodeBytes(const QString& text, int codePage) const
{
    // Only 50220 gives ISO-2022-JP words; every other code page, including unsupported ones, gives
    // UTF-8.
    return codePage == CodePageJis ? B64HeaderEncodeJisBytes(text) : B64HeaderEncodeUtf8Bytes(text);
}

QString TNkf::B64HeaderEncodeString(const QString& text, int codePage) const
{
    return codePage == CodePageJis ? B64HeaderEncodeJisString(text) : B64HeaderEncodeUtf8String(text);
}

QString TNkf::B64HeaderDecodeString(const QString& text) const
{
    return ConvertToString(text, QStringLiteral("-mWw --ms-ucs-map"));
}

QString TNkf::B64HeaderDecodeString(const QByteArray& bytes) const
{
    // Without -W, the encoding of the bytes is left to detection, unlike the text overload, which
    // sends UTF-8.
    return ConvertToString(bytes, QStringLiteral("-mw --ms-ucs-map"));
}
