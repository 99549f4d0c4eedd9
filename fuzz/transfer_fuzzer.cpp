// The transfer decoders: base64 (whole and in pieces), quoted-printable
// (bodies and "Q" text) and uuencode lines. Base64 must give the same bytes
// however the body is cut into pieces, and must give back what it encoded.

#include "FuzzSupport.h"

#include "mail/Tcharnkfconv.h"
#include "mail/Tquotedprintable.h"
#include "mail/Tuuencode.h"
#include "text/Base64.h"

#include <QBuffer>

// The first byte chooses how long the pieces fed to the stream decoder are.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = Fuzz::Bytes(data, size);
    const qsizetype piece = qsizetype(Fuzz::TakeByte(bytes)) + 1;
    const QList<QByteArray> lines = Fuzz::Lines(bytes);

    const QByteArray whole = TBase64::Decode(bytes);
    Fuzz::Check(whole.size() <= bytes.size() * 3 / 4 + 3, "base64 gives more bytes than it can hold");
    {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        TBase64Decoder decoder;
        for (qsizetype from = 0; from < bytes.size(); from += piece)
            decoder.Decode(out, bytes.mid(from, piece));
        decoder.Flush(out);
        Fuzz::Check(out.data() == whole, "base64 in pieces differs from base64 whole");
    }
    {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        TBase64::Decode(out, bytes);
        Fuzz::Check(out.data() == whole, "base64 into a stream differs");
    }
    Fuzz::Check(TCharNkfConv::DecodeBase64Text(bytes) == whole, "base64 text differs");
    {
        // Into a buffer that still holds other bytes, as a thread's buffer does.
        QByteArray decoded(int(piece), 'x');
        TBase64::DecodeInto(bytes, decoded);
        Fuzz::Check(decoded == whole, "base64 into a used buffer differs");
    }
    for (bool format : {false, true})
        Fuzz::Check(TBase64::Decode(TBase64::Encode(bytes, format)) == bytes,
                    "base64 does not give back what it encoded");
    {
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        Fuzz::Check(TBase64::Encode(in) == TBase64::Encode(bytes, false),
                    "base64 of a stream differs");
    }
    TBase64::IsKanji(bytes, int(piece));
    TBase64::IsKanji(bytes, int(bytes.size()));

    for (const TQpCarriageReturn cr : {TQpCarriageReturn::Drop, TQpCarriageReturn::Keep}) {
        const QByteArray decoded = DecodeQuotedPrintable(bytes, cr);
        QByteArray inPlace = bytes;
        inPlace.truncate(DecodeQuotedPrintableInPlace(inPlace.data(), inPlace.size(), cr));
        Fuzz::Check(inPlace == decoded, "quoted-printable in place differs");
    }
    TCharNkfConv::DecodeQuotedPrintableText(bytes);
    TCharNkfConv::DecodeQuotedPrintableLines(lines);

    QBuffer uu;
    uu.open(QIODevice::WriteOnly);
    for (const QByteArray& line : lines) {
        const qint64 before = uu.size();
        UUDecodeLine(uu, line);
        Fuzz::Check(uu.size() - before <= 63, "uuencode line gives more than 63 bytes");
    }
    return 0;
}
