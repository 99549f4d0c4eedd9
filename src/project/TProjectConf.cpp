/*
 * Holds a project's settings (the target list, the search words and date range, the export options
 * of each output format and the auto-run flag) and moves them to and from an INI file through
 * TMemIniFile. The constructor calls ClearProject, so a fresh object already equals a new project
 * whose end date is the date part of what the today function returns. SaveProject checks the
 * target count and every text through CheckTexts before it writes a single key, so a value that
 * LoadProject would refuse is never saved. LoadProject reads each key with a default for a missing
 * one and narrows the index-like values through their setters. OpenProjectIni checks a file before
 * a TMemIniFile is made from it.
 */
#include "project/TProjectConf.h"

#include "platform/Exception.h"
#include "platform/TMemIniFile.h"
#include "project/ProjectFile_p.h"

#include <QFileInfo>

using namespace ProjectFile;

namespace {

// Targets are stored as SIZE plus TYPE_n and PATH_n for n counted from 0; for example, two targets
// give SIZE=2, TYPE_0, PATH_0, TYPE_1 and PATH_1.
const QString KeySize = QStringLiteral("SIZE");
const QString KeyTypePrefix = QStringLiteral("TYPE_");
const QString KeyPathPrefix = QStringLiteral("PATH_");

const QString KeyKeyword = QStringLiteral("KEYWORD");
const QString KeyAnyWord = QStringLiteral("ANYWORD");
const QString KeyNoWord = QStringLiteral("NOWORD");
const QString KeyPlace = QStringLiteral("PLACE");
const QString KeyStartDateEnabled = QStringLiteral("START_DATE_ENABLED");
const QString KeyStartDate = QStringLiteral("START_DATE");
const QString KeyEndDateEnabled = QStringLiteral("END_DATE_ENABLED");
const QString KeyEndDate = QStringLiteral("END_DATE");

// These key names are what the file holds, so renaming one makes an existing project read that
// setting as its default.
const QString KeyFileType = QStringLiteral("FileType");
const QString KeyTextNameType = QStringLiteral("TextNameType");
const QString KeyTextFormat = QStringLiteral("TextFormat");
// Used both by ClearProject and as LoadProject's default for a missing TextFormat, so a new
// project and a file without the key get the same pattern.
const QString DefaultTextFormat = QStringLiteral("<n>.txt");
const QString KeyTextDigit = QStringLiteral("TextDigit");
const QString KeyTextSaveDir = QStringLiteral("TextSaveDir");
const QString KeyTextMakeDir = QStringLiteral("TextMakeDir");
const QString KeyTextTimeStamp = QStringLiteral("TextTimeStamp");
const QString KeyTextHeaderFrom = QStringLiteral("TextHeaderFrom");
const QString KeyTextHeaderTo = QStringLiteral("TextHeaderTo");
const QString KeyTextHeaderDate = QStringLiteral("TextHeaderDate");
const QString KeyTextHeaderSubject = QStringLiteral("TextHeaderSubject");
const QString KeyTextHeaderOther = QStringLiteral("TextHeaderOther");
const QString KeyTextCodePage = QStringLiteral("TextCodePage");
const QString KeyTextParamRegex = QStringLiteral("TextParamRegex");
const QString KeyTextAttachedFileDir = QStringLiteral("TextAttachedFileDir");
const QString KeyExportCsvFileName = QStringLiteral("ExportCsvFileName");
const QString KeyExportCsvAppend = QStringLiteral("ExportCsvAppend");
const QString KeyExportCsvCodepage = QStringLiteral("ExportCsvCodepage");
const QString KeyExportCsvLineFeed = QStringLiteral("ExportCsvLineFeed");
const QString KeyHtmlSaveDir = QStringLiteral("HtmlSaveDir");
const QString KeyHtmlMakeDir = QStringLiteral("HtmlMakeDir");
const QString KeyHtmlCodePage = QStringLiteral("HtmlCodePage");
const QString KeyExportAttachedFileOnly = QStringLiteral("ExportAttachedFileOnly");

const QString KeyAutoExec = QStringLiteral("AutoExec");

// A target path holding a CR or LF, or with blanks at either end as HasBlankEnds judges them, is
// handed to RefusePath; a line break in a value would end the INI line it is written on.
void CheckTargetPath(const QString& path)
{
    if (path.contains(u'\r') || path.contains(u'\n') || HasBlankEnds(path))
        RefusePath(path);
}

// Never returns. For the reason "64 MiB を超えています" the message is "…（64 MiB を超えています）。" followed by
// CR LF and the file name.
[[noreturn]] void RaiseDamaged(const QString& fileName, const QString& reason)
{
    throw Exception(QStringLiteral("プロジェクトファイルが壊れているため読み込めません（") + reason
                    + QStringLiteral("）。\r\n") + fileName);
}

// Only 1 stays 1; any other value, 2 and -1 included, becomes 0, so the code page and line feed
// settings hold one of two values whatever a file says.
int ZeroOrOne(int value)
{
    return value == 1 ? 1 : 0;
}

} // namespace

