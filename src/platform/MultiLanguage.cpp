/*
 * Answers charset-name and code-page questions from two fixed tables and converts bytes and text
 * between code pages. GetCharsetInfo lowers an ASCII name into a stack buffer, looks it up in a
 * hash map built once from CharsetNames, and then tries CodePageOfIcuAlias; GetCodePageInfo scans
 * WebCharsets row by row. The three conversion methods get a TCodePageConverter for each code page
 * and give nullopt when one is missing. Every lookup and conversion first reads the shared atomic
 * Available flag and gives nullopt while it is false; KnownCharsetNames and KnownCodePages do not
 * read it.
 */
#include "platform/MultiLanguage.h"

#include "platform/CodePageConverter.h"

#include <atomic>
#include <string_view>
#include <unordered_map>

namespace Platform {

namespace {

// Shared by every thread without a lock; true from the start, so the service answers until
// SetAvailable(false) is called.
std::atomic<bool> Available{true};

// One row of CharsetNames; GetCharsetInfo lowers the query before the lookup, so a row with an
// upper-case letter in Name could never be found.
struct TCharsetName {
    std::string_view Name;  // lower case
    quint16 CodePage;
};

// Charset names as the service of a Japanese Windows system resolves them to
// their internet encoding. Names not listed here are resolved through ICU's
// alias data onto the converter table.
constexpr TCharsetName CharsetNames[] = {
    {"shift_jis", 932}, {"shift-jis", 932}, {"x-sjis", 932}, {"sjis", 932},
    {"ms_kanji", 932}, {"csshiftjis", 932}, {"cswindows31j", 932}, {"windows-31j", 932},
    {"x-ms-cp932", 932}, {"cp932", 932},
    {"euc-jp", 51932}, {"x-euc-jp", 51932}, {"x-euc", 51932}, {"cseucpkdfmtjapanese", 51932},
    {"extended_unix_code_packed_format_for_japanese", 51932},
    {"iso-2022-jp", 50220}, {"csiso2022jp", 50221}, {"_iso-2022-jp", 50221},
    {"_iso-2022-jp$sio", 50222},
    {"x-mac-japanese", 10001},
    {"utf-8", 65001}, {"unicode-1-1-utf-8", 65001}, {"unicode-2-0-utf-8", 65001},
    {"x-unicode20utf8", 65001},
    {"utf-7", 65000}, {"unicode-1-1-utf-7", 65000}, {"unicode-2-0-utf-7", 65000},
    {"x-unicode20utf7", 65000}, {"csunicode11utf7", 65000},
    // RFC 2781 section 4.3: UTF-16 without a byte-order mark is big-endian,
    // and so are UCS-2 and UTF-32 (ISO 10646 writes them so); a mark, where
    // there is one, decides when the text is read (TStringUtils::ToUnicode).
    // Bodies, encoded words and RFC 2231 names all read a label through this
    // one table. "unicode" is Windows' own name for little-endian UTF-16.
    {"utf-16", 1201}, {"utf-16le", 1200}, {"unicode", 1200}, {"ucs-2", 1201},
    {"iso-10646-ucs-2", 1201}, {"csunicode", 1201},
    {"utf-16be", 1201}, {"unicodefffe", 1201},
    {"utf-32", 12001}, {"utf-32le", 12000}, {"utf-32be", 12001}, {"ucs-4", 12001},
    {"iso-10646-ucs-4", 12001}, {"csucs4", 12001},
    {"us-ascii", 20127}, {"ascii", 20127}, {"us", 20127}, {"iso-ir-6", 20127},
    {"ansi_x3.4-1968", 20127}, {"ansi_x3.4-1986", 20127}, {"iso646-us", 20127},
    {"iso_646.irv:1991", 20127}, {"cp367", 20127}, {"ibm367", 20127}, {"csascii", 20127},
    {"iso-8859-1", 28591}, {"iso_8859-1", 28591}, {"latin1", 28591}, {"l1", 28591},
    {"cp819", 28591}, {"ibm819", 28591}, {"csisolatin1", 28591},
    {"iso-8859-2", 28592}, {"iso-8859-3", 28593}, {"iso-8859-4", 28594},
    {"iso-8859-5", 28595}, {"iso-8859-6", 28596}, {"iso-8859-7", 28597},
    {"iso-8859-8", 28598}, {"iso-8859-8-i", 38598}, {"logical", 38598},
    {"iso-8859-9", 28599}, {"iso-8859-13", 28603}, {"iso-8859-15", 28605},
    {"windows-1250", 1250}, {"windows-1251", 1251}, {"windows-1252", 1252},
    {"windows-1253", 1253}, {"windows-1254", 1254}, {"windows-1255", 1255},
    {"windows-1256", 1256}, {"windows-1257", 1257}, {"windows-1258", 1258},
    {"x-cp1250", 1250}, {"x-cp1251", 1251},
    {"windows-874", 874}, {"tis-620", 874}, {"iso-8859-11", 874},
    {"gb2312", 936}, {"gbk", 936}, {"cp936", 936}, {"x-gbk", 936}, {"csgb2312", 936},
    {"gb_2312-80", 936}, {"chinese", 936},
    {"euc-cn", 51936}, {"x-euc-cn", 51936}, {"x-cp20936", 20936},
    {"gb18030", 54936}, {"hz-gb-2312", 52936},
    {"big5", 950}, {"cn-big5", 950}, {"csbig5", 950}, {"x-x-big5", 950},
    {"ks_c_5601-1987", 949}, {"ks_c_5601", 949}, {"ks_c_5601-1989", 949}, {"ksc_5601", 949},
    {"ksc5601", 949}, {"korean", 949}, {"csksc56011987", 949}, {"iso-ir-149", 949},
    {"euc-kr", 51949}, {"cseuckr", 51949},
    {"iso-2022-kr", 50225}, {"csiso2022kr", 50225},
    {"koi8-r", 20866}, {"cskoi8r", 20866}, {"koi", 20866}, {"koi8", 20866},
    {"koi8-u", 21866}, {"koi8-ru", 21866},
    {"ibm437", 437}, {"cp437", 437}, {"ibm850", 850}, {"ibm852", 852},
    {"ibm866", 866}, {"cp866", 866},
    {"macintosh", 10000},
};

// Web charset names of code pages, as the service answers them.
constexpr std::pair<quint16, std::string_view> WebCharsets[] = {
    {932, "shift_jis"}, {51932, "euc-jp"}, {20932, "euc-jp"},
    {50220, "iso-2022-jp"}, {50221, "csISO2022JP"}, {50222, "iso-2022-jp"},
    {10001, "x-mac-japanese"}, {65001, "utf-8"}, {65000, "utf-7"},
    {1200, "utf-16"}, {1201, "unicodeFFFE"}, {12000, "utf-32"}, {12001, "utf-32BE"},
    {20127, "us-ascii"},
    {28591, "iso-8859-1"}, {28592, "iso-8859-2"}, {28593, "iso-8859-3"}, {28594, "iso-8859-4"},
    {28595, "iso-8859-5"}, {28596, "iso-8859-6"}, {28597, "iso-8859-7"}, {28598, "iso-8859-8"},
    {38598, "iso-8859-8-i"}, {28599, "iso-8859-9"}, {28603, "iso-8859-13"},
    {28605, "iso-8859-15"},
    {1250, "windows-1250"}, {1251, "windows-1251"}, {1252, "Windows-1252"},
    {1253, "windows-1253"}, {1254, "windows-1254"}, {1255, "windows-1255"},
    {1256, "windows-1256"}, {1257, "windows-1257"}, {1258, "windows-1258"},
    {874, "windows-874"}, {936, "gb2312"}, {20936, "x-cp20936"}, {51936, "euc-cn"},
    {54936, "GB18030"}, {52936, "hz-gb-2312"}, {950, "big5"}, {949, "ks_c_5601-1987"},
    {51949, "euc-kr"}, {50225, "iso-2022-kr"}, {20866, "koi8-r"}, {21866, "koi8-u"},
    {437, "IBM437"}, {737, "ibm737"}, {775, "ibm775"}, {850, "ibm850"}, {852, "ibm852"},
    {855, "IBM855"}, {857, "ibm857"}, {862, "DOS-862"}, {866, "cp866"}, {869, "ibm869"},
    {10000, "macintosh"},
};

// Longest name we look up without allocating; longer names are not charsets.
constexpr qsizetype MaxCharsetName = 80;

} // namespace

// Works on a lower-cased ASCII copy of the name: "CSISO2022JP" becomes "csiso2022jp", which the
// table maps to 50221. A name absent from the table is passed to CodePageOfIcuAlias as a C string.
std::optional<quint16> TMultiLanguage::GetCharsetInfo(QStringView charset)
{
    // Built on the first call only; C++ runs this initializer once even when threads call at the
    // same time. When a name is listed twice, emplace keeps the first row.
    static const auto byName = [] {
        std::unordered_map<std::string_view, quint16> m;
        for (const TCharsetName& n : CharsetNames)
            m.emplace(n.Name, n.CodePage);
        return m;
    }();
    // The length test comes before any write to key: 80 characters fit, while 81 or more give
    // nullopt, as does an empty name.
    if (!IsAvailable() || charset.isEmpty() || charset.size() > MaxCharsetName)
        return std::nullopt;
    // Room for 80 characters and the terminating NUL that CodePageOfIcuAlias reads.
    char key[MaxCharsetName + 1];
    for (qsizetype i = 0; i < charset.size(); ++i) {
        const char16_t c = charset[i].unicode();
        // Space, controls, DEL and anything beyond ASCII reject the whole name; " utf-8" is not
        // trimmed and gives nullopt.
        if (c <= 0x20 || c > 0x7E)
            return std::nullopt;
        // Every character left is in 0x21..0x7E, so it fits one char; only A-Z are lowered.
        key[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : char(c);
    }
    key[charset.size()] = '\0';
    const auto it = byName.find(std::string_view(key, size_t(charset.size())));
    if (it != byName.end())
        return it->second;
    // A result of 0 is taken as no match, so this method never answers 0.
    if (const quint16 cp = CodePageOfIcuAlias(key))
        return cp;
    return std::nullopt;
}

// Linear scan, first matching row wins; the name keeps the table's own case, so 1252 gives
// "Windows-1252", and 51932 and 20932 both give "euc-jp".
std::optional<QString> TMultiLanguage::GetCodePageInfo(quint16 codePage)
{
    if (!IsAvailable())
        return std::nullopt;
    for (const auto& [cp, name] : WebCharsets) {
        if (cp == codePage)
            return QString::fromLatin1(name.data(), qsizetype(name.size()));
    }
    return std::nullopt;
}

// Both converters are looked up before any byte is read, so an unknown code page on either side
// gives nullopt with nothing converted. The bytes are decoded whole into a QString, and that text
// is encoded for toCodePage.
std::optional<QByteArray> TMultiLanguage::ConvertINetString(quint16 fromCodePage, quint16 toCodePage,
                                                            QByteArrayView source)
{
    if (!IsAvailable())
        return std::nullopt;
    TCodePageConverter* from = TCodePageConverter::For(fromCodePage);
    TCodePageConverter* to = TCodePageConverter::For(toCodePage);
    if (!from || !to)
        return std::nullopt;
    return to->Encode(from->Decode(source));
}

// The decoding half of ConvertINetString; nullopt when no converter exists for codePage.
std::optional<QString> TMultiLanguage::ConvertINetMultiByteToUnicode(quint16 codePage, QByteArrayView source)
{
    if (!IsAvailable())
        return std::nullopt;
    TCodePageConverter* cnv = TCodePageConverter::For(codePage);
    if (!cnv)
        return std::nullopt;
    return cnv->Decode(source);
}

// The encoding half: the text is written in codePage by its converter; nullopt when there is none.
std::optional<QByteArray> TMultiLanguage::ConvertINetUnicodeToMultiByte(quint16 codePage, QStringView source)
{
    if (!IsAvailable())
        return std::nullopt;
    TCodePageConverter* cnv = TCodePageConverter::For(codePage);
    if (!cnv)
        return std::nullopt;
    return cnv->Encode(source);
}

// Rows in table order, several names of one code page included; unlike the lookups, this answers
// even while the service is switched off.
QStringList TMultiLanguage::KnownCharsetNames()
{
    QStringList names;
    for (const TCharsetName& n : CharsetNames)
        names.append(QString::fromLatin1(n.Name.data(), qsizetype(n.Name.size())));
    return names;
}

// One entry per WebCharsets row in table order; not gated by Available either.
QList<quint16> TMultiLanguage::KnownCodePages()
{
    QList<quint16> codePages;
    for (const auto& entry : WebCharsets)
        codePages.append(entry.first);
    return codePages;
}

void TMultiLanguage::SetAvailable(bool available)
{
    Available.store(available);
}

bool TMultiLanguage::IsAvailable()
{
    return Available.load();
}

} // namespace Platform
