// What the buffers of every device share: the 128 mixer bus numbers (a
// playing buffer owns one on its device's mixer) and the lists of stops:
// queued for the next mix, taken by a render pass, or taken by a Play at
// the bus limit that takes the stopping buffer's bus over.
//
// A buffer whose stop is queued or taken plays until the thread that took
// the stop carries it out, and it is in one of these lists at most: a stop
// asked for again before then is not queued a second time but left to that
// thread, which finds it when it gets to the buffer. So no other thread can
// stop the buffer early and drop the playing reference the taker's pointer
// relies on, and carrying a stop out takes the buffer off every list.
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
// come free as it carries them out; not when `own`, the buffer asking, is
// among them, as that pass would wait for its lock. -1 with a null
// `stopping`: every bus belongs to a buffer that plays on.
int StopList_ClaimSlot(DirectSoundBuffer8* own, DirectSoundBuffer8** stopping);
void StopList_GiveSlot(int slot);

// Queues the buffer's stop unless it is queued already or taken and not yet
// carried out. Called with the buffer's lock held.
void StopList_Queue(DirectSoundBuffer8* buffer);
// Takes it out again (a Play before the stop was carried out).
void StopList_Cancel(DirectSoundBuffer8* buffer);
// Whoever took the buffer's stop has got to it, with the buffer's lock held,
// and carried the stop out (giving back `slot`, its bus) or found it called
// off (`slot` -1): the buffer leaves the lists of stops, and Plays waiting
// for a render pass's stops look again.
void StopList_StopCarriedOut(DirectSoundBuffer8* buffer, int slot);
// A buffer whose stop was carried out away from the render thread: a pass
// may still be pulling it, so its playing reference is dropped by its
// device's next render notification, when no pass can.
void StopList_QueueRelease(DirectSoundBuffer8* buffer);
// Moves the queued buffers of `device` into `stops` and those waiting for
// their playing reference to be dropped into `releases`. The stops count
// as in flight until their StopList_StopCarriedOut.
void StopList_Take(const DirectSound8Imp* device, std::vector<DirectSoundBuffer8*>* stops,
                   std::vector<DirectSoundBuffer8*>* releases);
// The buffer is being destroyed: it leaves every list. True when one still
// held it, which no path should leave behind.
bool StopList_Forget(const DirectSoundBuffer8* buffer);
// Whether any list here holds the buffer. Only its address is compared, so
// a buffer that is gone may be asked about.
bool StopList_Holds(const DirectSoundBuffer8* buffer);
