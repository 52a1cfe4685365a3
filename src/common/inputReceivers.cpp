#include "common/inputReceivers.h"

DirectKeyboardEventReceiver* gKeyboardEventReceiver = nullptr;
DirectMouseEventReceiver* gMouseEventReceiver = nullptr;
unsigned long gDirectInputSequenceCount = 1;
unsigned char gDirectInputKeyboardExclusive = 0;
unsigned char gDirectInputMouseExclusive = 0;
