#pragma once

// Export settings no export can run with, shared by the tests of every way
// into an export (the check itself, quorvane-export, the automatic run):
// each row turns a working project into one the check refuses, with the
// message the export window shows for it.

#include "project/TProjectConf.h"

#include <QString>

namespace BadExportSettings {

struct TRow {
    const char* Name;
    // Sets the file type and its settings; out is an existing, empty folder.
    void (*Apply)(TProjectConf& project, const QString& out);
    const char16_t* Said;
};

inline const TRow kRows[] = {
    {"text numbered by sequence without <n>: every mail would be one file",
     [](TProjectConf& p, const QString& out) {
         p.SetFileType(TProjectConf::FileTypeText);
         p.SetTextNameType(0);
         p.SetTextFormat(QStringLiteral("mail.txt"));
         p.SetTextSaveDir(out);
     },
     u"フォーマット形式に連番記号(<n>)がありません。"},
    {"EML numbered by sequence without <n>",
     [](TProjectConf& p, const QString& out) {
         p.SetFileType(TProjectConf::FileTypeEml);
         p.SetEmlNameType(0);
         p.SetEmlFormat(QStringLiteral("mail.eml"));
         p.SetEmlSaveDir(out);
     },
     u"フォーマット形式に連番記号(<n>)がありません。"},
    {"EML named by subject without <n>",
     [](TProjectConf& p, const QString& out) {
         p.SetFileType(TProjectConf::FileTypeEml);
         p.SetEmlNameType(1);
         p.SetEmlFormat(QStringLiteral("$S.eml"));
         p.SetEmlSaveDir(out);
     },
     u"フォーマット形式に連番記号(<n>)がありません。"},
    {"EML named by an empty parameter",
     [](TProjectConf& p, const QString& out) {
         p.SetFileType(TProjectConf::FileTypeEml);
         p.SetEmlNameType(2);
         p.SetEmlFormat(QString());
         p.SetEmlSaveDir(out);
     },
     u"パラメータ文字が入力されていません。"},
    {"text named by a broken regular expression",
     [](TProjectConf& p, const QString& out) {
         p.SetFileType(TProjectConf::FileTypeText);
         p.SetTextNameType(2);
         p.SetTextFormat(QStringLiteral("(Order"));
         p.SetTextParamRegex(true);
         p.SetTextSaveDir(out);
     },
     u"正規表現に間違いがあります。"},
    {"text without an output or attachment folder",
     [](TProjectConf& p, const QString&) {
         p.SetFileType(TProjectConf::FileTypeText);
         p.SetTextFormat(QStringLiteral("<n>.txt"));
         p.SetTextSaveDir(QString());
         p.SetTextAttachedFileDir(QString());
     },
     u"保存先フォルダが指定されていません。"},
    {"CSV without a file",
     [](TProjectConf& p, const QString&) {
         p.SetFileType(TProjectConf::FileTypeCsv);
         p.SetExportCsvFileName(QString());
     },
     u"保存するCSVファイルのパスが指定されていません。"},
    {"attachments only without a folder",
     [](TProjectConf& p, const QString&) {
         p.SetFileType(TProjectConf::FileTypeAttachedFile);
         p.ExportAttachedFileOnly.clear();
     },
     u"添付ファイルの保存先が選択されていません。"},
};

} // namespace BadExportSettings
