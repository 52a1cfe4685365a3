// Per-thread message queues: posting, cross-thread sends, PeekMessage and
// GetMessage, the wait masks, the keyboard hook chain and the functions
// that only answer.
#include "user32/messages/messageQueue.h"

#include "common/comobject.h"
#include "common/fail.h"
#include "common/inputReceivers.h"
#include "common/logging.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threads.h"
#include "kernel32/threads/time.h"
#include "user32/input/pointer.h"
#include "user32/messages/closeRequest.h"
#include "user32/messages/timers.h"
#include "user32/windows/paint.h"
#include "user32/windows/window.h"
#include "user32/windows/windowMessaging.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <vector>

namespace {

// One message sent from another thread. The sender and the queue each
// hold a reference: whichever lets go last frees it, so a sender that
// stops waiting (its receiver ended) leaves nothing behind to write into.
struct Qin_MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
    // Signalled once answered; null when nobody waits.
    HANDLE event;
    bool unicode;
    // result is stored before done is set with release order. A sender that reads done with
    // acquire order therefore sees the complete result.
    std::atomic<LRESULT> result{0};
    std::atomic<bool> done{false};
    // Starts at 1 for the queue. SendToThread raises it to 2 when a sender will wait.
    std::atomic<int> references{1};
    // Low memory lParam points at, freed with the record.
    void* block = nullptr;

    ~Qin_MSG() { Com_Free(block); }

