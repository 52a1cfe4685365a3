/*
 * Implements DirectSound capture on top of a host input unit. CreateCaptureBuffer checks the
 * game's description and opens one DirectSoundCaptureBuffer8Imp. Open binds the unit to the
 * default input device at the device's own rate and adds a converter when that rate differs from
 * the game's. Once Start runs, CaptureCallback renders each slice under mLock and either copies it
 * into the ring (StoreLocked) or feeds it to the converter (ConvertLocked, which pulls input
 * through ConvertCallback). A buffer that does not loop stops itself through FinishLocked when its
 * ring is full. The exports accept only the driver's own GUID, the default capture GUID or the
 * null GUID.
 */
#include "dsound/capture.h"

#include "common/guids.h"
#include "common/logging.h"

#include <algorithm>
#include <cstring>

namespace {

// The description the ANSI enumeration passes to the game's callback.
const char* const kCaptureDescription = "Core Audio Capture Driver";

// Compares the two GUIDs byte for byte, so any difference in any field counts as a mismatch.
bool Same(const GUID* a, const GUID& b)
{
    return std::memcmp(a, &b, sizeof(GUID)) == 0;
}

// The input procedure's answer when the slice is used up: the converter
// stops filling and keeps what it has not turned into output yet.
constexpr std::int32_t kSliceUsedUp = 1;

} // namespace

// --- The capture buffer -----------------------------------------------------------------------------

DirectSoundCaptureBuffer8Imp::DirectSoundCaptureBuffer8Imp(void* wrapper)
    : ComImp("DirectSoundCaptureBuffer8Imp", wrapper)
{
}

// Stopping before the reset means the unit is never freed while it could still call
// CaptureCallback with this object as context.
DirectSoundCaptureBuffer8Imp::~DirectSoundCaptureBuffer8Imp()
{
    // Stopped while the unit is still there for a callback in progress; no
    // callback runs once Stop has returned.
    if (mUnit)
        mUnit->Stop();
    mUnit.reset();
}

// Any failure before the end returns with mUnit still empty: the local unique_ptr frees the
// half-set-up unit, and the object is not bound to the input callback.
HRESULT DirectSoundCaptureBuffer8Imp::Open(const CheckedWaveFormat& format, DWORD ringBytes)
{
    std::uint32_t device = host::AudioDevices::DefaultInput();
    if (!device) {
        Qin_Log(QIN_LOG_ERROR, "DirectSoundCaptureBuffer8Imp::Initialize - there is no input device");
        return E_INVALIDARG;
    }
    host::AudioError error = host::AudioError::None;
    std::unique_ptr<host::AudioUnit> unit = host::AudioUnit::OpenInput(device, &error);
    if (!unit) {
        Qin_Log(QIN_LOG_ERROR, "DirectSoundCaptureBuffer8Imp::Initialize - the input unit did not open: %s",
                host::AudioErrorName(error));
        return E_INVALIDARG;
    }
    mFormat = format;
    // The unit's client format keeps the game's sample layout but takes the device's rate, so the
    // unit renders without resampling. Any change of rate is left to the converter.
    mCaptureFormat = WaveFormat_HostFormat(format);
    mDeviceSideFormat = mCaptureFormat;
    mDeviceSideFormat.sampleRate = unit->DeviceFormat().sampleRate;
    if ((error = unit->SetClientFormat(mDeviceSideFormat)) != host::AudioError::None) {
        Qin_Log(QIN_LOG_ERROR, "DirectSoundCaptureBuffer8Imp::Initialize - internal error 11: %s",
                host::AudioErrorName(error));
        return E_INVALIDARG;
    }
    // The converter is made only when the rates differ. For example, a 44100 Hz game on a 48000 Hz
    // device converts 48000 to 44100, while a 48000 Hz game stores slices directly.
    if (mDeviceSideFormat.sampleRate != mCaptureFormat.sampleRate) {
        mConverter = host::Converter::Create(mDeviceSideFormat, mCaptureFormat, &error);
        if (!mConverter) {
            Qin_Log(QIN_LOG_ERROR, "DirectSoundCaptureBuffer8Imp::Initialize - internal error 12: %s",
                    host::AudioErrorName(error));
            return E_INVALIDARG;
        }
    }
    // Sized for a period now; a longer one grows it on the input thread.
    mRendered.resize(std::size_t{std::max<std::uint32_t>(unit->BufferFrames(), 1)} * mDeviceSideFormat.bytesPerFrame);
    if (!mRing.Allocate(ringBytes)) {
        Qin_Log(QIN_LOG_ERROR, "DirectSoundCaptureBuffer8Imp::Initialize - no memory for a ring of %u bytes", ringBytes);
        return E_OUTOFMEMORY;
    }
    // A new ring is filled from its start.
    mWritePosition = 0;
    // The callback is bound last, after the ring and mRendered exist, so it never sees a partly
    // opened buffer.
    if ((error = unit->SetInputCallback(CaptureCallback, this)) != host::AudioError::None) {
        Qin_Log(QIN_LOG_ERROR, "DirectSoundCaptureBuffer8Imp::Initialize - internal error 9: %s",
                host::AudioErrorName(error));
        return E_INVALIDARG;
    }
    mUnit = std::move(unit);
    return DS_OK;
}

