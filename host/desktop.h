// Handing a link or a document to the desktop's opener.
#pragma once

namespace host {

enum class OpenResult { Opened, NoDisplay, Failed };

// Starts the opener ("xdg-open", or the program QIN_TEST_OPENER names for
// tests) with `target` as its one argument, never through a shell; the
// child is reaped when it ends. Without a display (and without a test
// opener) nothing is started.
OpenResult OpenWithDesktop(const char* target);

} // namespace host