    void Release()
    {
        // fetch_sub returns the old count, so the holder that takes it from 1 to 0 deletes the
        // record.
        if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
};

struct Qin_MessageQueue {
    // Messages posted for PeekMessage, kept in arrival order.
    std::deque<MSG> posted;
    // Records sent from other threads. They are answered before any posted message is looked at.
    std::deque<Qin_MSG*> sent;
    // pt of the last message PeekMessage removed.
    POINT lastMessagePos{};
    // Set by every post, cleared by every PeekMessage that finds posted
    // messages: a GetMessage whose filter takes none of them sleeps.
    DWORD newMessage = 0;
    // Reported once each time the queue fills up.
    bool overflowReported = false;
};

// The calling thread's own queue, once it has one: it lives as long as
// the thread.
thread_local Qin_MessageQueue* tOwnQueue = nullptr;

// Tick count stamped by the last post, send or taken timer on any thread. GetMessageTime answers
// it.
std::atomic<DWORD> gLastMessageTime{0};

// Queues of finished threads, handed over by the thread records under
// their own locks and freed by the next queue operation.
std::mutex sRetiredLock;
std::vector<Qin_MessageQueue*> sRetiredQueues;
// Lets FreeRetiredQueues return without taking the lock when nothing is waiting.
std::atomic<bool> sHaveRetiredQueues{false};

// Hooks in a list, newest first. The HHOOK handed out is the record's own address.
struct HookRecord {
    HookRecord* next;
    HOOKPROC procedure;
    int type;
};
std::mutex sHookLock;
HookRecord* gKeyboardHookChain = nullptr;
// Answered for hook types the runtime does not install.
HHOOK const kDummyHook = reinterpret_cast<HHOOK>(0xDEADBABE);

// The QS_ bit a message counts under for wake masks and PeekMessage filters. Messages not listed
// here, such as double-clicks or WM_CHAR, have no category, so a QS filter in PeekMessage passes
// over them.
DWORD CategoryOf(UINT message)
{
    switch (message) {
    case WM_PAINT: return QS_PAINT;
    case WM_HOTKEY: return QS_HOTKEY;
    case WM_KEYDOWN: case WM_KEYUP: case WM_SYSKEYDOWN: case WM_SYSKEYUP: return QS_KEY;
    case WM_INPUT: return QS_RAWINPUT;
    case WM_TIMER: return QS_TIMER;
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        return QS_MOUSEBUTTON;
    case WM_MOUSEMOVE: return QS_MOUSEMOVE;
    default: return 0;
    }
}

DWORD CurrentThread()
{
    return Qin_Safe_GetCurrentThreadId();
}

// With gMessageQueueRegion held: the thread's queue, made when asked and
// the thread is still running.
Qin_MessageQueue* QueueOf(DWORD threadId, bool create)
{
    bool own = threadId == CurrentThread();
    if (own && tOwnQueue)
        return tOwnQueue;
    auto* queue = static_cast<Qin_MessageQueue*>(Qin_Int_GetThreadMessageQueue(threadId));
    // No queue is made for a finished thread. If Qin_Int_SetThreadMessageQueue refuses the new
    // queue, it is deleted and null is returned.
    if (!queue && create && !Qin_Int_IsThreadFinished(threadId)) {
        queue = new Qin_MessageQueue;
        if (!Qin_Int_SetThreadMessageQueue(threadId, queue)) {
            delete queue;
            queue = nullptr;
        }
    }
    // A null result is also stored for the caller, so a later call looks the queue up again.
    if (own)
        tOwnQueue = queue;
    return queue;
}

// Stores the result, marks done, wakes any waiting sender, and then drops the queue's reference.
// The record may be gone once this returns.
void Answer(Qin_MSG* record, LRESULT result)
{
    record->result.store(result, std::memory_order_relaxed);
    record->done.store(true, std::memory_order_release);
    if (record->event)
        Qin_SetEvent(record->event);
    record->Release();
}

// Frees the queues of finished threads and answers their senders with 0.
void FreeRetiredQueues()
{
    if (!sHaveRetiredQueues.load(std::memory_order_acquire))
        return;
    std::vector<Qin_MessageQueue*> retired;
    {
        std::lock_guard<std::mutex> guard(sRetiredLock);
        retired.swap(sRetiredQueues);
        sHaveRetiredQueues.store(false, std::memory_order_release);
    }
    std::vector<Qin_MSG*> unanswered;
    {
        // Whoever still works on one of these queues holds the region.
        std::lock_guard<std::recursive_mutex> guard(gMessageQueueRegion);
        for (Qin_MessageQueue* queue : retired) {
            // Sent records are moved out before each queue is deleted. They are answered outside
            // the region, because Answer may free records and signal events.
            unanswered.insert(unanswered.end(), queue->sent.begin(), queue->sent.end());
            delete queue;
        }
    }
    for (Qin_MSG* record : unanswered)
        Answer(record, 0);
}

bool IsDirectInputExclusiveInput(UINT message)
{
    const InputReceivers_Dispatch* dispatch = gInputReceiversDispatch;
    if (message >= WM_MOUSEMOVE && message <= WM_XBUTTONDBLCLK)
        return dispatch ? dispatch->mouseExclusive : gDirectInputMouseExclusive != 0;
    if (message >= WM_KEYDOWN && message <= WM_SYSCHAR)
        return dispatch ? dispatch->keyboardExclusive : gDirectInputKeyboardExclusive != 0;
    return false;
}

bool IsSpecialFilter(UINT first, UINT last)
{
    return first == 0x100 || first == 0x200 || first == 0xFF || last == 0x108 || last == 0x20D || last == 0xFF;
}

bool PassesFilter(const MSG& msg, HWND window, UINT first, UINT last, DWORD qsFilter)
{
    // A window of -1 takes only thread messages (null hwnd). A null window takes messages of any
    // window. Any other handle takes only that window's messages.
    if (window == HwndFromValue(-1)) {
        if (msg.hwnd)
            return false;
    } else if (window && window != msg.hwnd) {
        return false;
    }
    // A range of 0 to 0 takes everything, and WM_QUIT passes any range.
    if ((first | last) && msg.message != WM_QUIT && (msg.message < first || msg.message > last))
        return false;
    if (qsFilter && !(CategoryOf(msg.message) & qsFilter))
        return false;
    return true;
}

BOOL PostFromGame(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A null window posts a thread message to the caller's own thread. An unknown window fails
    // with ERROR_INVALID_WINDOW_HANDLE.
    if (!window)
        return Qin_Internal_PostMessageToThread(CurrentThread(), nullptr, message, wParam, lParam);
    WindowRef target = Window_Get(window);
    if (!target)
        return Qin_Fail(FALSE_, ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_DEBUG,
                        "PostMessage(%p, %s) to no window", static_cast<void*>(window),
                        Qin_Int_MessageToString(message));
    if (IsDirectInputExclusiveInput(message))
        return TRUE_;
    return Qin_Internal_PostMessageToThread(target->mThreadID, window, message, wParam, lParam);
}

} // namespace

