// What the wait engine and the thread records ask of the window layer's
// per-thread message queues. The window layer installs its queues at
// start-up; until it does, no thread has a queue and the neutral services
// answer as for a thread without one.
#pragma once

#include "common/wintypes.h"

#include <mutex>

// Input classes of a message wait (the QS_* bits).
constexpr DWORD QS_KEY = 0x0001;
constexpr DWORD QS_MOUSEMOVE = 0x0002;
constexpr DWORD QS_MOUSEBUTTON = 0x0004;
constexpr DWORD QS_POSTMESSAGE = 0x0008;
constexpr DWORD QS_TIMER = 0x0010;
constexpr DWORD QS_PAINT = 0x0020;
constexpr DWORD QS_SENDMESSAGE = 0x0040;
constexpr DWORD QS_HOTKEY = 0x0080;
constexpr DWORD QS_ALLPOSTMESSAGE = 0x0100;
constexpr DWORD QS_RAWINPUT = 0x0400;
constexpr DWORD QS_ALLINPUT = 0x04FF;

class MessageQueueServices {
public:
    virtual ~MessageQueueServices() = default;

    // Delivers the messages other threads sent to the calling thread.
    virtual void Qin_Internal_ProcessSentMessages();
    // Whether a thread's queue holds a pending message the QS_* mask admits.
    virtual bool Qin_Internal_ThreadQueueContainsMessageMatchingMask(DWORD threadId, DWORD mask);
    // Whether one message belongs to an input class of the mask.
    virtual bool Qin_Internal_MessageMatchesMask(UINT message, DWORD mask, bool isSent);
    // Destroys a thread's queue when its record goes (null: nothing).
    virtual void Qin_Internal_DeleteMessageQueue(void* queue);
};

// Guards every thread's message queue; recursive, and never held while a
// window procedure, a hook, an event signal or a wake-up runs. Taken before
// the thread records' lock, never after it.
extern std::recursive_mutex gMessageQueueRegion;

MessageQueueServices& MessageQueues();
// Installs the window layer's queues; null restores the neutral services.
void MessageQueues_Install(MessageQueueServices* services);
