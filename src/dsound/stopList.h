// What the buffers of every device share: the 128 mixer bus numbers (a
// playing buffer owns one on its device's mixer) and the list of buffers
// waiting for their stop to be carried out on the render thread.
//
// Lock order: a buffer's lock, then the list's lock; the render
// notification takes the list alone and stops the buffers after leaving it.
#pragma once

#include <cstddef>
#include <vector>

class DirectSound8Imp;
class DirectSoundBuffer8;

// A bus number for a Play, decided in one look at the buses and the stops
// together. A free bus is taken (and returned). With every bus taken, a
// buffer whose stop waits for the next mix is taken off the list into
// `stopping`, for the caller to carry its stop out (its bus comes free) and
// ask again. Stops a render thread has taken and not yet carried out are
// waited for, however long that thread is kept from running: their buses
// come free at the end of its pass; not when `own`, the buffer asking, is
// among them, as that pass waits for its lock. -1 with a null `stopping`:
// every bus belongs to a buffer that plays on.
int StopList_ClaimSlot(DirectSoundBuffer8* own, DirectSoundBuffer8** stopping);
void StopList_GiveSlot(int slot);

// Queues the buffer unless it is there already.
void StopList_Queue(DirectSoundBuffer8* buffer);
// Takes it out again (a Play before the stop was carried out).
void StopList_Cancel(DirectSoundBuffer8* buffer);
// A buffer whose stop was carried out away from the render thread: a pass
// may still be pulling it, so its playing reference is dropped by its
// device's next render notification, when no pass can.
void StopList_QueueRelease(DirectSoundBuffer8* buffer);
// Moves the queued buffers of `device` into `stops` and those waiting for
// their playing reference to be dropped into `releases`. The stops count
// as in flight until StopList_StopsCarriedOut says they are done.
void StopList_Take(const DirectSound8Imp* device, std::vector<DirectSoundBuffer8*>* stops,
                   std::vector<DirectSoundBuffer8*>* releases);
void StopList_StopsCarriedOut(const std::vector<DirectSoundBuffer8*>& stops);
