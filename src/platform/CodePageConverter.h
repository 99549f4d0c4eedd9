#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <memory>

namespace Platform {

// A replacement Decode applies to each character as it writes it, so that no
// second pass over the text is needed.
enum class TDecodeFix {
    None,
    // JisX0208Fix: eight characters of JIS X 0208 read as Windows reads them.
    JisX0208,
};

// The character Windows reads where ICU reads c from JIS X 0208: U+00A2,
// U+00A3, U+00AC, U+2014, U+2016, U+203E, U+2212 and U+301C become U+FFE0,
// U+FFE1, U+FFE2, U+2015, U+2225, U+FFE3, U+FF0D and U+FF5E; any other unit
// is itself.
constexpr char16_t JisX0208Fix(char16_t c)
{
    // Every unit of decoded mail text comes here; ASCII, kana and kanji lie
    // outside the mapped range.
    if (c < 0x00A2 || c > 0x301C)
        return c;
    switch (c) {
    case 0x00A2: return 0xFFE0;  // CENT SIGN
    case 0x00A3: return 0xFFE1;  // POUND SIGN
    case 0x00AC: return 0xFFE2;  // NOT SIGN
    case 0x2014: return 0x2015;  // EM DASH -> HORIZONTAL BAR
    case 0x2016: return 0x2225;  // DOUBLE VERTICAL LINE -> PARALLEL TO
    case 0x203E: return 0xFFE3;  // OVERLINE
    case 0x2212: return 0xFF0D;  // MINUS SIGN
    case 0x301C: return 0xFF5E;  // WAVE DASH
    default: return c;
    }
}

// The code-page converter of the system, over ICU: byte text in a Windows
// code page to UTF-16 and back. One converter per code page and thread, opened
// on first use and kept; never opened per call.
//
// Behaviour shared by every code page:
// - decoding: bytes invalid in the code page become U+FFFD;
// - encoding: fallback ("best fit") mappings are allowed; a character without
//   any mapping becomes "?" (the UTF code pages write U+FFFD's bytes instead);
// - 0 is the system ANSI code page (932), 51932 is 20932, 10001 uses the 932 table;
// - 12000, 12001 and unknown numbers cannot be converted: empty results.
class TCodePageConverter {
public:
    // The cached converter of a code page, or nullptr when it cannot be
    // converted. Borrowed: valid for the life of the calling thread.
    static TCodePageConverter* For(quint16 codePage);

    // Whether For(codePage) gives a converter.
    static bool IsConvertible(quint16 codePage);

    // Converts a whole buffer (converter state reset before and flushed after).
    // hadInvalid, when given, tells whether any byte was invalid.
    // With fix, every character written passes through it (JisX0208Fix),
    // in the same pass.
    QString Decode(QByteArrayView bytes, bool* hadInvalid = nullptr,
                   TDecodeFix fix = TDecodeFix::None);
    // Decode's own readers alone, without ICU: true, with the text Decode
    // gives, when one of them reads all of bytes; false (text unspecified)
    // when Decode would need ICU, and always while the shortcuts are off.
    bool DecodeWithoutIcu(QByteArrayView bytes, TDecodeFix fix, QString& text);
    // Decode reads plain ASCII, well-formed UTF-8, plain ISO-2022-JP and
    // Shift_JIS and EUC-JP characters of one or two bytes without ICU, to
    // the text ICU gives. Tests switch that off to hold the
    // two against each other; nothing else should.
    static void SetShortcuts(bool on);

    // Converts a whole text, U+0000 included (stopping there is the caller's
    // rule). hadUnmappable, when given, tells whether a "?" (or U+FFFD) was written.
    // 932: a base character followed by combining marks with a precomposed
    // form is written as that form. 50220: half-width katakana are written
    // full width; 50221 writes them after ESC ( I, 50222 between SO and SI.
    QByteArray Encode(QStringView text, bool* hadUnmappable = nullptr);

    quint16 CodePage() const noexcept;

    TCodePageConverter(TCodePageConverter&&) noexcept;
    TCodePageConverter& operator=(TCodePageConverter&&) noexcept;
    TCodePageConverter(const TCodePageConverter&) = delete;
    TCodePageConverter& operator=(const TCodePageConverter&) = delete;
    ~TCodePageConverter();

    struct TState;

private:
    explicit TCodePageConverter(std::unique_ptr<TState> state);
    QString DecodeWithIcu(QByteArrayView bytes, bool* hadInvalid);
    bool DecodePlainIso2022Jp(QByteArrayView bytes, TDecodeFix fix, QString& text);
    bool DecodeDoubleByte(QByteArrayView bytes, TDecodeFix fix, QString& text);
    std::unique_ptr<TState> FState;
};

// The ICU converter name behind a code page ("" when it cannot be converted).
// For the charset tables of the multi-language service, which must stay in step.
const char* IcuNameOfCodePage(quint16 codePage);

// The code page whose converter ICU opens for a charset name or alias, through
// ICU's alias data (0 when ICU does not know the name or no code page of ours
// uses that converter).
quint16 CodePageOfIcuAlias(const char* name);

} // namespace Platform