// --- Posting --------------------------------------------------------------------

BOOL Qin_Internal_PostMessageToThread(DWORD threadId, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The queues of ended threads are freed first, so their senders get their 0 before anything
    // new is queued.
    FreeRetiredQueues();
    // The time and cursor position are stamped when the message is posted, not when it is taken.
    MSG msg{window, message, wParam, lParam, Qin_GetTickCount(), {}};
    gLastMessageTime.store(msg.time, std::memory_order_relaxed);
    Qin_GetCursorPos(&msg.pt);
    {
        std::lock_guard<std::recursive_mutex> guard(gMessageQueueRegion);
        // The receiver's queue is made on its first post if the thread still runs. Otherwise the
        // post fails with ERROR_INVALID_THREAD_ID.
        Qin_MessageQueue* queue = QueueOf(threadId, true);
        if (!queue)
            return Qin_Fail(FALSE_, ERROR_INVALID_THREAD_ID, QIN_LOG_DEBUG,
                            "Message %s for thread 0x%x, which has ended", Qin_Int_MessageToString(message), threadId);
        // Pointer motion for the window of the last message takes its place.
        if (message == WM_MOUSEMOVE && !queue->posted.empty() && queue->posted.back().message == WM_MOUSEMOVE &&
            queue->posted.back().hwnd == window) {
            // A move replaces only a move that is the last queued message, so moves on either side
            // of a click stay separate. This branch runs before the size check, so it also works
            // when the queue is full.
            queue->posted.back() = msg;
        } else if (queue->posted.size() >= kMaximumPostedMessages) {
            bool first = !queue->overflowReported;
            queue->overflowReported = true;
            if (first)
                Qin_Log(QIN_LOG_WARNING, "The message queue of thread 0x%x holds %u messages: later ones are dropped "
                                         "until it is read", threadId, unsigned(kMaximumPostedMessages));
            Qin_SetLastError(ERROR_NOT_ENOUGH_QUOTA);
            return FALSE_;
        } else {
            queue->posted.push_back(msg);
        }
        // Set even when a move only replaced the previous one, so a QS_POSTMESSAGE wait still
        // wakes.
        queue->newMessage = 1;
    }
    // A thread posting to itself waits for nothing now; its next wait
    // finds the message before it sleeps.
    if (threadId != CurrentThread())
        Synchronisation_AddedMessageToThread(threadId, message, false);
    return TRUE_;
}

BOOL Qin_Internal_PostMessageToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowRef target = Window_Get(window);
    // Unlike PostFromGame, an unknown window here fails without setting a last error.
    if (!target)
        return FALSE_;
    if (IsDirectInputExclusiveInput(message))
        return TRUE_;
    return Qin_Internal_PostMessageToThread(target->mThreadID, window, message, wParam, lParam);
}

BOOL WINAPI Qin_PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return PostFromGame(window, message, wParam, lParam);
}

BOOL WINAPI Qin_PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return PostFromGame(window, message, wParam, lParam);
}

BOOL WINAPI Qin_PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    {
        std::lock_guard<std::recursive_mutex> guard(gMessageQueueRegion);
        // A thread post fails unless the thread already has a queue; it never creates one. The
        // region is released before posting, so the queue is looked up again there.
        if (!QueueOf(threadId, false))
            return Qin_Fail(FALSE_, ERROR_INVALID_THREAD_ID, QIN_LOG_WARNING,
                            "PostThreadMessage to thread 0x%x, which has no message queue", threadId);
    }
    return Qin_Internal_PostMessageToThread(threadId, nullptr, message, wParam, lParam);
}

