#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace Platform {

// The multi-language service: charset names <-> Windows code pages as a
// Japanese Windows system answers them, and conversions between code pages.
// Our own table backed by ICU's alias data; it never names a code page that
// TCodePageConverter cannot convert, but UTF-32 (12000, 12001), which
// TStringUtils::ToUnicode reads itself. Every answer is std::nullopt ("no answer")
// while the service is switched off, which tests use to reach the fallbacks.
class TMultiLanguage {
public:
    // The internet encoding of a charset name ("euc-jp" -> 51932,
    // "iso-2022-jp" -> 50220, "csISO2022JP" -> 50221); case-insensitive.
    // nullopt for an unknown name and for one holding blanks, control or
    // non-ASCII characters (no trimming).
    static std::optional<quint16> GetCharsetInfo(QStringView charset);

    // The web charset name of a code page (51932 -> "euc-jp"; ask 51932 for
    // 20932). nullopt for a code page the service does not know.
    static std::optional<QString> GetCodePageInfo(quint16 codePage);

    // Bytes of one code page as bytes of another, through text. nullopt when
    // either code page cannot be converted. Empty input gives empty bytes.
    static std::optional<QByteArray> ConvertINetString(quint16 fromCodePage, quint16 toCodePage,
                                                       QByteArrayView source);
    static std::optional<QString> ConvertINetMultiByteToUnicode(quint16 codePage, QByteArrayView source);
    static std::optional<QByteArray> ConvertINetUnicodeToMultiByte(quint16 codePage, QStringView source);

    // Every charset name of the service's own table (lower case), and every
    // code page it names; for the checks that keep it in step with the converter.
    static QStringList KnownCharsetNames();
    static QList<quint16> KnownCodePages();

    // On by default. Off: every operation above gives no answer.
    static void SetAvailable(bool available);
    static bool IsAvailable();
};

// Switches the service off for one scope (tests of the fallback tables).
class TMultiLanguageOff {
public:
    TMultiLanguageOff() : FWas(TMultiLanguage::IsAvailable()) { TMultiLanguage::SetAvailable(false); }
    ~TMultiLanguageOff() { TMultiLanguage::SetAvailable(FWas); }
    TMultiLanguageOff(const TMultiLanguageOff&) = delete;
    TMultiLanguageOff& operator=(const TMultiLanguageOff&) = delete;

private:
    bool FWas;
};

} // namespace Platform