// Only these four fields decide whether an existing buffer can be handed out again for a new
// description.
bool DirectSoundCaptureBuffer8Imp::HasFormat(const CheckedWaveFormat& format) const
{
    return format.samples == mFormat.samples && format.channels == mFormat.channels && format.bits == mFormat.bits &&
           format.rate == mFormat.rate;
}

// IUnknown gives back the wrapper, not this implementation object, after counting the new
// reference. Every other interface is decided by ComImp.
HRESULT DirectSoundCaptureBuffer8Imp::QueryInterface(const IID* riid, void** object)
{
    if (!object)
        return E_INVALIDARG;
    if (riid && *riid == IID_IUnknown) {
        AddRef();
        *object = mWrapper;
        return S_OK;
    }
    return ComImp::QueryInterface(riid, object);
}

// A second Start while capturing returns DS_OK and does not change the looping flag set by the
// first.
HRESULT DirectSoundCaptureBuffer8Imp::Start(DWORD flags)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (mCapturing.load())
        return DS_OK;
    // A buffer that filled its ring once starts over.
    if (mWritePosition >= mRing.size())
        mWritePosition = 0;
    mLooping.store((flags & DSCBSTART_LOOPING) != 0);
    // The flag is set before the unit starts, so the first callback already finds the buffer
    // capturing. If the start fails, both flags go back to false.
    mCapturing.store(true);
    host::AudioError error = mUnit->Start();
    if (error != host::AudioError::None) {
        Qin_Log(QIN_LOG_ERROR, "Couldn't start audio capture - out of memory? (%s)", host::AudioErrorName(error));
        mCapturing.store(false);
        mLooping.store(false);
        return E_OUTOFMEMORY;
    }
    return DS_OK;
}

// The check is made without the lock. If the buffer has finished by itself, FinishLocked has
// already cleared the flag, and this returns at once.
HRESULT DirectSoundCaptureBuffer8Imp::Stop()
{
    if (!mCapturing.load())
        return DS_OK;
    // Outside the lock: the input callback that may be running takes it.
    host::AudioError error = mUnit->Stop();
    if (error != host::AudioError::None)
        Qin_Log(QIN_LOG_WARNING, "AudioOutputUnitStop() returns error %s!", host::AudioErrorName(error));
    std::lock_guard<std::mutex> guard(mLock);
    mCapturing.store(false);
    mLooping.store(false);
    // The reset happens with mLock held and mCapturing false, so no callback is converting at the
    // same time.
    if (mConverter)
        mConverter->Reset();
    return DS_OK;
}

// Both bits come from atomics, so this takes no lock and can run while a callback is in progress.
HRESULT DirectSoundCaptureBuffer8Imp::GetStatus(DWORD* status)
{
    if (!status)
        return E_INVALIDARG;
    *status = 0;
    if (mCapturing.load())
        *status |= DSCBSTATUS_CAPTURING;
    if (mLooping.load())
        *status |= DSCBSTATUS_LOOPING;
    return DS_OK;
}

// Both positions report the same value, the ring offset where the next captured byte will go.
HRESULT DirectSoundCaptureBuffer8Imp::GetCurrentPosition(DWORD* capture, DWORD* read)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (capture)
        *capture = mWritePosition;
    if (read)
        *read = mWritePosition;
    return DS_OK;
}

