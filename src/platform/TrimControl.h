#pragma once

#include <QString>

// Removes the characters up to U+0020 (the blank and every control
// character) from both ends, as the Windows run-time library's Trim does;
// never QString::trimmed, which knows other blanks and keeps controls.
// Trims in place when handed a text nobody else holds.
QString TrimControl(QString text);
