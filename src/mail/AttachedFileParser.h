#pragma once

#include <QString>
#include <QStringList>

// The file name in the decoded values of a part's Content-Disposition header
// (run together): "filename=" wins over "filename*=" wherever each stands,
// then RFC 2231 continuations "filename*0=" / "filename*0*=", ... joined in
// order up to the first gap. Only the "*=" forms are percent-decoded with
// their charset; a malformed escape leaves the name as written. Returns ""
// when no name is given. Never raises.
QString GetAttachedFileName(const QStringList& values);
