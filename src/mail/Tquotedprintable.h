#pragma once

#include <QByteArray>

// Quoted-printable of RFC 2045 section 6.7 to bytes, for bodies and for "Q"
// encoded words. "=" with a line break is a soft break and vanishes; an
// escape of two hexadecimal digits (either case) gives its byte, except an
// encoded CR, which is dropped so that "=0D=0A" gives one LF; "=" with two
// bytes that are not both digits vanishes with them; "_" is left alone.
// Never fails; empty text gives empty bytes.
// Attachment files want their bytes exactly, encoded CRs included: they pass
// TQpCarriageReturn::Keep.
enum class TQpCarriageReturn { Drop, Keep };
QByteArray DecodeQuotedPrintable(const QByteArray& text,
                                 TQpCarriageReturn cr = TQpCarriageReturn::Drop);
