/*
 * Maps tokens to pending window moves under one mutex. Post stores the entry and then posts the
 * token without holding the lock; if the post fails, the entry is removed again. Take accepts a
 * token only together with the window it was posted to, and spends it. Forget drops a destroyed
 * window's entries, and re-arms the overflow warning once the table has fallen below half its
 * limit.
 */
#include "user32/windows/windowPositions.h"

#include "common/logging.h"
#include "user32/messages/messageQueue.h"

#include <iterator>
#include <map>
#include <mutex>

namespace {

// A game that never hands the message on must not make the table grow
// without end: past this many, the oldest token is dropped.
constexpr size_t kMaximumPending = 4096;

struct Pending {
    HWND window;
    WINDOWPOS position;
};

std::mutex sLock;
std::map<DWORD, Pending> sPending;
DWORD sNextToken = 1;
// Makes the overflow warning appear once per flood rather than once per dropped entry.
bool sOverflowLogged = false;

} // namespace

void WindowPositions_Post(Qin_Window* window, const WINDOWPOS& position)
{
    DWORD token;
    {
        std::lock_guard<std::mutex> guard(sLock);
        if (sPending.size() >= kMaximumPending) {
            if (!sOverflowLogged)
                Qin_Log(QIN_LOG_WARNING, "Window moves and resizes pile up unread; the oldest are dropped");
            sOverflowLogged = true;
            // The map is ordered by token, so this drops the lowest token.
            sPending.erase(sPending.begin());
        }
        token = sNextToken++;
        // Zero is never issued: after 0xFFFFFFFF comes 1.
        if (sNextToken == 0)
            sNextToken = 1;
        // A token still pending from before a wrap is overwritten by the new entry.
        sPending[token] = Pending{window, position};
    }
    if (!Qin_Internal_PostMessageToWindow(window, QIN_WM_INTERNAL, 0, static_cast<LPARAM>(token))) {
        std::lock_guard<std::mutex> guard(sLock);
        sPending.erase(token);
    }
}

bool WindowPositions_Take(HWND window, LPARAM token, WINDOWPOS* position)
{
    std::lock_guard<std::mutex> guard(sLock);
    auto found = sPending.find(static_cast<DWORD>(token));
    // A known token posted to another window is refused and left in the table.
    if (found == sPending.end() || found->second.window != window)
        return false;
    *position = found->second.position;
    sPending.erase(found);
    return true;
}

void WindowPositions_Forget(Qin_Window* window)
{
    std::lock_guard<std::mutex> guard(sLock);
    for (auto entry = sPending.begin(); entry != sPending.end();)
        entry = entry->second.window == window ? sPending.erase(entry) : std::next(entry);
    // Only the re-arm check runs here; the table may still be above the limit's half after this
    // window's entries go.
    if (sPending.size() < kMaximumPending / 2)
        sOverflowLogged = false;
}