// With no format, a caller that passes sizeWritten learns how many bytes it needs. For example, it
// gets sizeof(WAVEFORMATEX) and can call again with that many.
HRESULT DirectSoundCaptureBuffer8Imp::GetFormat(WAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten)
{
    if (!format) {
        if (!sizeWritten)
            return E_INVALIDARG;
        *sizeWritten = sizeof(WAVEFORMATEX);
        return DS_OK;
    }
    if (sizeAllocated < sizeof(WAVEFORMATEX)) {
        Qin_Log(QIN_LOG_WARNING, "DirectSoundCaptureBuffer8Imp::GetFormat() into %u bytes", sizeAllocated);
        return E_INVALIDARG;
    }
    // The reply is built from the checked format and is always plain PCM. For example, 44100 Hz,
    // 16-bit stereo gives nBlockAlign 4 and nAvgBytesPerSec 176400.
    WAVEFORMATEX out{};
    out.wFormatTag = WAVE_FORMAT_PCM;
    out.nChannels = mFormat.channels;
    out.nSamplesPerSec = mFormat.rate;
    out.wBitsPerSample = mFormat.bits;
    out.nBlockAlign = static_cast<WORD>(mFormat.FrameBytes());
    out.nAvgBytesPerSec = mFormat.rate * mFormat.FrameBytes();
    std::memcpy(format, &out, sizeof out);
    if (sizeWritten)
        *sizeWritten = sizeof(WAVEFORMATEX);
    return DS_OK;
}

HRESULT DirectSoundCaptureBuffer8Imp::Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes,
                                           void** second, DWORD* secondBytes, DWORD flags)
{
    if (!first || !firstBytes) {
        Qin_Log(QIN_LOG_WARNING, "DirectSoundCaptureBuffer8Imp::Lock() without a place for the first part");
        return E_INVALIDARG;
    }
    // The pointers are handed out and the lock let go at once: the input
    // thread goes on capturing while the game reads.
    std::lock_guard<std::mutex> guard(mLock);
    auto size = static_cast<DWORD>(mRing.size());
    // DSCBLOCK_ENTIREBUFFER ignores the byte count and asks for the whole ring.
    DWORD count = flags & DSCBLOCK_ENTIREBUFFER ? size : bytes;
    if (count > size) {
        Qin_Log(QIN_LOG_WARNING, "DirectSoundCaptureBuffer8Imp::Lock() of %u bytes from a ring of %u", count, size);
        return E_INVALIDARG;
    }
    // Offsets past the end wrap around the ring. For example, offset 1200 in a ring of 1000
    // becomes 200.
    offset %= size;
    *first = mRing.data() + offset;
    DWORD secondCount = 0;
    // A span that crosses the end is split in two. For example, a ring of 1000 locked at 900 for
    // 300 bytes gives 100 bytes at 900 and 200 bytes at 0.
    if (offset + count > size) {
        *firstBytes = size - offset;
        secondCount = offset + count - size;
        if (second)
            *second = mRing.data();
    } else {
        *firstBytes = count;
        if (second)
            *second = nullptr;
    }
    if (secondBytes)
        *secondBytes = secondCount;
    // These sizes are kept only so that Unlock can compare them with what the game says it read.
    mLockedFirst = *firstBytes;
    mLockedSecond = secondCount;
    return DS_OK;
}

// Unlock moves nothing and always succeeds. It only logs a short read and forgets the locked
// sizes.
HRESULT DirectSoundCaptureBuffer8Imp::Unlock(void*, DWORD firstBytes, void*, DWORD secondBytes)
{
    std::lock_guard<std::mutex> guard(mLock);
    if (firstBytes < mLockedFirst)
        Qin_Log(QIN_LOG_DEBUG, "DirectSoundCaptureBuffer8Imp::Unlock - app read less bytes than it locked! (1)");
    if (secondBytes < mLockedSecond)
        Qin_Log(QIN_LOG_DEBUG, "DirectSoundCaptureBuffer8Imp::Unlock - app read less bytes than it locked! (2)");
    mLockedFirst = mLockedSecond = 0;
    return DS_OK;
}

// --- The input thread ---------------------------------------------------------------------------

