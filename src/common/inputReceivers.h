// Where host keyboard and mouse events go besides the windows: the
// DirectInput devices register one receiver per kind while a device is
// acquired, and the application's event dispatcher, the one router of host
// input, calls them on the main thread with a running sequence number. The
// globals are single stores without a lock.
#pragma once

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
extern unsigned char gDirectInputKeyboardExclusive;
extern unsigned char gDirectInputMouseExclusive;
