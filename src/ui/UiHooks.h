#pragma once

// Fills in the places where the lower layers reach the user interface: the
// busy cursor, the warning box the header parser shows when decoding fails,
// and the message pump of long folder listings. Called once
// by the program's entry; tests call it to run the real hooks.
void InstallUiHooks();
