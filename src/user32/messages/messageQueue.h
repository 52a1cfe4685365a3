// Per-thread message queues: the messages posted to a thread and the ones
// other threads sent to its windows and wait for. Posting, the cross-thread
// half of SendMessage, PeekMessage and GetMessage, the wake-mask tests of
// the wait engine, the keyboard hook chain and the default procedures.
//
// Every queue is guarded by gMessageQueueRegion, which is never held while
// a window procedure, a hook, an event signal or a wake-up runs.
#pragma once

#include "common/winuser.h"
#include "kernel32/threads/messageQueues.h"
#include "user32/fixedResults.h"

#include <cstddef>

// A thread holds at most this many posted messages; posting more fails.
constexpr size_t kMaximumPostedMessages = 10000;

// --- The runtime's own posting and sending --------------------------------

// Appends a posted message to the thread's queue, made on first need.
// FALSE when the thread has ended or its queue is full (last error 1816).
BOOL Qin_Internal_PostMessageToThread(DWORD threadId, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// To the window's owner thread. FALSE for a null or unlisted window and for
// a full queue; TRUE also when the message is dropped while DirectInput
// holds its device exclusively.
BOOL Qin_Internal_PostMessageToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Sends to a window of another thread: the message waits in the owner's
// queue until the owner delivers it. The caller waits for the answer in
// 1 ms slices, serving messages sent to itself meanwhile, unless it is the
// host main thread (which never waits for a game thread: its message is
// delivered in order and it is answered 0). A send to a thread that has
// ended answers 0 at once.
LRESULT MessageQueue_SendToThread(DWORD owner, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                  bool unicode);
// The same with lParam pointing at `block`, low memory the message takes
// over: freed once the owner answered, or when the message is dropped.
LRESULT MessageQueue_SendToThreadWithBlock(DWORD owner, HWND window, UINT message, WPARAM wParam, void* block,
                                           bool unicode);
// Delivers every message other threads sent to the calling thread.
void Qin_Internal_ProcessSentMessages();
// The calling thread's posted messages for a window go; its sent messages
// are delivered. For a window being destroyed.
void Qin_Internal_ProcessOrRemoveAllMessagesForWindow(HWND window);

bool Qin_Internal_MessageMatchesMask(UINT message, DWORD mask, bool isSent);
bool Qin_Internal_ThreadQueueContainsMessageMatchingMask(DWORD threadId, DWORD mask);
// A finished thread's queue: its messages go unread, its senders are
// answered 0.
void Qin_Internal_DeleteMessageQueue(void* queue);
// The message's name for log lines.
const char* Qin_Int_MessageToString(UINT message);
BOOL Qin_Kernel_WaitMessage();

// Installs the real queues for the wait engine and the thread records.
void MessageQueues_InstallServices();

// --- Exports ------------------------------------------------------------------

BOOL WINAPI Qin_PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINAPI Qin_PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINAPI Qin_PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINAPI Qin_PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
void WINAPI Qin_PostQuitMessage(int exitCode);
BOOL WINAPI Qin_PeekMessageA(MSG* msg, HWND window, UINT first, UINT last, UINT removeFlags);
BOOL WINAPI Qin_PeekMessageW(MSG* msg, HWND window, UINT first, UINT last, UINT removeFlags);
BOOL WINAPI Qin_GetMessageA(MSG* msg, HWND window, UINT first, UINT last);
BOOL WINAPI Qin_GetMessageW(MSG* msg, HWND window, UINT first, UINT last);
BOOL WINAPI Qin_TranslateMessage(const MSG* msg);
DWORD WINAPI Qin_GetMessagePos();
LONG WINAPI Qin_GetMessageTime();
LRESULT WINAPI Qin_DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI Qin_DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
DWORD WINAPI Qin_MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                           DWORD wakeMask);
DWORD WINAPI Qin_MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                             DWORD flags);
BOOL WINAPI Qin_WaitMessage();
HHOOK WINAPI Qin_SetWindowsHookExA(int type, HOOKPROC procedure, HINSTANCE module, DWORD threadId);
HHOOK WINAPI Qin_SetWindowsHookExW(int type, HOOKPROC procedure, HINSTANCE module, DWORD threadId);
LRESULT WINAPI Qin_CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
BOOL WINAPI Qin_UnhookWindowsHookEx(HHOOK hook);

// Queue functions that answer a fixed value and do nothing:
// X(name, result, argument count).
#define QIN_USER32_QUEUE_FIXED_RESULTS(X)                                                                \
    X(SendMessageTimeoutW, 0, 7) X(SendNotifyMessageA, 0, 4) X(SendNotifyMessageW, 0, 4)                \
    X(InSendMessage, 0, 0) X(GetQueueStatus, 0, 1) X(WaitForInputIdle, 0, 2) X(SendInput, 0, 3)         \
    X(AttachThreadInput, 0, 3) X(NotifyWinEvent, 0, 4)

QIN_USER32_QUEUE_FIXED_RESULTS(QIN_USER32_DECLARE_FIXED_RESULT)
