#pragma once

#include <QString>

// Text from a mail or a file shown on one line of a grid cell: CR, LF and
// the other line breaks become spaces, so that a subject carrying an encoded
// line break does not leave half a second line in an 18-pixel row.
QString SingleLine(const QString& text);