BOOL WINAPI Qin_PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam)
{
    return Qin_PostThreadMessageA(threadId, message, wParam, lParam);
}

void WINAPI Qin_PostQuitMessage(int exitCode)
{
    // Posted to the caller's own queue with the exit code in wParam.
    Qin_Internal_PostMessageToThread(CurrentThread(), nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

// --- Sending between threads ----------------------------------------------------------

namespace {

LRESULT SendToThread(DWORD owner, HWND window, UINT message, WPARAM wParam, LPARAM lParam, void* block, bool unicode)
{
    FreeRetiredQueues();
    // The owner has ended, so the block is freed, nothing is queued, and the answer is 0.
    if (Qin_Int_IsThreadFinished(owner)) {
        Qin_Log(QIN_LOG_DEBUG, "%s sent to window %p of thread 0x%x, which has ended: answered 0",
                Qin_Int_MessageToString(message), static_cast<void*>(window), owner);
        Com_Free(block);
        return 0;
    }
    // The host main thread never waits for a game thread, and a host
    // thread that is not emulated has no event to wait on.
    HANDLE event = Qin_Internal_IAmMainThread() ? nullptr : Qin_Internal_GetThreadEvent();
    auto* record = new Qin_MSG;
    record->hwnd = window;
    record->message = message;
    record->wParam = wParam;
    record->lParam = lParam;
    record->time = Qin_GetTickCount();
    gLastMessageTime.store(record->time, std::memory_order_relaxed);
    Qin_GetCursorPos(&record->pt);
    record->event = event;
    record->unicode = unicode;
    record->block = block;
    // With a waiting sender there are two references: one released by the queue's Answer and one
    // by the Release at the end. Without an event only the queue holds a reference, and the call
    // returns 0 without an answer.
    record->references.store(event ? 2 : 1);
    {
        std::lock_guard<std::recursive_mutex> guard(gMessageQueueRegion);
        Qin_MessageQueue* queue = QueueOf(owner, true);
        // The owner ended in the meantime. Deleting the record also frees the block.
        if (!queue) {
            delete record;
            return 0;
        }
        queue->sent.push_back(record);
    }
    Synchronisation_AddedMessageToThread(owner, message, true);
    if (!event)
        return 0;

    if (unicode)
        Qin_Log(QIN_LOG_INFO, "Thread %p entering SendMessageW wait loop", reinterpret_cast<void*>(CurrentThread()));
    LRESULT result = 0;
    // Each turn first answers messages sent to this thread, so two threads sending to each other
    // both make progress. It then waits 1 ms on the event and checks done again.
    for (;;) {
        Qin_Internal_ProcessSentMessages();
        if (record->done.load(std::memory_order_acquire))
            break;
        DWORD waited = Qin_WaitForSingleObject(event, 1);
        if (record->done.load(std::memory_order_acquire))
            break;
        // A timeout or a signal loops again. Only a timeout after the owner has ended gives up.
        // Any other wait result is logged and ends the wait.
        if (waited == WAIT_TIMEOUT || waited == WAIT_OBJECT_0) {
            // A signal left by an earlier send that was given up is no answer.
            if (waited == WAIT_TIMEOUT && Qin_Int_IsThreadFinished(owner)) {
                Qin_Log(QIN_LOG_WARNING, "Thread 0x%x ended before answering %s: answered 0", owner,
                        Qin_Int_MessageToString(message));
                break;
            }
            continue;
        }
        Qin_Log(QIN_LOG_WARNING, unicode ? "Wait for another thread to process sent message failed! (2)"
                                         : "Wait for another thread to process sent message failed!");
        break;
    }
    // If the wait was given up, the result stays 0. The queue keeps its reference and frees the
    // record when it answers.
    if (record->done.load(std::memory_order_acquire))
        result = record->result.load(std::memory_order_relaxed);
    if (unicode)
        Qin_Log(QIN_LOG_INFO, "Thread %p leaving SendMessageW wait loop", reinterpret_cast<void*>(CurrentThread()));
    // Drops the sender's reference. If the owner still holds one, its Answer frees the record
    // later.
    record->Release();
    return result;
}

} // namespace

LRESULT MessageQueue_SendToThread(DWORD owner, HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool unicode)
{
    return SendToThread(owner, window, message, wParam, lParam, nullptr, unicode);
}

LRESULT MessageQueue_SendToThreadWithBlock(DWORD owner, HWND window, UINT message, WPARAM wParam, void* block,
                                           bool unicode)
{
    // The block travels as lParam and is freed with the record, whichever side releases it last.
    return SendToThread(owner, window, message, wParam, reinterpret_cast<LPARAM>(block), block, unicode);
}

void Qin_Internal_ProcessSentMessages()
{
    // Every wait comes here, and a wait must not fail for want of memory:
    // the records are taken from the queue one at a time, which allocates
    // nothing. Messages sent while these run wait for the next call.
    std::unique_lock<std::recursive_mutex> guard(gMessageQueueRegion);
    Qin_MessageQueue* queue = QueueOf(CurrentThread(), false);
    if (!queue)
        return;
    // waiting counts the records present on entry, so records queued by the handlers are left for
    // the next call. The region is released around each handler so other threads can queue
    // meanwhile.
    for (std::size_t waiting = queue->sent.size(); waiting && !queue->sent.empty(); --waiting) {
        Qin_MSG* record = queue->sent.front();
        queue->sent.pop_front();
        guard.unlock();
        // The message is handled by calling SendMessage on this thread, in the A or W form the
        // sender used.
        LRESULT result = record->unicode ? Qin_SendMessageW(record->hwnd, record->message, record->wParam, record->lParam)
                                         : Qin_SendMessageA(record->hwnd, record->message, record->wParam, record->lParam);
        Answer(record, result);
        guard.lock();
    }
}

void Qin_Internal_ProcessOrRemoveAllMessagesForWindow(HWND window)
{
    {
        std::lock_guard<std::recursive_mutex> guard(gMessageQueueRegion);
        Qin_MessageQueue* queue = QueueOf(CurrentThread(), false);
        if (!queue)
            return;
        // Posted messages for the window are dropped without being processed. Sent ones are still
        // answered by the call below.
        std::erase_if(queue->posted, [window](const MSG& msg) { return msg.hwnd == window; });
        CloseRequest_NoteWindowGone(window);
    }
    Qin_Internal_ProcessSentMessages();
}

// --- Taking messages ---------------------------------------------------------------------

namespace {

// Timers come after every posted message, as Windows has them.
BOOL TakeTimer(MSG* msg, HWND window, UINT first, UINT last, UINT removeFlags)
{
    // The high word of removeFlags carries the QS filter, as in PeekMessage.
    DWORD qsFilter = removeFlags >> 16;
    if (qsFilter && !(qsFilter & QS_TIMER))
        return FALSE_;
    if (!Timers_Take(CurrentThread(), window, first, last, (removeFlags & PM_REMOVE) != 0, msg))
        return FALSE_;
    gLastMessageTime.store(msg->time, std::memory_order_relaxed);
    return TRUE_;
}

// A message wait that also ends when one of the thread's timers is due:
// the wait engine sleeps until the next due time at most.
DWORD WaitWithTimers(DWORD count, const HANDLE* handles, DWORD milliseconds, BOOL waitAll, BOOL alertable,
                     DWORD wakeMask)
{
    if (!(wakeMask & QS_TIMER))
        return Synchronisation_WaitForMultipleObjects(count, handles, milliseconds, waitAll, alertable, wakeMask);
    DWORD start = Qin_GetTickCount();
    for (;;) {
        DWORD remaining = INFINITE;
        if (milliseconds != INFINITE) {
            DWORD spent = Qin_GetTickCount() - start;
            // Unsigned subtraction keeps spent right across a wrap of the tick count.
            remaining = spent >= milliseconds ? 0 : milliseconds - spent;
        }
        DWORD next = Timers_MillisecondsToNextDue(CurrentThread());
        // A due timer is reported as the index one past the handles, the value a message wake
        // gives.
        if (next == 0)
            return WAIT_OBJECT_0 + count;
        // The wait never sleeps past the next timer. For example, with 500 ms left and a timer due
        // in 30, it waits 30 ms and then checks the timer.
        DWORD slice = std::min(remaining, next);
        DWORD result = Synchronisation_WaitForMultipleObjects(count, handles, slice, waitAll, alertable, wakeMask);
        if (result != WAIT_TIMEOUT)
            return result;
        if (Timers_MillisecondsToNextDue(CurrentThread()) == 0)
            return WAIT_OBJECT_0 + count;
        // The timeout is reported only once the caller's own remaining time was the slice just
        // waited.
        if (slice == remaining)
            return WAIT_TIMEOUT;
    }
}

} // namespace

BOOL WINAPI Qin_PeekMessageA(MSG* msg, HWND window, UINT first, UINT last, UINT removeFlags)
{
    if (!msg)
        return -1;
    FreeRetiredQueues();
    bool removed = (removeFlags & PM_REMOVE) != 0;
    {
        std::unique_lock<std::recursive_mutex> guard(gMessageQueueRegion);
        Qin_MessageQueue* queue = QueueOf(CurrentThread(), true);
        // Sent messages are handled before posted ones are looked at, with the region released
        // while their handlers run.
        if (queue && !queue->sent.empty()) {
            guard.unlock();
            Qin_Internal_ProcessSentMessages();
            guard.lock();
        }
        // With no posted messages, timers are the only other source.
        if (!queue || queue->posted.empty()) {
            guard.unlock();
            return TakeTimer(msg, window, first, last, removeFlags);
        }
        // Cleared before filtering. QS_POSTMESSAGE waits therefore stop waking until the next
        // post, even when no message matched.
        queue->newMessage = 0;
        DWORD qsFilter = removeFlags >> 16;
        bool special = IsSpecialFilter(first, last);
        auto found = queue->posted.begin();
        // The first message in arrival order that passes the filter is taken.
        for (; found != queue->posted.end(); ++found) {
            if (special)
                Qin_Log(QIN_LOG_ERROR, "Special message filtering not implemented - add it!");
            if (PassesFilter(*found, window, first, last, qsFilter))
                break;
        }
        if (found == queue->posted.end()) {
            guard.unlock();
            return TakeTimer(msg, window, first, last, removeFlags);
        }
        *msg = *found;
        // PM_NOREMOVE only copies the message. Only a removal updates GetMessagePos, tells the
        // close watch, and may re-arm the overflow warning.
        if (removed) {
            queue->lastMessagePos = found->pt;
            CloseRequest_NoteTaken(*found);
            queue->posted.erase(found);
            if (queue->posted.size() < kMaximumPostedMessages)
                queue->overflowReported = false;
        }
    }
    // A WM_PAINT taken with removal is reported to the paint code after the region is released.
    if (removed && msg->message == WM_PAINT)
        Window_PaintMessageTaken(msg->hwnd);
    // Only the newest keyboard hook is called here: HC_ACTION on removal and HC_NOREMOVE on a
    // peek.
    if (msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) {
        HOOKPROC procedure = nullptr;
        {
            std::lock_guard<std::mutex> guard(sHookLock);
            if (gKeyboardHookChain)
                procedure = gKeyboardHookChain->procedure;
        }
        // Its answer changes nothing: the message is returned all the same.
        if (procedure)
            procedure(removed ? HC_ACTION : HC_NOREMOVE, msg->wParam, msg->lParam);
    }
    return TRUE_;
}

BOOL WINAPI Qin_PeekMessageW(MSG* msg, HWND window, UINT first, UINT last, UINT removeFlags)
{
    return Qin_PeekMessageA(msg, window, first, last, removeFlags);
}

BOOL WINAPI Qin_GetMessageA(MSG* msg, HWND window, UINT first, UINT last)
{
    if (!msg)
        return -1;
    // Peeks with removal and sleeps until a sent, posted or timer message arrives. It returns
    // FALSE only for WM_QUIT.
    while (!Qin_PeekMessageA(msg, window, first, last, PM_REMOVE))
        WaitWithTimers(0, nullptr, INFINITE, FALSE_, FALSE_, QS_SENDMESSAGE | QS_POSTMESSAGE | QS_TIMER);
    return msg->message != WM_QUIT ? TRUE_ : FALSE_;
}

BOOL WINAPI Qin_GetMessageW(MSG* msg, HWND window, UINT first, UINT last)
{
    return Qin_GetMessageA(msg, window, first, last);
}

BOOL WINAPI Qin_TranslateMessage(const MSG* msg)
{
    if (!msg)
        return FALSE_;
    switch (msg->message) {
    // Answers TRUE for key messages but posts no WM_CHAR, since KeyDown already posts the
    // characters.
    case WM_KEYDOWN: case WM_KEYUP: case WM_SYSKEYDOWN: case WM_SYSKEYUP: return TRUE_;
    default: return FALSE_;
    }
}

DWORD WINAPI Qin_GetMessagePos()
{
    std::lock_guard<std::recursive_mutex> guard(gMessageQueueRegion);
    Qin_MessageQueue* queue = QueueOf(CurrentThread(), false);
    if (!queue)
        return 0;
    // y is in the high word and x in the low 16 bits, taken from the last removed message. It is 0
    // when the thread has no queue.
    return DWORD(queue->lastMessagePos.y) << 16 | (DWORD(queue->lastMessagePos.x) & 0xFFFF);
}

LONG WINAPI Qin_GetMessageTime()
{
    return static_cast<LONG>(gLastMessageTime.load(std::memory_order_relaxed));
}

// --- Waiting for messages ------------------------------------------------------------------

bool Qin_Internal_MessageMatchesMask(UINT message, DWORD mask, bool isSent)
{
    // A message with no matching category still matches through the sent-message or posted-message
    // bits.
    if (CategoryOf(message) & mask)
        return true;
    if (isSent)
        return (mask & QS_SENDMESSAGE) != 0;
    return (mask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) != 0;
}

bool Qin_Internal_ThreadQueueContainsMessageMatchingMask(DWORD threadId, DWORD mask)
{
    // A due timer is checked before the region is taken. Then come sent records, posted messages
    // under QS_ALLPOSTMESSAGE, new posts under QS_POSTMESSAGE, and finally each message's own
    // category.
    if ((mask & QS_TIMER) && Timers_MillisecondsToNextDue(threadId) == 0)
        return true;
    std::lock_guard<std::recursive_mutex> guard(gMessageQueueRegion);
    Qin_MessageQueue* queue = QueueOf(threadId, false);
    if (!queue)
        return false;
    if ((mask & QS_SENDMESSAGE) && !queue->sent.empty())
        return true;
    if ((!queue->posted.empty() && (mask & QS_ALLPOSTMESSAGE)) || (queue->newMessage && (mask & QS_POSTMESSAGE)))
        return true;
    for (Qin_MSG* record : queue->sent)
        if (CategoryOf(record->message) & mask)
            return true;
    for (const MSG& msg : queue->posted)
        if (CategoryOf(msg.message) & mask)
            return true;
    return false;
}

void Qin_Internal_DeleteMessageQueue(void* queue)
{
    if (!queue)
        return;
    // Called with the thread records locked: the queue lock, taken before
    // theirs, cannot be taken here.
    std::lock_guard<std::mutex> guard(sRetiredLock);
    // The queue is only recorded here. FreeRetiredQueues deletes it at the next post, send or peek
    // and answers its senders.
    sRetiredQueues.push_back(static_cast<Qin_MessageQueue*>(queue));
    sHaveRetiredQueues.store(true, std::memory_order_release);
}

BOOL Qin_Kernel_WaitMessage()
{
    WaitWithTimers(0, nullptr, INFINITE, FALSE_, FALSE_, QS_ALLINPUT);
    return TRUE_;
}

DWORD WINAPI Qin_MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                           DWORD wakeMask)
{
    return WaitWithTimers(count, handles, milliseconds, waitAll, FALSE_, wakeMask);
}

DWORD WINAPI Qin_MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                             DWORD flags)
{
    // MWMO_WAITALL and MWMO_ALERTABLE become the wait's waitAll and alertable arguments.
    return WaitWithTimers(count, handles, milliseconds, (flags & MWMO_WAITALL) ? TRUE_ : FALSE_,
                                                  (flags & MWMO_ALERTABLE) ? TRUE_ : FALSE_, wakeMask);
}