// FToday is set in the initializer list, before the body runs, because ClearProject calls it for
// the end date.
TProjectConf::TProjectConf(TTodayFunction today)
    : FToday(today)
{
    ClearProject();
}

TProjectConf::~TProjectConf() = default;

void TProjectConf::ClearProject()
{
    Clear();
    FTargets.clear();
    FProjectFileName.clear();
    FFileType = FileTypeEml;
    FKeyword.clear();
    FAnyWord.clear();
    FNoWord.clear();
    FPlace = 0;
    FStartDateEnabled = false;
    FStartDate = TDateTime();
    FEndDateEnabled = false;
    // Both date bounds start disabled, the start at TDateTime() and the end at today without its
    // time.
    FEndDate = FToday().DatePart();
    FAutoExec = false;
    FTextNameType = NameSequence;
    FTextFormat = DefaultTextFormat;
    FTextDigit = 1;
    FTextSaveDir.clear();
    FTextMakeDir = false;
    FTextTimeStamp = false;
    FTextHeaderFrom = true;
    FTextHeaderTo = true;
    FTextHeaderDate = true;
    FTextHeaderSubject = true;
    FTextHeaderOther = true;
    FTextCodePage = 0;
    FTextParamRegex = false;
    FTextAttachedFileDir.clear();
    FExportCsvFileName.clear();
    FExportCsvAppend = false;
    FExportCsvCodepage = 0;
    FExportCsvLineFeed = 0;
    FHtmlSaveDir.clear();
    FHtmlMakeDir = false;
    FHtmlCodePage = 0;
    ExportAttachedFileOnly.clear();
}

// A value outside FileTypeEml..FileTypeAttachedFile is ignored and the current type stays, so
// LoadProject keeps the type the object already had when a file holds an unknown number.
void TProjectConf::SetFileType(int value)
{
    if (value >= FileTypeEml && value <= FileTypeAttachedFile)
        FFileType = value;
}

void TProjectConf::SetTextCodePage(int value)
{
    FTextCodePage = ZeroOrOne(value);
}

void TProjectConf::SetExportCsvCodepage(int value)
{
    FExportCsvCodepage = ZeroOrOne(value);
}

void TProjectConf::SetExportCsvLineFeed(int value)
{
    FExportCsvLineFeed = ZeroOrOne(value);
}

void TProjectConf::SetHtmlCodePage(int value)
{
    FHtmlCodePage = ZeroOrOne(value);
}

// Only a path that exists, or that is a link (a dangling one too), is checked. A dangling link
// fails isFile and is refused as not a project file. A missing path passes and yields a
// TMemIniFile for it.
std::unique_ptr<TMemIniFile> TProjectConf::OpenProjectIni(const QString& fileName)
{
    const QFileInfo info(fileName);
    if (info.exists() || info.isSymLink()) {
        // A FIFO or device would block or stream forever; a huge file is no
        // project and would be held in memory whole.
        if (!info.isFile())
            throw Exception(QStringLiteral("プロジェクトファイルではないため読み込めません。\r\n") + fileName);
        if (info.size() > MaxProjectFileSize)
            RaiseDamaged(fileName, QStringLiteral("64 MiB を超えています"));
    }
    return std::make_unique<TMemIniFile>(fileName);
}

// Covers every text SaveProject writes: target paths through CheckTargetPath, the three word lists
// and the name pattern as single lines, folder and file settings through CheckPath, and the EML
// texts through CheckEmlTexts.
void TProjectConf::CheckTexts() const
{
    for (const TExportTarget& target : FTargets)
        CheckTargetPath(target.GetPath());
    CheckSingleLine(KeyKeyword, FKeyword);
    CheckSingleLine(KeyAnyWord, FAnyWord);
    CheckSingleLine(KeyNoWord, FNoWord);
    CheckEmlTexts();
    CheckSingleLine(KeyTextFormat, FTextFormat);
    CheckPath(KeyTextSaveDir, FTextSaveDir);
    CheckPath(KeyTextAttachedFileDir, FTextAttachedFileDir);
    CheckPath(KeyExportCsvFileName, FExportCsvFileName);
    CheckPath(KeyHtmlSaveDir, FHtmlSaveDir);
    CheckPath(KeyExportAttachedFileOnly, ExportAttachedFileOnly);
}