std::int32_t DirectSoundCaptureBuffer8Imp::CaptureCallback(void* context, std::uint32_t*,
                                                           const host::AudioTimeStamp* time, std::uint32_t,
                                                           std::uint32_t frames, host::AudioBufferList*)
{
    // This runs on the input unit's thread and shares every field with the game's calls through
    // mLock.
    auto* self = static_cast<DirectSoundCaptureBuffer8Imp*>(context);
    std::lock_guard<std::mutex> guard(self->mLock);
    // A callback that arrives after Stop or FinishLocked cleared the flag renders nothing.
    if (!self->mCapturing.load())
        return 0;
    DWORD bytes = frames * self->mDeviceSideFormat.bytesPerFrame;
    // mRendered grows to fit the longest slice the unit delivers and never shrinks.
    if (self->mRendered.size() < bytes)
        self->mRendered.resize(bytes);
    host::AudioBufferList list{};
    list.count = 1;
    list.buffers[0] = {self->mDeviceSideFormat.channelsPerFrame, bytes, self->mRendered.data()};
    host::AudioError error = self->mUnit->Render(time, frames, &list);
    if (error != host::AudioError::None) {
        Qin_Log(QIN_LOG_WARNING, "AudioUnitRender error %s while converting sound!", host::AudioErrorName(error));
        // The render error goes back to the unit as the callback's status, and nothing is stored
        // from that slice.
        return static_cast<std::int32_t>(error);
    }
    if (self->mConverter) {
        // ConvertCallback reads the slice from mRendered, starting at offset 0, up to the byte
        // count the render reported.
        self->mRenderedBytes = list.buffers[0].bytes;
        self->mReadOffset = 0;
        self->ConvertLocked();
    } else {
        self->StoreLocked(self->mRendered.data(), list.buffers[0].bytes);
    }
    return 0;
}

// Without looping, only what fits before the end is kept. For example, a ring of 1000 at position
// 900 takes 100 of 300 bytes and then finishes.
void DirectSoundCaptureBuffer8Imp::StoreLocked(const BYTE* data, DWORD bytes)
{
    auto size = static_cast<DWORD>(mRing.size());
    if (!mLooping.load()) {
        DWORD n = std::min(bytes, size - mWritePosition);
        std::memcpy(mRing.data() + mWritePosition, data, n);
        mWritePosition += n;
        if (mWritePosition >= size)
            FinishLocked();
        return;
    }
    // A slice longer than the ring keeps its newest bytes but one ring's worth.
    DWORD n = std::min(bytes, size - 1);
    data += bytes - n;
    DWORD toEnd = size - mWritePosition;
    if (n > toEnd) {
        std::memcpy(mRing.data() + mWritePosition, data, toEnd);
        std::memcpy(mRing.data(), data + toEnd, n - toEnd);
        mWritePosition = n - toEnd;
    } else {
        std::memcpy(mRing.data() + mWritePosition, data, n);
        mWritePosition = (mWritePosition + n) % size;
    }
}

void DirectSoundCaptureBuffer8Imp::ConvertLocked()
{
    auto size = static_cast<DWORD>(mRing.size());
    DWORD frameBytes = mCaptureFormat.bytesPerFrame;
    // Each pass offers the converter the whole frames left before the ring's end. For example, a
    // 4000-byte ring of 4-byte frames at 0 offers 1000 frames.
    for (;;) {
        std::uint32_t room = (size - mWritePosition) / frameBytes;
        host::AudioBufferList out{};
        out.count = 1;
        out.buffers[0] = {mCaptureFormat.channelsPerFrame, room * frameBytes, mRing.data() + mWritePosition};
        std::uint32_t produced = room;
        host::AudioError error = mConverter->Fill(ConvertCallback, this, &produced, &out);
        // The converter reports an error when ConvertCallback runs out of input. That case is
        // expected and is not logged.
        if (error != host::AudioError::None && mConverter->LastInputStatus() != kSliceUsedUp)
            Qin_Log(QIN_LOG_WARNING, "Sound conversion error: %s (1)", host::AudioErrorName(error));
        mWritePosition += produced * frameBytes;
        // When fewer frames come back than there was room for, the slice is used up. When the
        // count equals the room, the ring's end was reached instead.
        if (produced < room)
            return; // the slice is used up; the converter keeps its rest
        if (!mLooping.load()) {
            FinishLocked();
            return;
        }
        // A looping buffer goes back to the ring's start and lets the converter continue with the
        // rest of the same slice.
        mWritePosition = 0;
    }
}

