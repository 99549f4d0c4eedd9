#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

class QIODevice;

// Base64 of RFC 2045 between byte strings and streams. Decoding is tolerant:
// every byte outside the alphabet (line breaks, blanks, stray characters,
// bytes from 0x80 up) is skipped, and "=" does not end decoding, so two
// encodings written one after the other decode one after the other.
class TBase64 {
public:
    TBase64() = delete;

    // Decoded bytes of AString. A final packet of 1 to 3 characters gives the
    // whole bytes its characters hold. Never fails.
    static QByteArray Decode(const QByteArray& AString);
    // The text narrowed to bytes in the system ANSI code page, then decoded.
    // Pitfall: a bare string literal matches both overloads; say which.
    static QByteArray Decode(const QString& AString);
    // Decodes AString as one whole piece and writes the bytes to Stream at its
    // current position. Raises Exception when Stream refuses the bytes.
    // Pitfall: a body handed over line by line needs TBase64Decoder instead.
    static void Decode(QIODevice& Stream, const QByteArray& AString);
    // AString decoded into Out, resized to the bytes: Out's room is used
    // again, so a buffer kept from body to body costs no allocation once it
    // is large enough.
    static void DecodeInto(QByteArrayView AString, QByteArray& Out);

    // Format true: lines of 76 characters, each followed by CRLF (an output
    // whose length is a multiple of 76 ends in CRLF); false: one line.
    static QByteArray Encode(const QByteArray& AString, bool Format);
    // The whole content of Stream, from its beginning, on one line. Leaves the
    // stream at its end.
    static QByteArray Encode(QIODevice& Stream);

    // True when the byte at the 1-based Index of the Shift_JIS bytes SJISString
    // is the lead or trail byte of a double-byte character (code page 932
    // rules, scanned from the start). False for an Index outside the bytes.
    static bool IsKanji(const QByteArray& SJISString, int Index);
};

// Stream decoder for a base64 body that arrives in pieces (one line per call):
// the 0 to 3 characters that do not fill a packet wait for the next piece, so
// lines of any length decode as if the body had come in one call.
class TBase64Decoder {
public:
    // Writes the bytes of every complete packet of Piece (with the characters
    // held from before) to Stream at its current position. Raises Exception
    // when Stream refuses the bytes.
    void Decode(QIODevice& Stream, const QByteArray& Piece);
    // Writes the whole bytes of a held short packet, as if padded with "=",
    // and starts afresh. Call once after the last piece.
    void Flush(QIODevice& Stream);

private:
    unsigned char FHeld[4] = {};
    int FHeldCount = 0;
};
