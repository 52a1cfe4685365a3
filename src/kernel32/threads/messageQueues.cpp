/*
 * Supplies the neutral message-queue services, used until the window layer installs its own, and
 * the switch between them. MessageQueues_Install swaps an atomic pointer that MessageQueues()
 * reads, and null reinstalls the neutral object. The neutral services have no queues: they deliver
 * nothing, find nothing and delete nothing, yet still classify a message against a QS_* mask.
 */
#include "kernel32/threads/messageQueues.h"

#include <atomic>

namespace {

constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_INPUT = 0x00FF;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_HOTKEY = 0x0312;

bool IsMouseButton(UINT message)
{
    switch (message) {
    case 0x201: case 0x202: case 0x204: case 0x205: case 0x207: case 0x208:
        return true;
    default:
        return false;
    }
}

MessageQueueServices sNeutral;
// Starts on the neutral object, so MessageQueues() never returns null.
std::atomic<MessageQueueServices*> sInstalled{&sNeutral};

} // namespace

// Constant-initialised: usable before start-up runs, as every core lock.
std::recursive_mutex gMessageQueueRegion;

MessageQueueServices& MessageQueues()
{
    return *sInstalled.load(std::memory_order_acquire);
}

void MessageQueues_Install(MessageQueueServices* services)
{
    sInstalled.store(services ? services : &sNeutral, std::memory_order_release);
}

void MessageQueueServices::Qin_Internal_ProcessSentMessages()
{
}

bool MessageQueueServices::Qin_Internal_ThreadQueueContainsMessageMatchingMask(DWORD, DWORD)
{
    return false;
}

bool MessageQueueServices::Qin_Internal_MessageMatchesMask(UINT message, DWORD mask, bool isSent)
{
    // Sent messages match only QS_SENDMESSAGE. Any posted-message bit admits every posted message,
    // so QS_POSTMESSAGE alone also matches WM_TIMER.
    if (isSent)
        return (mask & QS_SENDMESSAGE) != 0;
    if (mask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE))
        return true;
    switch (message) {
    case WM_HOTKEY: return (mask & QS_HOTKEY) != 0;
    case WM_PAINT: return (mask & QS_PAINT) != 0;
    case WM_MOUSEMOVE: return (mask & QS_MOUSEMOVE) != 0;
    case WM_INPUT: return (mask & QS_RAWINPUT) != 0;
    case WM_TIMER: return (mask & QS_TIMER) != 0;
    case WM_KEYDOWN: case WM_KEYUP: case WM_SYSKEYDOWN: case WM_SYSKEYUP: return (mask & QS_KEY) != 0;
    default: return IsMouseButton(message) && (mask & QS_MOUSEBUTTON) != 0;
    }
}

void MessageQueueServices::Qin_Internal_DeleteMessageQueue(void*)
{
}
