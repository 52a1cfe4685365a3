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

// A free bus number, now owned by the caller; -1 when all are taken.
int StopList_TakeSlot();
void StopList_GiveSlot(int slot);

// Queues the buffer unless it is there already.
void StopList_Queue(DirectSoundBuffer8* buffer);
// Takes it out again (a Play before the stop was carried out).
void StopList_Cancel(DirectSoundBuffer8* buffer);
// Takes out any one queued buffer, of whichever device; null when none
// waits. The caller carries its stop out.
DirectSoundBuffer8* StopList_TakeAny();
// A buffer whose stop was carried out away from the render thread: a pass
// may still be pulling it, so its playing reference is dropped by its
// device's next render notification, when no pass can.
void StopList_QueueRelease(DirectSoundBuffer8* buffer);
// Moves the queued buffers of `device` into `stops` and those waiting for
// their playing reference to be dropped into `releases`. The stops count
// as in flight until StopList_StopsCarriedOut says they are done.
void StopList_Take(const DirectSound8Imp* device, std::vector<DirectSoundBuffer8*>* stops,
                   std::vector<DirectSoundBuffer8*>* releases);
void StopList_StopsCarriedOut(std::size_t count);
// For a Play that found every bus taken and no queued stop to take over:
// waits (a short while at most) for stops a render thread has taken but not
// yet carried out, whose buses are about to come free. True when some were
// in flight and all are now done, so that taking a bus is worth a retry.
bool StopList_WaitForStopsInFlight();