BOOL WINAPI Qin_WaitMessage()
{
    return Qin_Kernel_WaitMessage();
}

// --- The keyboard hook chain -------------------------------------------------------------

static HHOOK SetHook(const char* function, int type, HOOKPROC procedure, HINSTANCE module, DWORD threadId)
{
    // Any hook type other than WH_KEYBOARD gets kDummyHook, which UnhookWindowsHookEx accepts.
    // Nothing is ever called for it.
    if (type != WH_KEYBOARD) {
        Qin_Log(QIN_LOG_DEBUG, "Application tries to install unhandled hook in %s. Write code to handle it. "
                               "idHook %d %p %d", function, type, module, int(threadId));
        return kDummyHook;
    }
    if (!procedure)
        return Qin_Fail(HHOOK(nullptr), ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "%s without a hook procedure",
                        function);
    std::lock_guard<std::mutex> guard(sHookLock);
    // New hooks go to the head of the chain, so the newest is the one PeekMessage calls.
    gKeyboardHookChain = new HookRecord{gKeyboardHookChain, procedure, type};
    return gKeyboardHookChain;
}

HHOOK WINAPI Qin_SetWindowsHookExA(int type, HOOKPROC procedure, HINSTANCE module, DWORD threadId)
{
    return SetHook("SetWindowsHookExA", type, procedure, module, threadId);
}