// Start later rewinds mWritePosition, because it is left at the ring's size here.
void DirectSoundCaptureBuffer8Imp::FinishLocked()
{
    // Stopping from the unit's own callback: this callback is its last.
    mUnit->Stop();
    mCapturing.store(false);
    mLooping.store(false);
}

// Inside the converter's Fill, on the input thread, the lock held.
std::int32_t DirectSoundCaptureBuffer8Imp::ConvertCallback(host::Converter*, std::uint32_t* packets,
                                                           host::AudioBufferList* data,
                                                           host::AudioPacketDescription**, void* context)
{
    auto* self = static_cast<DirectSoundCaptureBuffer8Imp*>(context);
    DWORD frameBytes = self->mDeviceSideFormat.bytesPerFrame;
    // Only whole device-side frames are handed over, and never more than the converter asked for
    // in *packets. The read offset moves past what was given.
    std::uint32_t available = (self->mRenderedBytes - self->mReadOffset) / frameBytes;
    if (!available) {
        *packets = 0;
        // Zero frames together with this status ends the current Fill and leaves the converter
        // waiting for the next slice.
        return kSliceUsedUp;
    }
    std::uint32_t count = std::min(available, *packets);
    data->buffers[0].data = self->mRendered.data() + self->mReadOffset;
    data->buffers[0].bytes = count * frameBytes;
    data->buffers[0].channels = self->mDeviceSideFormat.channelsPerFrame;
    self->mReadOffset += count * frameBytes;
    *packets = count;
    return 0;
}

// --- The capture device --------------------------------------------------------------------------

DirectSoundCapture8Imp::DirectSoundCapture8Imp(void* wrapper) : ComImp("DirectSoundCapture8Imp", wrapper) {}

// This releases the reference that mBuffer holds for the device.
DirectSoundCapture8Imp::~DirectSoundCapture8Imp()
{
    if (mBuffer)
        mBuffer->Release();
}

HRESULT DirectSoundCapture8Imp::CreateCaptureBuffer(const DSCBUFFERDESC* description,
                                                    IDirectSoundCaptureBufferQIN** buffer, void* outer)
{
    // An outer object is logged and otherwise ignored.
    if (outer)
        Qin_Log(QIN_LOG_WARNING, "pUnkOuter non-null in DirectSoundCapture8Imp::CreateCaptureBuffer!");
    if (!buffer)
        return E_INVALIDARG;
    *buffer = nullptr;
    // Descriptions of the older, shorter size are accepted. The size must be at least that large
    // before any field is read.
    if (!description || description->dwSize < kBufferDescriptionOldSize) {
        Qin_Log(QIN_LOG_WARNING, "CreateCaptureBuffer() without a buffer description of a known size");
        return E_INVALIDARG;
    }
    // The effect fields are in the newer description only.
    if (description->dwSize >= sizeof(DSCBUFFERDESC) && description->dwFXCount) {
        Qin_Log(QIN_LOG_ERROR, "DirectSoundCapture8Imp::CreateCaptureBuffer() doesn't support effects on buffer "
                               "presently. Add it.");
        return DSERR_NODRIVER;
    }
    if (description->dwFlags) {
        Qin_Log(QIN_LOG_ERROR,
                "DirectSoundCapture8Imp::CreateCaptureBuffer() doesn't support flags presently. Add it.");
        return DSERR_NODRIVER;
    }
    const WAVEFORMATEX* format = description->lpwfxFormat;
    if (!format) {
        Qin_Log(QIN_LOG_WARNING, "CreateCaptureBuffer() without a format");
        return E_INVALIDARG_OLE;
    }
    CheckedWaveFormat checked = WaveFormat_Check(format, false);
    if (!checked.Valid()) {
        Qin_Log(QIN_LOG_WARNING,
                "CreateCaptureBuffer() with a format that cannot be captured: tag 0x%x, %u channels, %u bits, "
                "%u Hz, block %u",
                format->wFormatTag, format->nChannels, format->wBitsPerSample, format->nSamplesPerSec,
                format->nBlockAlign);
        return DSERR_BADFORMAT;
    }
    DWORD bytes = description->dwBufferBytes;
    // The ring must be a nonzero, whole number of frames. For example, 4-byte frames allow 4000
    // bytes but not 4002 or 0.
    if (!bytes || bytes % checked.FrameBytes()) {
        Qin_Log(QIN_LOG_WARNING, "CreateCaptureBuffer() of %u bytes: not a whole number of %u-byte frames", bytes,
                checked.FrameBytes());
        return E_INVALIDARG;
    }
    // The device has one buffer only. Asking again with the same format returns that buffer with
    // one more reference, and any other format is refused.
    if (mBuffer) {
        if (!mBuffer->GetImplementation().HasFormat(checked)) {
            Qin_Log(QIN_LOG_WARNING, "CreateCaptureBuffer(): the device's buffer captures in another format");
            return DSERR_ALLOCATED;
        }
        Qin_Log(QIN_LOG_WARNING, "DirectSoundCapture8Imp::CreateCaptureBuffer() creates more than one buffer! "
                                 "Make sure its ok.");
        mBuffer->AddRef();
        *buffer = mBuffer;
        return DS_OK;
    }
    auto* created = new DirectSoundCaptureBuffer8;
    if (!created)
        return E_OUTOFMEMORY;
    // A ring the game's memory cannot hold is not a missing device.
    HRESULT opened = created->GetImplementation().Open(checked, bytes);
    if (opened != DS_OK) {
        // Release frees the failed buffer, and mBuffer stays empty, so a later call can try again.
        created->Release();
        return opened == E_OUTOFMEMORY ? DSERR_OUTOFMEMORY : DSERR_NODRIVER;
    }
    mBuffer = created;
    // mBuffer keeps a reference for the device, and this AddRef is for the one handed to the
    // caller.
    mBuffer->AddRef();
    *buffer = mBuffer;
    return DS_OK;
}

