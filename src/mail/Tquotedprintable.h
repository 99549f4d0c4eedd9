#pragma once

#include <QByteArray>

// Quoted-printable of RFC 2045 section 6.7 to bytes, for bodies and for "Q"
// encoded words. "=" with a line break (blanks between allowed) or at the end
// is a soft break and vanishes; an escape of two hexadecimal digits (either
// case) gives its byte, except an encoded CR, which is dropped so that
// "=0D=0A" gives one LF; an "=" not followed by two digits is kept as written
// and the bytes after it are read as text; "_" is left alone.
// Never fails; empty text gives empty bytes.
// Attachment files want their bytes exactly, encoded CRs included: they pass
// TQpCarriageReturn::Keep.
enum class TQpCarriageReturn { Drop, Keep };
QByteArray DecodeQuotedPrintable(const QByteArray& text,
                                 TQpCarriageReturn cr = TQpCarriageReturn::Drop);
// The same over the size bytes at text, written over them (the decoded bytes
// are never more): returns how many there are now.
qsizetype DecodeQuotedPrintableInPlace(char* text, qsizetype size,
                                       TQpCarriageReturn cr = TQpCarriageReturn::Drop);
