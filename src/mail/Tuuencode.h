#pragma once

#include <QByteArray>

class QIODevice;

// Decodes one line of the standard uuencode format (a count character, then
// groups of four characters for three bytes each) and appends exactly the
// counted bytes to output at its current position. Each call stands alone.
// A line shorter than its count says (encoders that cut trailing blanks) is
// read as if padded with blanks; an empty line or a count of 0 appends
// nothing. Raises Exception only when output refuses the bytes.
void UUDecodeLine(QIODevice& output, const QByteArray& line);
