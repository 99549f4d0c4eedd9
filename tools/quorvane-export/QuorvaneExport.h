#pragma once

#include <QIODevice>
#include <QStringList>

// quorvane-export PROJECT_FILE
//
// Loads the project file, runs its search over its targets with its
// conditions and exports every hit through the project's exporter and its
// finishing step, as the export window does (SearchAndExport), answering
// "go on" to every failed mail. Writes UTF-8 JSON Lines to out: one line per
// store or mail the search could not read,
//   {"stage": "search", "target", "index" (-1: the store), "error"},
// one line per mail that failed to export,
//   {"stage": "export", "position", "target", "index", "subject", "error"},
// one line per exported mail whose text had characters Shift_JIS cannot
// hold (text and CSV output in "ANSI"; written as "?"),
//   {"stage": "export", "position", "target", "index", "subject", "warning"},
// an {"error"} line when the project cannot be loaded, its export settings
// are refused (ExportSettingsProblem, checked before the search) or the
// export cannot run at all, and always last {"hits": N, "exported": M, "failed": K}, with
// "lost_characters": L (the mails with such a line) added when there were any.
// Lost characters alone do not fail the run.
// Returns 0 when the search read everything and the export completed with
// every hit exported; 1 when anything failed or the project was refused;
// 2 with a usage text on err for wrong arguments. Header-decoding warnings
// go to err.
int RunQuorvaneExport(const QStringList& arguments, QIODevice& out, QIODevice& err);