void TProjectConf::SaveProject(TMemIniFile& ini) const
{
    // A file that LoadProject refuses must never be written: the project
    // would be saved and then lost.
    if (FTargets.size() > size_t(MaxTargets))
        throw Exception(QStringLiteral("変換対象が多すぎるためプロジェクトファイルに保存できません（")
                        + QString::number(FTargets.size()) + QStringLiteral(" 件、上限 ")
                        + QString::number(MaxTargets) + QStringLiteral(" 件）。"));
    CheckTexts();

    // Targets are written in list order with indices from 0, the layout LoadProject reads back.
    ini.WriteInteger(SectionTarget, KeySize, int(FTargets.size()));
    for (size_t i = 0; i < FTargets.size(); ++i) {
        const QString index = QString::number(i);
        ini.WriteInteger(SectionTarget, KeyTypePrefix + index, FTargets[i].GetType());
        ini.WriteString(SectionTarget, KeyPathPrefix + index, FTargets[i].GetPath());
    }

    ini.WriteString(SectionKeyword, KeyKeyword, FKeyword);
    ini.WriteString(SectionKeyword, KeyAnyWord, FAnyWord);
    ini.WriteString(SectionKeyword, KeyNoWord, FNoWord);
    ini.WriteInteger(SectionKeyword, KeyPlace, FPlace);
    ini.WriteBool(SectionKeyword, KeyStartDateEnabled, FStartDateEnabled);
    ini.WriteDate(SectionKeyword, KeyStartDate, FStartDate);
    ini.WriteBool(SectionKeyword, KeyEndDateEnabled, FEndDateEnabled);
    ini.WriteDate(SectionKeyword, KeyEndDate, FEndDate);

    ini.WriteInteger(SectionExport, KeyFileType, FFileType);
    SaveEmlConf(ini);
    ini.WriteInteger(SectionExport, KeyTextNameType, FTextNameType);
    ini.WriteString(SectionExport, KeyTextFormat, FTextFormat);
    ini.WriteInteger(SectionExport, KeyTextDigit, FTextDigit);
    ini.WriteString(SectionExport, KeyTextSaveDir, FTextSaveDir);
    ini.WriteBool(SectionExport, KeyTextMakeDir, FTextMakeDir);
    ini.WriteBool(SectionExport, KeyTextTimeStamp, FTextTimeStamp);
    ini.WriteBool(SectionExport, KeyTextHeaderFrom, FTextHeaderFrom);
    ini.WriteBool(SectionExport, KeyTextHeaderTo, FTextHeaderTo);
    ini.WriteBool(SectionExport, KeyTextHeaderDate, FTextHeaderDate);
    ini.WriteBool(SectionExport, KeyTextHeaderSubject, FTextHeaderSubject);
    ini.WriteBool(SectionExport, KeyTextHeaderOther, FTextHeaderOther);
    // The one index kept as a bool: "1" is UTF-8.
    ini.WriteBool(SectionExport, KeyTextCodePage, FTextCodePage != 0);
    ini.WriteBool(SectionExport, KeyTextParamRegex, FTextParamRegex);
    ini.WriteString(SectionExport, KeyTextAttachedFileDir, FTextAttachedFileDir);
    ini.WriteString(SectionExport, KeyExportCsvFileName, FExportCsvFileName);
    ini.WriteBool(SectionExport, KeyExportCsvAppend, FExportCsvAppend);
    // The CSV code page and line feed and the HTML code page are stored as integers, always 0 or 1
    // because their setters allow nothing else.
    ini.WriteInteger(SectionExport, KeyExportCsvCodepage, FExportCsvCodepage);
    ini.WriteInteger(SectionExport, KeyExportCsvLineFeed, FExportCsvLineFeed);
    ini.WriteString(SectionExport, KeyHtmlSaveDir, FHtmlSaveDir);
    ini.WriteBool(SectionExport, KeyHtmlMakeDir, FHtmlMakeDir);
    ini.WriteInteger(SectionExport, KeyHtmlCodePage, FHtmlCodePage);
    ini.WriteString(SectionExport, KeyExportAttachedFileOnly, ExportAttachedFileOnly);

    ini.WriteBool(SectionAutoExec, KeyAutoExec, FAutoExec);
}

