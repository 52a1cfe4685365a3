// The emulated clipboard and its mirror of the host pasteboard.
#pragma once

// Prepares the clipboard mirror; once, when the game executable is loaded.
void InitializeClipboard();