// --- Exports -------------------------------------------------------------------------------------

HRESULT WINAPI Qin_DirectSoundCaptureCreate8(const GUID* pcGuidDevice, IDirectSoundCaptureQIN** ppDSC8, void*)
{
    if (!ppDSC8)
        return E_INVALIDARG;
    // A null GUID pointer also picks this device.
    if (pcGuidDevice && !Same(pcGuidDevice, Qin_Sound_Capture_Driver_GUID) &&
        !Same(pcGuidDevice, DSDEVID_DefaultCapture) && !Same(pcGuidDevice, Qin_NULL_GUID)) {
        // The two extra characters give room beyond kGuidTextLength for the text that
        // Qin_GUID_To_Text writes.
        char text[kGuidTextLength + 2];
        Qin_GUID_To_Text(pcGuidDevice, text);
        Qin_Log(QIN_LOG_WARNING, "DirectSoundCaptureCreate8() of device %s, which is not here", text);
        *ppDSC8 = nullptr;
        return DSERR_NODRIVER;
    }
    // The device is returned without further setup. Buffers are opened later, in
    // CreateCaptureBuffer.
    auto* device = new DirectSoundCapture8;
    if (!device) {
        *ppDSC8 = nullptr;
        return E_OUTOFMEMORY;
    }
    *ppDSC8 = device;
    return DS_OK;
}

// Both exports hand out the same kind of device, and the outer object is ignored in both.
HRESULT WINAPI Qin_DirectSoundCaptureCreate(const GUID* pcGuidDevice, IDirectSoundCaptureQIN** ppDSC,
                                            void* pUnkOuter)
{
    return Qin_DirectSoundCaptureCreate8(pcGuidDevice, ppDSC, pUnkOuter);
}

// The game is told about exactly one capture device, and the callback's return value is not used.
HRESULT WINAPI Qin_DirectSoundCaptureEnumerateA(LPDSENUMCALLBACKA pDSEnumCallback, void* pContext)
{
    if (!pDSEnumCallback)
        return E_INVALIDARG;
    GUID device = Qin_Sound_Capture_Driver_GUID;
    // The game reads the texts: low copies.
    pDSEnumCallback(&device, GameMemory_ConstantText(kCaptureDescription), GameMemory_ConstantText(""), pContext);
    return DS_OK;
}

HRESULT WINAPI Qin_DirectSoundCaptureEnumerateW(LPDSENUMCALLBACKW pDSEnumCallback, void* pContext)
{
    if (!pDSEnumCallback)
        return E_INVALIDARG;
    GUID device = Qin_Sound_Capture_Driver_GUID;
    // The wide text is the same description as kCaptureDescription, in UTF-16.
    pDSEnumCallback(&device, GameMemory_ConstantText(u"Core Audio Capture Driver"), GameMemory_ConstantText(u""),
                    pContext);
    return DS_OK;
}
