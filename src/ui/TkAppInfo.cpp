/*
 * Reads version strings from a version block. The constructor copies the block's translation and
 * its query-to-value pairs, and GetValue looks up a StringFileInfo query built from that
 * translation and a key index.
 */
#include "ui/TkAppInfo.h"

#include "platform/Exception.h"

#include <array>

namespace {

const std::array<const char*, 11> KeyNames = {
    "Comments",     "CompanyName",     "FileDescription",  "FileVersion",
    "InternalName", "LegalCopyright",  "LegalTradeMarks",  "OriginalFilename",
    "PrivateBuild", "ProductName",     "ProductVersion",
};

QString Hex4(quint32 value)
{
    // Keeps only the low 16 bits, as four upper-case hex digits: 0x4b0 gives "04B0".
    return QStringLiteral("%1").arg(value & 0xFFFFu, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

TkAppInfo::TkAppInfo()
    : TkAppInfo(ExecutableVersionInfo())
{
}

TkAppInfo::TkAppInfo(const TVersionInfoBlock* block)
{
    if (block == nullptr || block->Values.empty())
        throw Exception(QStringLiteral("バージョン情報を取得できません"));
    FTranslation = block->Translation;
    for (const auto& [query, value] : block->Values)
        FValues.insert(query, value);
}

QString TkAppInfo::KeyName(int keyIndex)
{
    if (keyIndex < 0 || keyIndex >= static_cast<int>(KeyNames.size()))
        return QString();
    return QString::fromLatin1(KeyNames[static_cast<size_t>(keyIndex)]);
}

QString TkAppInfo::GetValue(int keyIndex) const
{
    // The low half comes first, then the high half: translation 0x04B00411 with index 3 gives
    // \StringFileInfo\041104B0\FileVersion.
    const QString query = QStringLiteral("\\StringFileInfo\\") + Hex4(FTranslation)
        + Hex4(FTranslation >> 16) + QLatin1Char('\\') + KeyName(keyIndex);
    return FValues.value(query);
}