void TProjectConf::LoadProject(const TMemIniFile& ini)
{
    // Every index below SIZE makes a target, present or not, so a damaged
    // count is refused before anything is built.
    const int size = ini.ReadInteger(SectionTarget, KeySize, 0);
    // A negative SIZE passes this test and the loop builds no target; SIZE=-3 loads an empty list.
    if (size > MaxTargets)
        RaiseDamaged(ini.FileName(), QStringLiteral("変換対象の数 SIZE=") + QString::number(size)
                                         + QStringLiteral(" が上限の ") + QString::number(MaxTargets)
                                         + QStringLiteral(" を超えています"));
    // Targets are built in a local vector, and FTargets is replaced in one step after the loop.
    std::vector<TExportTarget> targets;
    for (int i = 0; i < size; ++i) {
        const QString index = QString::number(i);
        // A missing TYPE_n reads as 0 and a missing PATH_n as an empty path; ToTargetType turns
        // the stored number into the target type.
        targets.emplace_back(ToTargetType(ini.ReadInteger(SectionTarget, KeyTypePrefix + index, 0)),
                             ini.ReadString(SectionTarget, KeyPathPrefix + index, QString()));
    }
    FTargets = std::move(targets);

    // From here each field takes the default given in its read when its key is missing, not the
    // value the object held before; only the file type keeps its old value.
    FKeyword = ini.ReadString(SectionKeyword, KeyKeyword, QString());
    FAnyWord = ini.ReadString(SectionKeyword, KeyAnyWord, QString());
    FNoWord = ini.ReadString(SectionKeyword, KeyNoWord, QString());
    FPlace = ini.ReadInteger(SectionKeyword, KeyPlace, 0);
    FStartDateEnabled = ini.ReadBool(SectionKeyword, KeyStartDateEnabled, false);
    FStartDate = ini.ReadDate(SectionKeyword, KeyStartDate, TDateTime());
    FEndDateEnabled = ini.ReadBool(SectionKeyword, KeyEndDateEnabled, false);
    // A missing end date reads as today's date, as ClearProject sets it.
    FEndDate = ini.ReadDate(SectionKeyword, KeyEndDate, FToday().DatePart());

    // A missing FileType reads as 0 and is kept only if SetFileType accepts it.
    SetFileType(ini.ReadInteger(SectionExport, KeyFileType, 0));
    LoadEmlConf(ini);
    FTextNameType = ini.ReadInteger(SectionExport, KeyTextNameType, 0);
    // A missing name pattern reads as a new project's, as the EML one does.
    FTextFormat = ini.ReadString(SectionExport, KeyTextFormat, DefaultTextFormat);
    // A missing TextDigit reads as 0, while ClearProject gives 1.
    FTextDigit = ini.ReadInteger(SectionExport, KeyTextDigit, 0);
    FTextSaveDir = ini.ReadString(SectionExport, KeyTextSaveDir, QString());
    FTextMakeDir = ini.ReadBool(SectionExport, KeyTextMakeDir, false);
    FTextTimeStamp = ini.ReadBool(SectionExport, KeyTextTimeStamp, false);
    FTextHeaderFrom = ini.ReadBool(SectionExport, KeyTextHeaderFrom, true);
    FTextHeaderTo = ini.ReadBool(SectionExport, KeyTextHeaderTo, true);
    FTextHeaderDate = ini.ReadBool(SectionExport, KeyTextHeaderDate, true);
    FTextHeaderSubject = ini.ReadBool(SectionExport, KeyTextHeaderSubject, true);
    FTextHeaderOther = ini.ReadBool(SectionExport, KeyTextHeaderOther, true);
    // Read as a bool with default true, so a file without TextCodePage loads as 1 (UTF-8, per
    // SaveProject), though a new project starts at 0.
    SetTextCodePage(ini.ReadBool(SectionExport, KeyTextCodePage, true) ? 1 : 0);
    FTextParamRegex = ini.ReadBool(SectionExport, KeyTextParamRegex, false);
    FTextAttachedFileDir = ini.ReadString(SectionExport, KeyTextAttachedFileDir, QString());
    FExportCsvFileName = ini.ReadString(SectionExport, KeyExportCsvFileName, QString());
    FExportCsvAppend = ini.ReadBool(SectionExport, KeyExportCsvAppend, false);
    // Any number other than 1 in the file becomes 0 through the setters.
    SetExportCsvCodepage(ini.ReadInteger(SectionExport, KeyExportCsvCodepage, 0));
    SetExportCsvLineFeed(ini.ReadInteger(SectionExport, KeyExportCsvLineFeed, 0));
    FHtmlSaveDir = ini.ReadString(SectionExport, KeyHtmlSaveDir, QString());
    FHtmlMakeDir = ini.ReadBool(SectionExport, KeyHtmlMakeDir, false);
    SetHtmlCodePage(ini.ReadInteger(SectionExport, KeyHtmlCodePage, 0));
    ExportAttachedFileOnly = ini.ReadString(SectionExport, KeyExportAttachedFileOnly, QString());

    // AutoExec is kept in its own section and reads as off when missing.
    FAutoExec = ini.ReadBool(SectionAutoExec, KeyAutoExec, false);
}
