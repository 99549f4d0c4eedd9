// Encoding detection and the code-page conversions in both directions, the
// hand-made UTF-8/UTF-32 walks, the mapping fixes and charset-name look-ups.

#include "FuzzSupport.h"

#include "mail/Tcharnkfconv.h"
#include "platform/CodePageConverter.h"
#include "text/EncodeDetect.h"
#include "text/MECSUtils.h"
#include "text/Utility.Common.h"

#include <QBuffer>

using namespace Utility::Common;

namespace {

// choice % 24 picks the page and choice / 24 picks the ignore set. Example: byte 30 gives 30 % 24
// = 6, i.e. 65000, and 30 / 24 = 1, i.e. BOM ignored. Quotients above 3 ignore nothing.
const quint16 CodePages[] = {932,   20932, 51932, 50220, 50221, 50222, 65000, 65001,
                             1200,  1201,  20127, 1252,  28591, 936,   949,   950,
                             12000, 0xFFFF, 0,    437,   10001, 1361,  50225, 52936};

} // namespace

// The first byte chooses the code page and the ignored detections.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = Fuzz::Bytes(data, size);
    const unsigned choice = Fuzz::TakeByte(bytes);
    const quint16 codePage = CodePages[choice % std::size(CodePages)];
    TIgnoreEncodes ignore;
    switch (choice / std::size(CodePages)) {
    case 1: ignore = {TIgnoreEncode::ieBOM}; break;
    case 2: ignore = {TIgnoreEncode::ieJIS, TIgnoreEncode::ieUTF8}; break;
    case 3: ignore = {TIgnoreEncode::ieSJIS, TIgnoreEncode::ieEUC, TIgnoreEncode::ieUTF7}; break;
    default: break;
    }

    const int detected = CheckEncoding(bytes, ignore);
    // Each detection result must lie between -1 and 9.
    Fuzz::Check(detected >= -1 && detected <= 9, "detection index out of range");
    // For empty input, high is -1, which every detector below must accept.
    const qsizetype high = bytes.size() - 1;
    qint64 score = 0;
    BOMCheck(bytes, high, ignore);
    IsJIS(bytes, high, ignore);
    IsSJIS(bytes, high, score, ignore);
    IsEUC(bytes, high, score, ignore);
    IsUTF8(bytes, high, score, ignore);
    IsUTF7(bytes, high, score, ignore);
    {
        QBuffer stream(&bytes);
        stream.open(QIODevice::ReadOnly);
        // choice * 7 varies the length handed to the stream form, from 0 upward.
        CheckEncoding(stream, qint64(choice) * 7, ignore);
        TStringUtils::CheckCharset(stream, DetectBufferSize);
    }
    // The same check over the byte array, so both the stream form and the array form run on the
    // same input.
    TStringUtils::CheckCharset(bytes, DetectBufferSize);

    // Decode's readers without ICU must read exactly as ICU reads.
    if (Platform::TCodePageConverter* converter = Platform::TCodePageConverter::For(codePage)) {
        for (const Platform::TDecodeFix fix : {Platform::TDecodeFix::None, Platform::TDecodeFix::JisX0208}) {
            bool invalid = false;
            const QString fast = converter->Decode(bytes, &invalid, fix);
            // Turns the shortcut readers off, so this second decode goes through ICU. The global
            // switch is restored before the check, so later calls in this run use the shortcuts
            // again.
            Platform::TCodePageConverter::SetShortcuts(false);
            bool icuInvalid = false;
            const QString icu = converter->Decode(bytes, &icuInvalid, fix);
            Platform::TCodePageConverter::SetShortcuts(true);
            // Both the text and the invalid flag must match for each fix.
            Fuzz::Check(fast == icu && invalid == icuInvalid, "a reader without ICU reads otherwise than ICU");
        }
    }

    const QString text = TStringUtils::ToUnicode(bytes, codePage);
    TStringUtils::UnicodeToAnsi(text, codePage);
    TStringUtils::MappingFixOut(TStringUtils::MappingFixIn(text, codePage), codePage);
    // Converts from the chosen page into 932, whichever page was picked.
    TStringUtils::AnsiToAnsi(bytes, codePage, 932);
    TCharNkfConv::ConvertToUnicode(bytes, codePage);
    TCharNkfConv::DetectAndConvertToUnicode(bytes);

    const QString wide = AnsiToUTF16(bytes, codePage);
    UTF16ToAnsi(wide, codePage);
    UTF32ToAnsi(AnsiToUTF32(bytes, codePage), codePage);
    UTF32ToUTF8(UTF8ToUTF32(bytes));
    UTF32ToUTF16(UTF16ToUTF32(MecsWideStringOf(bytes)));
    const QString stretched = MecsStretchElement(bytes);
    // Widening then narrowing must give back every byte exactly, for any input.
    Fuzz::Check(MecsShrinkElement(stretched) == bytes, "widened bytes do not narrow back");
    MecsMappingFix_CP932ToUnicode(wide);
    MecsMappingFix_JISX0208ToUnicode(wide);
    MecsMappingFix_UnicodeToCP932(wide);
    MecsMappingFix_UnicodeToJISX0208(wide);
    MecsMappingFix_JISX0213ToJISX0208(wide);
    MecsMappingFix_JISX0208ToJISX0213(wide);

    // Latin-1 maps every byte to one character, so the look-ups below see names up to 64
    // characters long made of arbitrary bytes.
    const QString name = QString::fromLatin1(bytes.left(64));
    TCodePage::GetInstance().GetCodePage(name);
    TCodePage::CharsetToCodePage(name);
    TCodePage::GetCodePageFromString(name);
    return 0;
}
