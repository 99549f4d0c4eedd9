#pragma once

#include "mail/BasicMail.h"

#include <QString>
#include <QStringList>

// The file name in the decoded values of a part's Content-Disposition header
// (run together): "filename=" wins over "filename*=" wherever each stands,
// then RFC 2231 continuations "filename*0=" / "filename*0*=", ... joined in
// order up to the first gap. A quoted value keeps a ";" it holds. Only the "*=" forms are percent-decoded with
// their charset; a malformed escape leaves the name as written. Returns ""
// when no name is given. Never raises.
QString GetAttachedFileName(const QStringList& values);

// The file name of an attachment part from its decoded headers: the
// Content-Disposition's file name, else the "name" parameter of the
// Content-Type, read the same way; "" when neither names one. Never raises.
QString GetAttachmentName(const THeaderMap& headers);
