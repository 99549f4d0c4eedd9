#pragma once

// Character-aware string functions of the MECS family: they count characters
// instead of storage elements (double-byte characters, UTF-8 sequences,
// surrogate pairs, combining character sequences), with the HTML entities of
// the HTML export and the Unicode width and combining classes.
//
// Indexes are 1-based; 0 means none. Every walk stops at the first zero
// element (the functions also serve zero-terminated data). For byte strings a
// code page 0 means the system ANSI code page (932); a code page without lead
// bytes is single-byte. Functions with a C suffix (and the CCS names) count
// combining character sequences where the others count characters.

#include <QByteArray>
#include <QString>

#include <bitset>
#include <cstdint>

enum TElementType { etSingle, etLead, etTrail };
enum TEastAsianWidth { eawNeutral, eawFullwidth, eawHalfwidth, eawWide, eawNarrow, eawAmbiguous };
enum TCombiningType { ctBase, ctCombining };
enum TNORM_FORM { NormalizationC = 1, NormalizationD = 2, NormalizationKC = 5, NormalizationKD = 6 };

// A run of elements, 1-based and inclusive.
struct TIndexCount {
    int32_t StartIndex = 0;
    int32_t EndIndex = 0;
    int32_t Count = 0;
};

// The lead bytes of a double-byte code page (a set of byte values).
using TLeadBytes = std::bitset<256>;

// The system locale is Japanese, a far-east locale: ambiguous characters are
// wide unless a caller says otherwise.
constexpr bool MecsAmbiguousIsWideDefault = true;

// --- HTML entities -----------------------------------------------------------

// '"' -> "&quot;", '&' -> "&amp;", '<' -> "&lt;", '>' -> "&gt;", code points
// above U+FFFF -> "&#xHEX;" (capital digits); unpaired surrogates dropped; the
// apostrophe is kept.
QString MecsHTMLEncode(const QString& s);
// The reverse: the four named references (any case) and numeric references
// "&#N;", "&#xH;", "&#$H;"; anything else, an invalid number included, is
// copied as written.
QString MecsHTMLDecode(const QString& s);

// --- Code pages ----------------------------------------------------------------

// The lead bytes of cp (0: 932): empty for 65001 and for a code page without
// double-byte characters or unknown here.
TLeadBytes MecsGetLeadBytes(unsigned cp);
// Whether byte b is a lead byte of cp (65001: 0xC0 and above; byte 0: never).
bool MecsIsLeadElement(uint8_t b, unsigned cp);
// Whether b alone is a trail element (only 65001, bytes 0x80-0xBF).
bool MecsIsTrailElement(uint8_t b, unsigned cp);
// Whether b alone is part of a multi-element character (lead or trail).
bool MecsIsMECElement(uint8_t b, unsigned cp);
// For one UTF-16 unit: high surrogate, low surrogate, any surrogate.
bool MecsIsLeadElement(QChar c);
bool MecsIsTrailElement(QChar c);
bool MecsIsMECElement(QChar c);

// --- Counting and indexing -------------------------------------------------------

int MecsLength(const QByteArray& s, unsigned cp);
int MecsLength(const QString& s);
int MecsLengthC(const QString& s);

// Element index where the n-th character starts; 0 when s has fewer. For a
// single-byte code page: n, not checked against the length.
int MecsCharToElementIndex(const QByteArray& s, int n, unsigned cp);
int MecsCharToElementIndex(const QString& s, int n);
int MecsCCSToElementIndex(const QString& s, int n);

// The elements of count characters starting with the n-th, in out; returns
// out.Count. StartIndex 0 tells that n lies beyond s.
int MecsCharToElementIndexCount(const QByteArray& s, int n, int count, TIndexCount& out, unsigned cp);
int MecsCharToElementIndexCount(const QString& s, int n, int count, TIndexCount& out);
int MecsCCSToElementIndexCount(const QString& s, int n, int count, TIndexCount& out);

// Elements taken by the first count characters; the whole length when fewer.
int MecsCharToElementLen(const QByteArray& s, int count, unsigned cp);
int MecsCharToElementLen(const QString& s, int count);
int MecsCCSToElementLen(const QString& s, int count);

// Number of the character that element i belongs to; 0 when i is beyond s.
// For a single-byte code page: i, not checked.
int MecsElementToCharIndex(const QByteArray& s, int i, unsigned cp);
int MecsElementToCharIndex(const QString& s, int i);
int MecsElementToCCSIndex(const QString& s, int i);
// The same, or the character count of s when i is beyond it.
int MecsElementToCharLen(const QByteArray& s, int i, unsigned cp);
int MecsElementToCharLen(const QString& s, int i);
int MecsElementToCCSLen(const QString& s, int i);

// Element index where the character after the one holding element i starts.
int MecsNextCharIndex(const QByteArray& s, int i, unsigned cp);
int MecsNextCharIndex(const QString& s, int i);
int MecsNextCCSIndex(const QString& s, int i);

// Elements of the character starting at element i: byte strings 1 or 2
// (65001: the length the lead byte announces, up to 6), 1 out of range;
// text: 2 at a high surrogate, else 1; C: elements of the combining sequence
// starting at element i.
int MecsCharLength(const QByteArray& s, int i, unsigned cp);
int MecsCharLength(const QString& s, int i);
int MecsCCSLength(const QString& s, int i);

