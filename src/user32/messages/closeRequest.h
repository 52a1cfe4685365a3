// The user's request to close a game window, as the window's thread takes
// it. The main thread gives the game a while to answer the WM_CLOSE it
// posts, counted from when the game takes the message, and tells a game
// still working through what it was sent before from one that hangs by
// when it last took a message. The queue notes what the window's thread
// takes.
#pragma once

#include "user32/windows/windowLayerServices.h"

// Posts WM_CLOSE to the window and watches its thread's queue from now
// on, in place of any earlier request. FALSE when the window is not
// listed or its queue is full.
BOOL CloseRequest_Post(HWND window);
// What the window's thread has taken since the request.
CloseRequestProgress CloseRequest_Progress();

// With gMessageQueueRegion held: the calling thread took `msg` from its
// posted messages.
void CloseRequest_NoteTaken(const MSG& msg);
// With gMessageQueueRegion held: the window's unread messages are dropped,
// a WM_CLOSE among them with the window it asked to close.
void CloseRequest_NoteWindowGone(HWND window);
