#include "user32/input/cursorDisplay.h"

#include "common/logging.h"
#include "host/app.h"
#include "host/cursor.h"
#include "user32/cursors/cursor.h"

#include <atomic>

namespace {

std::atomic<int> sCursorDisplayCount{0};

std::atomic<bool> sNoCursorAsked{false};

// Runs on the main thread after every change, and reads the state then, so
// that changes from several threads end in the last one's state. The
// pointer hides while the count is below 0 (unless the Direct3D device
// draws the cursor) or while the game asked for no cursor at all.
void ApplyCursorVisibility()
{
    bool hidden = (sCursorDisplayCount.load() < 0 && !Cursor_IsDirectXDriven()) || sNoCursorAsked.load();
    host::Cursor::SetHidden(hidden);
}

} // namespace

int WINAPI Qin_ShowCursor(BOOL show)
{
    int step = show ? 1 : -1;
    int count = sCursorDisplayCount.fetch_add(step) + step;
    Qin_Log(QIN_LOG_DEBUG, "ShowCursor(%d): display count %d", show, count);
    bool crossed = show ? count == 0 : count == -1;
    if (crossed)
        host::MainThread::Post(ApplyCursorVisibility);
    return count;
}

void Cursor_VisibilityChanged()
{
    host::MainThread::Post(ApplyCursorVisibility);
}

void Cursor_SetNoCursorAsked(bool none)
{
    if (sNoCursorAsked.exchange(none) != none)
        Cursor_VisibilityChanged();
}

int Cursor_DisplayCount()
{
    return sCursorDisplayCount.load();
}
