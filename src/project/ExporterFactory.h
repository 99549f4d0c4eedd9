#pragma once

#include <QtGlobal>

#include <memory>

class TBasicExpoter;
class TProjectConf;

// The code page of the text and HTML export settings' index: 1 is UTF-8
// (65001), 0 and every other value Shift_JIS (932).
quint16 CodePageIndexToCodePage(int index);

// A new exporter of fileType with the project's settings copied into it, as
// TProjectConf::CreateExporter makes it for the project's own file type.
// Raises Exception "実装されていません。" for a type outside 0..4, creating
// nothing. Checks no setting: the exporters report them when they run.
std::unique_ptr<TBasicExpoter> CreateExporterOfType(const TProjectConf& project, int fileType);