HHOOK WINAPI Qin_SetWindowsHookExW(int type, HOOKPROC procedure, HINSTANCE module, DWORD threadId)
{
    return SetHook("SetWindowsHookExW", type, procedure, module, threadId);
}

LRESULT WINAPI Qin_CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam)
{
    HOOKPROC next = nullptr;
    {
        // Only a record of the chain is followed, never what a value points at.
        std::lock_guard<std::mutex> guard(sHookLock);
        // The HHOOK is compared against the chain's records. An unknown hook, or the last record,
        // answers 0.
        for (HookRecord* record = gKeyboardHookChain; record; record = record->next)
            if (record == hook) {
                next = record->next ? record->next->procedure : nullptr;
                break;
            }
    }
    return next ? next(code, wParam, lParam) : 0;
}

BOOL WINAPI Qin_UnhookWindowsHookEx(HHOOK hook)
{
    if (hook == kDummyHook)
        return TRUE_;
    HookRecord* unlinked = nullptr;
    {
        std::lock_guard<std::mutex> guard(sHookLock);
        // Walks the links so the matching record can be unlinked in place, the head included.
        for (HookRecord** link = &gKeyboardHookChain; *link; link = &(*link)->next)
            if (*link == hook) {
                unlinked = *link;
                *link = unlinked->next;
                break;
            }
    }
    if (!unlinked)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "UnhookWindowsHookEx(%p): no such hook", hook);
    // Deleted after the lock is released; the record is already out of the chain.
    delete unlinked;
    return TRUE_;
}

QIN_USER32_QUEUE_FIXED_RESULTS(QIN_USER32_DEFINE_FIXED_RESULT)
