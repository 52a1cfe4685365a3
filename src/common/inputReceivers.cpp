/*
 * Stores the one keyboard receiver and the one mouse receiver with their exclusive flags. Each
 * receiver and its flag change together under InputReceivers_Lock, so the dispatcher never sees a
 * receiver paired with another receiver's flag.
 */
#include "common/inputReceivers.h"

DirectKeyboardEventReceiver* gKeyboardEventReceiver = nullptr;
DirectMouseEventReceiver* gMouseEventReceiver = nullptr;
unsigned long gDirectInputSequenceCount = 1;
unsigned long gDirectInputEventTime = 0;
unsigned char gDirectInputKeyboardExclusive = 0;
unsigned char gDirectInputMouseExclusive = 0;
thread_local const InputReceivers_Dispatch* gInputReceiversDispatch = nullptr;

namespace {

// Registering replaces whatever receiver was there, with no check of its own.
template <class Receiver>
void Register(Receiver** global, unsigned char* exclusiveFlag, Receiver* receiver, bool exclusive)
{
    std::lock_guard<host::LightMutex> guard(InputReceivers_Lock());
    *global = receiver;
    *exclusiveFlag = exclusive ? 1 : 0;
}

template <class Receiver>
bool Unregister(Receiver** global, unsigned char* exclusiveFlag, Receiver* receiver)
{
    std::lock_guard<host::LightMutex> guard(InputReceivers_Lock());
    // If a different receiver has registered since, the global and flag are left untouched; taking
    // the lock still waits out any dispatcher call in progress.
    if (*global != receiver)
        return false;
    *global = nullptr;
    *exclusiveFlag = 0;
    return true;
}

} // namespace

host::LightMutex& InputReceivers_Lock()
{
    static host::LightMutex lock;
    return lock;
}

void InputReceivers_RegisterKeyboard(DirectKeyboardEventReceiver* receiver, bool exclusive)
{
    Register(&gKeyboardEventReceiver, &gDirectInputKeyboardExclusive, receiver, exclusive);
}

void InputReceivers_RegisterMouse(DirectMouseEventReceiver* receiver, bool exclusive)
{
    Register(&gMouseEventReceiver, &gDirectInputMouseExclusive, receiver, exclusive);
}

bool InputReceivers_UnregisterKeyboard(DirectKeyboardEventReceiver* receiver)
{
    return Unregister(&gKeyboardEventReceiver, &gDirectInputKeyboardExclusive, receiver);
}

bool InputReceivers_UnregisterMouse(DirectMouseEventReceiver* receiver)
{
    return Unregister(&gMouseEventReceiver, &gDirectInputMouseExclusive, receiver);
}
