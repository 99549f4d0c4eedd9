#pragma once

#include <QString>

// The file-name pattern language of the EML and text exports and of the
// sample names the export frames show: "<n>" stands for a number, "<s>" for
// a text (subject or matched text). Tokens match exactly and case-sensitively;
// everything else in a pattern, "/" and the extension included, is copied.

inline const QString NumberToken = QStringLiteral("<n>");
inline const QString TextToken = QStringLiteral("<s>");
// Inserted before the extension of a base pattern to number a collision.
inline const QString CollisionSuffix = QStringLiteral("(<n>)");
// The text used when the subject or the matched text is empty.
inline const QString NoNameText = QStringLiteral("(noname)");
// Base patterns of the two one-file-per-mail exporters.
inline const QString EmlBasePattern = QStringLiteral("<s>.eml");
inline const QString TextBasePattern = QStringLiteral("<s>.txt");

// Most zeros "<n>" is padded to. The digit count comes from a project file
// unchecked; a Linux file name holds at most 255 bytes, so more zeros could
// never name a file, and 2,000,000,000 of them would exhaust memory.
inline constexpr int MaxNameDigits = 255;
// Most bytes Linux allows in one path component.
inline constexpr qsizetype MaxNameBytes = 255;

// number in decimal, zero-padded on the left to at least digits digits (after
// a "-" for a negative number). digits below 0 act as 0, above MaxNameDigits
// as MaxNameDigits.
QString FormatNameNumber(int number, int digits);

// The pattern with every "<n>" replaced by FormatNameNumber(number, digits),
// then every "<s>" replaced by text, so a "<n>" inside text stays as it is.
QString ExpandNamePattern(const QString& pattern, int number, int digits, const QString& text);

// As ExpandNamePattern, but text is first cut at a code-point boundary so
// that no path component of the result that holds it exceeds MaxNameBytes
// (every occurrence counted). Components without "<s>" are not shortened.
QString ExpandFittingNamePattern(const QString& pattern, int number, int digits, const QString& text);

// basePattern with "(<n>)" inserted before the extension of its last path
// component (from that component's last "."), or appended when it has none:
// "<s>.eml" gives "<s>(<n>).eml".
QString InsertCollisionNumber(const QString& basePattern);

// pattern itself when it holds "<n>", else InsertCollisionNumber(basePattern).
QString MakeCollisionPattern(const QString& pattern, const QString& basePattern);
