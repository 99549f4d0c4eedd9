/*
 * Keeps the EML export settings and moves them to and from the EXPORT section of the project ini.
 * It also defines the shared project-file checks that refuse line breaks and blank-ended paths.
 * Clear sets a new project's values. SaveEmlConf checks every text before it writes any key, and
 * LoadEmlConf overwrites each field from the file without clearing first.
 */
#include "project/TExportEmlConf.h"

#include "platform/Exception.h"
#include "platform/TMemIniFile.h"
#include "project/ProjectFile_p.h"

namespace {

const QString KeyEmlNameType = QStringLiteral("EmlNameType");
const QString KeyEmlFormat = QStringLiteral("EmlFormat");
const QString KeyEmlDigit = QStringLiteral("EmlDigit");
const QString KeyEmlSaveDir = QStringLiteral("EmlSaveDir");
const QString KeyEmlMakeDir = QStringLiteral("EmlMakeDir");
const QString KeyEmlTimeStamp = QStringLiteral("EmlTimeStamp");
const QString KeyEmlUseParamRegexp = QStringLiteral("EmlUseParamRegexp");
const QString KeyEmlSkipSameMail = QStringLiteral("EmlSkipSameMail");
const QString KeyEmlAttachedFileDir = QStringLiteral("EmlAttachedFileDir");
const QString DefaultEmlFormat = QStringLiteral("<n>.eml");

} // namespace

void ProjectFile::CheckSingleLine(const QString& key, const QString& value)
{
    if (value.contains(u'\r') || value.contains(u'\n'))
        throw Exception(QStringLiteral("改行を含む設定はプロジェクトファイルに保存できません。\r\n") + key);
}

bool ProjectFile::HasBlankEnds(const QString& s)
{
    // Empty text has no ends and passes. " out" or "out\t" fail, since both space and tab are at
    // most U+0020.
    return !s.isEmpty() && (s.front().unicode() <= 0x20 || s.back().unicode() <= 0x20);
}

void ProjectFile::RefusePath(const QString& path)
{
    throw Exception(QStringLiteral("改行や前後の空白を含むパスはプロジェクトファイルに保存できません。\r\n") + path);
}

void ProjectFile::CheckPath(const QString& key, const QString& path)
{
    // The line check runs first, so a path holding a line break is reported by its key, not by the
    // path.
    CheckSingleLine(key, path);
    if (HasBlankEnds(path))
        RefusePath(path);
}

TExportEmlConf::TExportEmlConf()
{
    Clear();
}

TExportEmlConf::~TExportEmlConf() = default;

void TExportEmlConf::Assign(const TExportEmlConf& other)
{
    if (&other != this)
        TExportEmlConf::operator=(other);
}

void TExportEmlConf::Clear()
{
    FEmlNameType = NameSequence;
    FEmlFormat = DefaultEmlFormat;
    // A new project numbers with one digit, while a file that lacks the key loads 0.
    FEmlDigit = 1;
    FEmlSaveDir.clear();
    FEmlMakeDir = false;
    FEmlTimeStamp = false;
    FEmlUseParamRegexp = false;
    FEmlSkipSameMail = false;
    FEmlAttachedFileDir.clear();
}

void TExportEmlConf::SetEmlNameType(int value)
{
    // Values outside the range are ignored. A file holding 7 keeps whatever name type the object
    // held before, because LoadEmlConf does not call Clear.
    if (value >= NameSequence && value <= NameParameter)
        FEmlNameType = value;
}

void TExportEmlConf::CheckEmlTexts() const
{
    // The pattern is only kept to one line; blank ends are refused only for the two paths.
    ProjectFile::CheckSingleLine(KeyEmlFormat, FEmlFormat);
    ProjectFile::CheckPath(KeyEmlSaveDir, FEmlSaveDir);
    ProjectFile::CheckPath(KeyEmlAttachedFileDir, FEmlAttachedFileDir);
}

void TExportEmlConf::SaveEmlConf(TMemIniFile& ini) const
{
    using namespace ProjectFile;
    // Checking first means that a refused text leaves the ini untouched by this call.
    CheckEmlTexts();

    ini.WriteInteger(SectionExport, KeyEmlNameType, FEmlNameType);
    ini.WriteString(SectionExport, KeyEmlFormat, FEmlFormat);
    ini.WriteInteger(SectionExport, KeyEmlDigit, FEmlDigit);
    ini.WriteString(SectionExport, KeyEmlSaveDir, FEmlSaveDir);
    ini.WriteBool(SectionExport, KeyEmlMakeDir, FEmlMakeDir);
    ini.WriteBool(SectionExport, KeyEmlTimeStamp, FEmlTimeStamp);
    ini.WriteBool(SectionExport, KeyEmlUseParamRegexp, FEmlUseParamRegexp);
    ini.WriteBool(SectionExport, KeyEmlSkipSameMail, FEmlSkipSameMail);
    ini.WriteString(SectionExport, KeyEmlAttachedFileDir, FEmlAttachedFileDir);
}

void TExportEmlConf::LoadEmlConf(const TMemIniFile& ini)
{
    using namespace ProjectFile;
    // A missing key reads as empty, 0 or false, not as a new project's
    // default; the name pattern excepted, without which no mail would get a
    // file name (a project written by hand or by an older tool).
    SetEmlNameType(ini.ReadInteger(SectionExport, KeyEmlNameType, 0));
    FEmlFormat = ini.ReadString(SectionExport, KeyEmlFormat, DefaultEmlFormat);
    FEmlDigit = ini.ReadInteger(SectionExport, KeyEmlDigit, 0);
    FEmlSaveDir = ini.ReadString(SectionExport, KeyEmlSaveDir, QString());
    FEmlMakeDir = ini.ReadBool(SectionExport, KeyEmlMakeDir, false);
    FEmlTimeStamp = ini.ReadBool(SectionExport, KeyEmlTimeStamp, false);
    FEmlUseParamRegexp = ini.ReadBool(SectionExport, KeyEmlUseParamRegexp, false);
    FEmlSkipSameMail = ini.ReadBool(SectionExport, KeyEmlSkipSameMail, false);
    FEmlAttachedFileDir = ini.ReadString(SectionExport, KeyEmlAttachedFileDir, QString());
}
