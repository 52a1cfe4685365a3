#include "user32/clipboard.h"

// The clipboard mirror belongs to the window layer; until it exists there is
// nothing to prepare when the executable is loaded.
void InitializeClipboard()
{
}
