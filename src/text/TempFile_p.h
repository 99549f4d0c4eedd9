#pragma once

#include "text/TempFile.h"

#include <QtGlobal>

// CreateTempFile in Folder with the first number tried given, so that the
// walk past names already taken can be shown.
std::shared_ptr<ITempFile> CreateTempFileIn(const QString& Folder, const QString& Ext, quint16 First);
