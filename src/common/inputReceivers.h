// Where host keyboard and mouse events go besides the windows: the
// DirectInput devices register one receiver per kind while a device is
// acquired, and the application's event dispatcher, the one router of host
// input, calls them on the main thread with a running sequence number.
//
// The dispatcher holds the registration lock while it reads a global and
// calls the receiver it names; a device stops receiving through
// InputReceivers_Unregister*, which takes the same lock, so once that has
// returned no call into the device is under way or to come and the device
// may be destroyed on any thread. The globals are single stores, read
// without the lock by the window layer's exclusive drops.
#pragma once

#include "host/thread.h"

#include <mutex>

class DirectKeyboardEventReceiver {
public:
    // `keyCode` is the host key code.
    virtual void ProcessKeyDown(unsigned long sequence, unsigned short keyCode) = 0;
    virtual void ProcessKeyUp(unsigned long sequence, unsigned short keyCode) = 0;
    // Releases every function key still held, numbering the items from
    // *sequenceCounter upwards and storing the next free number back.
    virtual void ReleaseFunctionKeys(unsigned long* sequenceCounter) = 0;
};

class DirectMouseEventReceiver {
public:
    // The receiver fetches the motion itself (Display_GetLastMouseDelta).
    virtual void ProcessMouseMoved(unsigned long sequence) = 0;
    virtual void ProcessLeftMouseDown(unsigned long sequence) = 0;
    virtual void ProcessLeftMouseUp(unsigned long sequence) = 0;
    virtual void ProcessRightMouseDown(unsigned long sequence) = 0;
    virtual void ProcessRightMouseUp(unsigned long sequence) = 0;
    virtual void ProcessOtherMouseDown(unsigned long sequence) = 0;
    virtual void ProcessOtherMouseUp(unsigned long sequence) = 0;
    // 1200 per host wheel notch.
    virtual void ProcessScrollWheel(unsigned long sequence, int delta) = 0;
};

extern DirectKeyboardEventReceiver* gKeyboardEventReceiver;
extern DirectMouseEventReceiver* gMouseEventReceiver;
// The sequence number of the next host event.
extern unsigned long gDirectInputSequenceCount;
// The tick count (GetTickCount's clock) the items of the event being
// delivered carry: when the host took the event. Set by the dispatcher,
// under the registration lock, before each receiver call.
extern unsigned long gDirectInputEventTime;
// The registered device holds its kind exclusively: the window layer drops
// that kind's messages.
extern unsigned char gDirectInputKeyboardExclusive;
extern unsigned char gDirectInputMouseExclusive;

// Held by the dispatcher around each receiver call.
host::LightMutex& InputReceivers_Lock();

// The host event the dispatching thread is handing to the windows, and
// whether an exclusive device held the keyboard and the mouse when that
// event reached the receivers (read under the lock): its messages follow
// that, as on Windows, where a device let go or acquired between the two
// would otherwise give the game a key twice or lose it.
struct InputReceivers_Dispatch {
    bool keyboardExclusive;
    bool mouseExclusive;
};
// Null outside such a hand-over.
extern thread_local const InputReceivers_Dispatch* gInputReceiversDispatch;

// The acquired device takes the global, and the exclusive flag follows it.
void InputReceivers_RegisterKeyboard(DirectKeyboardEventReceiver* receiver, bool exclusive);
void InputReceivers_RegisterMouse(DirectMouseEventReceiver* receiver, bool exclusive);
// Empties the global and clears the exclusive flag while the global still
// names `receiver` (a device acquired later keeps its input); true when it
// did. Either way no call into `receiver` runs once this returns.
bool InputReceivers_UnregisterKeyboard(DirectKeyboardEventReceiver* receiver);
bool InputReceivers_UnregisterMouse(DirectMouseEventReceiver* receiver);
