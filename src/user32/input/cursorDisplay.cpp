#include "user32/input/cursorDisplay.h"

#include "common/logging.h"
#include "host/app.h"
#include "host/cursor.h"

#include <atomic>

namespace {

std::atomic<int> sCursorDisplayCount{0};

// Runs on the main thread after every change across 0, and reads the count
// then, so that changes from several threads end in the last one's state.
void ApplyCursorVisibility()
{
    host::Cursor::SetHidden(sCursorDisplayCount.load() < 0);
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

int Cursor_DisplayCount()
{
    return sCursorDisplayCount.load();
}
