/*
 * Tracks one close request at a time. CloseRequest_Post records the window and its owner thread,
 * then posts WM_CLOSE. The queue then reports what that thread takes through NoteTaken and
 * NoteWindowGone. The progress record holds whether any message was taken, when the last one was,
 * and when the close was taken or the window destroyed. The main thread reads it through
 * CloseRequest_Progress.
 */
#include "user32/messages/closeRequest.h"

#include "kernel32/threads/messageQueues.h"
#include "kernel32/threads/threads.h"
#include "user32/messages/messageQueue.h"
#include "user32/windows/window.h"

#include <atomic>
#include <mutex>

namespace {

// Under gMessageQueueRegion.
struct Watch {
    DWORD owner = 0;
    HWND window = nullptr;
    CloseRequestProgress progress;
};
Watch sWatch;
// Spares every other take the region's question while nobody asked.
std::atomic<bool> sWatching{false};

void NoteClosed()
{
    // Only the first answer sets closeTakenAt; later ones leave it alone.
    if (!sWatch.progress.tookClose) {
        sWatch.progress.tookClose = true;
        sWatch.progress.closeTakenAt = host::UnwaitedClock::now();
    }
}

} // namespace

BOOL CloseRequest_Post(HWND window)
{
    WindowRef target = Window_Get(window);
    if (!target)
        return FALSE_;
    {
        std::lock_guard<std::recursive_mutex> guard(gMessageQueueRegion);
        // A fresh Watch clears progress left over from an earlier request.
        sWatch = Watch{target->mThreadID, window, {}};
        sWatching.store(true, std::memory_order_relaxed);
    }
    return Qin_Internal_PostMessageToThread(target->mThreadID, window, WM_CLOSE, 0, 0);
}

CloseRequestProgress CloseRequest_Progress()
{
    std::lock_guard<std::recursive_mutex> guard(gMessageQueueRegion);
    return sWatch.progress;
}

void CloseRequest_NoteTaken(const MSG& msg)
{
    // Messages taken by any thread other than the watched window's owner are ignored.
    if (!sWatching.load(std::memory_order_relaxed) || Qin_Safe_GetCurrentThreadId() != sWatch.owner)
        return;
    sWatch.progress.tookAMessage = true;
    sWatch.progress.lastTakenAt = host::UnwaitedClock::now();
    if (msg.message == WM_CLOSE && msg.hwnd == sWatch.window)
        NoteClosed();
}

void CloseRequest_NoteWindowGone(HWND window)
{
    // The game destroyed the window before reading the request: that was
    // its answer, and no WM_CLOSE is coming for it.
    if (sWatching.load(std::memory_order_relaxed) && window == sWatch.window)
        NoteClosed();
}