// etLead for a lead byte or high surrogate, etTrail for the byte after a lead
// byte (decided by the run of lead-set bytes before it) or a low surrogate,
// etSingle otherwise and out of range.
TElementType MecsElementType(const QByteArray& s, int i, unsigned cp);
TElementType MecsElementType(const QString& s, int i);

// --- String operations with character positions and counts ------------------

QByteArray MecsCopy(const QByteArray& s, int n, int count, unsigned cp);
QByteArray MecsMidStr(const QByteArray& s, int n, int count, unsigned cp);
QByteArray MecsLeftStr(const QByteArray& s, int count, unsigned cp);
QByteArray MecsRightStr(const QByteArray& s, int count, unsigned cp);
void MecsDelete(QByteArray& s, int n, int count, unsigned cp);
void MecsInsert(const QByteArray& sub, QByteArray& s, int n, unsigned cp);
QByteArray MecsReverseString(const QByteArray& s, unsigned cp);

QString MecsCopy(const QString& s, int n, int count);
QString MecsMidStr(const QString& s, int n, int count);
QString MecsLeftStr(const QString& s, int count);
QString MecsRightStr(const QString& s, int count);
void MecsDelete(QString& s, int n, int count);
void MecsInsert(const QString& sub, QString& s, int n);
QString MecsReverseString(const QString& s);

QString MecsCopyC(const QString& s, int n, int count);
QString MecsMidStrC(const QString& s, int n, int count);
QString MecsLeftStrC(const QString& s, int count);
QString MecsRightStrC(const QString& s, int count);
void MecsDeleteC(QString& s, int n, int count);
void MecsInsertC(const QString& sub, QString& s, int n);
QString MecsReverseStringC(const QString& s);

// Element position of the first occurrence of sub at or after offset; 0 when
// none or when offset is not within s. In a double-byte code page an
// occurrence that begins on a trail byte is skipped.
int MecsAnsiPos(const QByteArray& sub, const QByteArray& s, unsigned cp);
int MecsAnsiPosEx(const QByteArray& sub, const QByteArray& s, int offset, unsigned cp);
int MecsAnsiPos(const QString& sub, const QString& s);
int MecsAnsiPosEx(const QString& sub, const QString& s, int offset);

// --- Zero-terminated data (p never null) -------------------------------------------

// Pointer to the first occurrence of sub in p (not starting on a trail
// byte), nullptr when none.
const char* MecsAnsiStrPos(const char* p, const char* sub, unsigned cp);
const char16_t* MecsAnsiStrPos(const char16_t* p, const char16_t* sub);
int MecsStrLen(const char* p, unsigned cp);
int MecsStrLen(const char16_t* p);
int MecsStrLenC(const char16_t* p);
// Elements of the first character (sequence) of p.
int MecsStrCharLength(const char* p, unsigned cp);
int MecsStrCharLength(const char16_t* p);
int MecsStrCCSLength(const char16_t* p);
// Pointer to the second character (sequence); p itself at the terminator.
const char* MecsStrNextChar(const char* p, unsigned cp);
const char16_t* MecsStrNextChar(const char16_t* p);
const char16_t* MecsStrNextCCS(const char16_t* p);
// Element type of element i (0-based).
TElementType MecsStrElementType(const char* p, int i, unsigned cp);
TElementType MecsStrElementType(const char16_t* p, int i);

// --- Unicode classes and widths ----------------------------------------------------

// East Asian Width of Unicode 5.1; outside the BMP only U+20000-U+2FFFD and
// U+30000-U+3FFFD (Wide) and U+E0100-U+E01EF (Ambiguous) are classified.
TEastAsianWidth MecsEastAsianWidth(char32_t cp);
// ctCombining for the marks (Mn, Mc, Me) of Unicode 5.1.
TCombiningType MecsCombiningType(char32_t cp);
// Fullwidth and Wide: true; Ambiguous: ambiguousIsWide; otherwise false.
bool MecsIsFullWidth(char32_t cp, bool ambiguousIsWide = MecsAmbiguousIsWideDefault);
// The same for the character at element i (false out of range); for byte
// strings other than 65001: whether that character takes more than one byte.
bool MecsIsFullWidth(const QString& s, int i, bool ambiguousIsWide = MecsAmbiguousIsWideDefault);
bool MecsIsFullWidth(const QByteArray& s, int i, unsigned cp, bool ambiguousIsWide = MecsAmbiguousIsWideDefault);
// Sum over the characters of 2 for full width and 1 otherwise.
int MecsStringWidth(const QString& s, bool ambiguousIsWide = MecsAmbiguousIsWideDefault);

// --- Normalization and mapping ------------------------------------------------------

// r = s in the normalization form; false for an unknown form.
bool MecsNormalize(const QString& s, QString& r, TNORM_FORM form);
bool MecsIsNormalized(const QString& s, TNORM_FORM form);
// The locale mapping of Utility::Windows::TStringUtils::Convert (LCMAP_...
// flags); locale is ignored: the mapping is the Japanese one.
QString MecsStrConv(const QString& s, unsigned mapFlags, unsigned locale = 0);
// The same on bytes of code page cp (0: 932): decoded, mapped, encoded again.
QByteArray MecsStrConv(const QByteArray& s, unsigned mapFlags, unsigned cp);
