#pragma once

#include "mail/BasicMail.h"

// Fills in the place where the lower layers reach the user interface through
// a process-wide hook: the busy cursor. Called once by the program's entry;
// tests call it to run the real hook.
void InstallUiHooks();

// The options the window's searches hand to the mail readers: a header that
// cannot be decoded opens a warning box, and a long folder listing keeps the
// window painting. Use them on the window's thread.
TMailParseOptions UiMailParseOptions();
