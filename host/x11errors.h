// X errors on the runtime's own connections to the X server (the gamma
// route's). Never included outside host/.
#pragma once

struct _XDisplay;

namespace host {

// From now on errors on `display` (null: on none) are noted for
// X11_TakeNotedError instead of ending the process, once SDL's X11 driver
// has started.
void X11_NoteErrorsOf(_XDisplay* display);
// Whether an error was noted on `display` since the last call.
bool X11_TakeNotedError(_XDisplay* display);

} // namespace host
