#pragma once

// The lowest layer of text conversion: byte text in a code page to UTF-16 and
// back, UTF-8/UTF-32 done by hand, the per-code-page mapping fixes between the
// CP932 and the JIS X 0208 view of Japanese characters, and the one-to-one
// widening of bytes into UTF-16 units that carries raw bytes inside text.
// Nothing here raises; an unconvertible code page gives an empty result.

#include <QByteArray>
#include <QString>

#include <vector>

// Code points; by convention the last element is a terminating 0.
using UCS4String = std::vector<char32_t>;

// The system code pages and locale of a Japanese Windows system.
inline constexpr quint32 DefaultAnsiCodePage = 932;
inline constexpr quint32 DefaultOEMCodePage = 932;
inline constexpr quint32 DefaultLCID = 1041;

// --- conversions between a code page and text (cp 0 = DefaultAnsiCodePage) ---

// All bytes decoded, zero bytes included; invalid bytes become U+FFFD.
// Empty for empty input or a code page that cannot be converted (12000, 12001).
QString AnsiToUTF16(const QByteArray& s, quint32 codePage);
// Encodes up to the first U+0000 (nothing after it is written). Best fit
// allowed; characters without mapping become "?". 932 composes base + mark.
// hadUnmappable, when given, tells whether a character was written as "?".
QByteArray UTF16ToAnsi(const QString& w, quint32 codePage, bool* hadUnmappable = nullptr);
QString UTF8ToUTF16(const QByteArray& s);
QByteArray UTF16ToUTF8(const QString& w);
// 65001: s unchanged; otherwise through text.
QByteArray AnsiToUTF8(const QByteArray& s, quint32 codePage);
QByteArray UTF8ToAnsi(const QByteArray& s, quint32 codePage);
UCS4String AnsiToUTF32(const QByteArray& s, quint32 codePage);
QByteArray UTF32ToAnsi(const UCS4String& u, quint32 codePage);

// Through the multi-language service: true and the result on success; false
// and an empty result when it cannot convert or is not available.
bool ConvertString(quint32 fromCodePage, quint32 toCodePage, const QByteArray& s, QByteArray& r);
bool ConvertMultiByteToUnicode(quint32 codePage, const QByteArray& s, QString& w);
bool ConvertUnicodeToMultiByte(quint32 codePage, const QString& w, QByteArray& s);

// --- hand-made conversions ---

// Pairs surrogates; an unpaired surrogate is dropped. Appends 0; empty -> empty.
UCS4String UTF16ToUTF32(const QString& w);
// Empty or first element 0 -> empty; the last element (0) is not converted.
QString UTF32ToUTF16(const UCS4String& u);
// Every element but the last, in the up-to-six-byte scheme of RFC 2279.
QByteArray UTF32ToUTF8(const UCS4String& u);
// Lenient walk: stray continuation bytes skipped, a lead byte without enough
// bytes after it skipped, continuation bits not checked. Appends 0.
UCS4String UTF8ToUTF32(const QByteArray& s);
QString CodePointToUTF16(char32_t codePoint);      // U+0000 gives empty text
QByteArray CodePointToUTF8(char32_t codePoint);    // U+0000 gives one zero byte
void TrimNullTerm(QString& x);
void TrimNullTerm(UCS4String& x);
void TrimNullTerm(QByteArray& x);

// --- character mapping fixes (text to text, one pass each) ---
// The code-point fixes (and the outbound fixes that end with one) drop
// unpaired surrogates; unlike the Windows program they keep U+0000.

QString MecsMappingFix_CP932ToUnicode(const QString& s);
QString MecsMappingFix_JISX0208ToUnicode(const QString& s);
QString MecsMappingFix_UnicodeToCP932(const QString& s);
QString MecsMappingFix_UnicodeToJISX0208(const QString& s);
QString MecsMappingFix_JISX0213ToJISX0208(const QString& s);
QString MecsMappingFix_JISX0208ToJISX0213(const QString& s);

// --- byte and string casts ---

// The bytes and a final 0 (length + 1).
QByteArray MecsBytesOf(const QByteArray& s);
QByteArray MecsAnsiBytesOf(const QByteArray& s);
// UTF-16LE bytes and two final zero bytes (2n + 2).
QByteArray MecsBytesOf(const QString& s);
QByteArray MecsWideBytesOf(const QString& s);
// Inverses: read as a zero-terminated byte string / UTF-16LE text.
void MecsStringOf(const QByteArray& bytes, QByteArray& out);
void MecsStringOf(const QByteArray& bytes, QString& out);
QByteArray MecsAnsiStringOf(const QByteArray& bytes);
QString MecsWideStringOf(const QByteArray& bytes);

// Each byte b becomes the unit U+00bb (no decoding), and back (high byte dropped).
QString MecsStretchElement(const QByteArray& s);
QByteArray MecsShrinkElement(const QString& w);

// --- code pages ---

// A byte string carries no code-page tag here: always DefaultAnsiCodePage.
quint32 MecsGetCodePage(const QByteArray& s);
// Shift_JIS, Hangul, Johab, GB 2312, Big5 font character sets.
bool IsFarEastCharSet(int charset);
bool IsFarEastLCID(quint32 lcid);
