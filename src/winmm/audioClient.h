// The audio client in shared mode: a host output unit whose client format
// is the game's own PCM or float, fed from the buffers the game releases
// through its render client, in order. The render thread copies and never
// allocates or frees; played buffers are freed on the game's next call.
// Event-driven clients get their event set after every pull. A capture
// client opens nothing and answers that there is no data.
#pragma once

#include "common/comobject.h"
#include "common/winaudio.h"
#include "host/audio.h"

#include <deque>
#include <memory>
#include <mutex>

// Failure codes for the audio client interfaces. AUDCLNT_S_BUFFER_EMPTY has its high bit clear, so
// SUCCEEDED counts it as success and a caller can go on past it.
constexpr HRESULT AUDCLNT_E_NOT_INITIALIZED = static_cast<HRESULT>(0x88890001);
constexpr HRESULT AUDCLNT_E_ALREADY_INITIALIZED = static_cast<HRESULT>(0x88890002);
constexpr HRESULT AUDCLNT_E_DEVICE_INVALIDATED = static_cast<HRESULT>(0x88890004);
constexpr HRESULT AUDCLNT_E_NOT_STOPPED = static_cast<HRESULT>(0x88890005);
constexpr HRESULT AUDCLNT_E_BUFFER_TOO_LARGE = static_cast<HRESULT>(0x88890006);
constexpr HRESULT AUDCLNT_E_OUT_OF_ORDER = static_cast<HRESULT>(0x88890007);
constexpr HRESULT AUDCLNT_E_UNSUPPORTED_FORMAT = static_cast<HRESULT>(0x88890008);
constexpr HRESULT AUDCLNT_E_INVALID_SIZE = static_cast<HRESULT>(0x88890009);
constexpr HRESULT AUDCLNT_E_BUFFER_OPERATION_PENDING = static_cast<HRESULT>(0x8889000B);
constexpr HRESULT AUDCLNT_E_SERVICE_NOT_RUNNING = static_cast<HRESULT>(0x88890010);
constexpr HRESULT AUDCLNT_E_EVENTHANDLE_NOT_SET = static_cast<HRESULT>(0x88890014);
constexpr HRESULT AUDCLNT_E_BUFFER_SIZE_ERROR = static_cast<HRESULT>(0x88890016);
constexpr HRESULT AUDCLNT_S_BUFFER_EMPTY = static_cast<HRESULT>(0x08890001);

// The first four are bits of Initialize's streamFlags. AUDCLNT_BUFFERFLAGS_SILENT is a
// ReleaseBuffer flag instead, and a silent release matches the null data that Played keeps for
// silence.
constexpr DWORD AUDCLNT_STREAMFLAGS_EVENTCALLBACK = 0x40000;
constexpr DWORD AUDCLNT_STREAMFLAGS_NOPERSIST = 0x80000;
constexpr DWORD AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY = 0x08000000;
constexpr DWORD AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM = 0x80000000;
constexpr DWORD AUDCLNT_BUFFERFLAGS_SILENT = 0x2;
constexpr DWORD AUDCLNT_SHAREMODE_SHARED = 0;

// 100-nanosecond units.
using REFERENCE_TIME = LONGLONG;
// Both are in the 100-nanosecond units above. kDevicePeriod of 100000 is 10 ms and kMinimumPeriod
// of 30000 is 3 ms.
constexpr REFERENCE_TIME kDevicePeriod = 100000;
constexpr REFERENCE_TIME kMinimumPeriod = 30000;

// The game calls these pure virtuals through a COM vtable, so their order must stay as declared.
// The protected destructor means no one deletes through an interface pointer, and lifetime goes
// through Release.
class IAudioClientQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI Initialize(DWORD shareMode, DWORD streamFlags, REFERENCE_TIME bufferDuration,
                                      REFERENCE_TIME periodicity, const WAVEFORMATEX* format,
                                      const GUID* session) = 0;
    virtual HRESULT WINAPI GetBufferSize(UINT* frames) = 0;
    virtual HRESULT WINAPI GetStreamLatency(REFERENCE_TIME* latency) = 0;
    virtual HRESULT WINAPI GetCurrentPadding(UINT* frames) = 0;
    virtual HRESULT WINAPI IsFormatSupported(DWORD shareMode, const WAVEFORMATEX* format,
                                             WAVEFORMATEX** closest) = 0;
    virtual HRESULT WINAPI GetMixFormat(WAVEFORMATEX** format) = 0;
    virtual HRESULT WINAPI GetDevicePeriod(REFERENCE_TIME* defaultPeriod, REFERENCE_TIME* minimumPeriod) = 0;
    virtual HRESULT WINAPI Start() = 0;
    virtual HRESULT WINAPI Stop() = 0;
    virtual HRESULT WINAPI Reset() = 0;
    virtual HRESULT WINAPI SetEventHandle(HANDLE event) = 0;
    virtual HRESULT WINAPI GetService(const IID* riid, void** object) = 0;

protected:
    ~IAudioClientQIN() = default;
};

class IAudioRenderClientQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI GetBuffer(UINT frames, BYTE** data) = 0;
    virtual HRESULT WINAPI ReleaseBuffer(UINT frames, DWORD flags) = 0;

protected:
    ~IAudioRenderClientQIN() = default;
};

class IAudioCaptureClientQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI GetBuffer(BYTE** data, UINT* frames, DWORD* flags, ULONGLONG* devicePosition,
                                     ULONGLONG* counterPosition) = 0;
    virtual HRESULT WINAPI ReleaseBuffer(UINT frames) = 0;
    virtual HRESULT WINAPI GetNextPacketSize(UINT* frames) = 0;

protected:
    ~IAudioCaptureClientQIN() = default;
};

// Forward declarations are enough here because AudioClientImp holds only plain pointers to these
// clients.
class AudioRenderClient;
class AudioCaptureClient;

// Holds the state that the game's calls and the host render thread share. The fields after
// mPendingFrames are touched only under mLock, so the render thread can read the queue while the
// game appends to it.
class AudioClientImp : public ComImp {
public:
    AudioClientImp(void* wrapper, std::uint32_t device, bool capture);
    ~AudioClientImp() override;

    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT Initialize(DWORD shareMode, DWORD streamFlags, REFERENCE_TIME bufferDuration, REFERENCE_TIME periodicity,
                       const WAVEFORMATEX* format, const GUID* session);
    HRESULT GetBufferSize(UINT* frames);
    HRESULT GetStreamLatency(REFERENCE_TIME* latency);
    HRESULT GetCurrentPadding(UINT* frames);
    HRESULT IsFormatSupported(DWORD shareMode, const WAVEFORMATEX* format, WAVEFORMATEX** closest);
    HRESULT GetMixFormat(WAVEFORMATEX** format);
    HRESULT GetDevicePeriod(REFERENCE_TIME* defaultPeriod, REFERENCE_TIME* minimumPeriod);
    HRESULT Start();
    HRESULT Stop();
    HRESULT Reset();
    HRESULT SetEventHandle(HANDLE event);
    HRESULT GetService(const IID* riid, void** object);

    // For the render client.
    HRESULT TakeBuffer(UINT frames, BYTE** data);
    // Has the same signature as the render client's ReleaseBuffer, just as TakeBuffer matches its
    // GetBuffer.
    HRESULT GiveBuffer(UINT frames, DWORD flags);
    // Each client clears the pointer here when it goes, so this object never calls into a client
    // that is gone.
    void ForgetRenderClient() { mRenderClient = nullptr; }
    void ForgetCaptureClient() { mCaptureClient = nullptr; }

private:
    // One buffer the game released. It stays in mQueue after it has played until FreePlayedLocked
    // takes it out, so the render thread itself never frees anything.
    struct Played {
        BYTE* data; // low memory; null for silence
        // Counted in frames, not bytes: multiply by mFrameBytes to get the byte length.
        UINT frames;
    };

    // Static because the host unit takes a plain function plus a context pointer. It runs on the
    // render thread, which may only copy, so it must not allocate, free or block for long.
    static std::int32_t RenderCallback(void* context, std::uint32_t* flags, const host::AudioTimeStamp* time,
                                       std::uint32_t bus, std::uint32_t frames, host::AudioBufferList* data);
    // By the queue rule at mLock, the padding is the frames of the entries from mNext on, less
    // mOffset. For example, entries of 480 and 480 frames with mOffset 100 give 860.
    UINT PaddingLocked() const;
    // Moves played entries into the caller's deque, so their memory can be released once mLock is
    // no longer held.
    void FreePlayedLocked(std::deque<Played>* freed);
    void DropAllBuffers();

    std::uint32_t mDevice;
    bool mCapture;
    bool mInitialized = false;
    bool mStarted = false;
    bool mEventDriven = false;
    HANDLE mEvent = nullptr;
    WAVEFORMATEXTENSIBLE mFormat{};
    // Bytes in one frame of mFormat. For example, 16-bit stereo PCM gives 4, so a 480-frame buffer
    // is 1920 bytes.
    UINT mFrameBytes = 0;
    UINT mBufferFrames = 0;
    // The host output unit that this object owns. It is destroyed with the client.
    std::unique_ptr<host::AudioUnit> mUnit;
    // Plain pointers: each client holds a reference on this one and clears
    // its pointer when it goes.
    AudioRenderClient* mRenderClient = nullptr;
    AudioCaptureClient* mCaptureClient = nullptr;

    // The buffer handed out to the game and not yet released, with its frame count in
    // mPendingFrames.
    BYTE* mPending = nullptr;
    UINT mPendingFrames = 0;

    // Under mLock: the released buffers in order; those before mNext have
    // been played (and wait to be freed), mNext plays from mOffset.
    mutable std::mutex mLock;
    std::deque<Played> mQueue;
    // mNext is an index into mQueue and mOffset is in frames within that entry. An mNext equal to
    // the queue's size means nothing is left to play.
    std::size_t mNext = 0;
    UINT mOffset = 0;
};

// Each override forwards to mImp unchanged. The WINAPI methods are the vtable the game sees, and
// the Imp holds the logic.
class AudioClient final : public ComWrapper<IAudioClientQIN, AudioClientImp> {
public:
    using ComWrapper::ComWrapper;
    HRESULT WINAPI Initialize(DWORD shareMode, DWORD streamFlags, REFERENCE_TIME bufferDuration,
                              REFERENCE_TIME periodicity, const WAVEFORMATEX* format, const GUID* session) override
    {
        return mImp.Initialize(shareMode, streamFlags, bufferDuration, periodicity, format, session);
    }
    HRESULT WINAPI GetBufferSize(UINT* frames) override { return mImp.GetBufferSize(frames); }
    HRESULT WINAPI GetStreamLatency(REFERENCE_TIME* latency) override { return mImp.GetStreamLatency(latency); }
    HRESULT WINAPI GetCurrentPadding(UINT* frames) override { return mImp.GetCurrentPadding(frames); }
    HRESULT WINAPI IsFormatSupported(DWORD shareMode, const WAVEFORMATEX* format, WAVEFORMATEX** closest) override
    {
        return mImp.IsFormatSupported(shareMode, format, closest);
    }
    HRESULT WINAPI GetMixFormat(WAVEFORMATEX** format) override { return mImp.GetMixFormat(format); }
    HRESULT WINAPI GetDevicePeriod(REFERENCE_TIME* defaultPeriod, REFERENCE_TIME* minimumPeriod) override
    {
        return mImp.GetDevicePeriod(defaultPeriod, minimumPeriod);
    }
    HRESULT WINAPI Start() override { return mImp.Start(); }
    HRESULT WINAPI Stop() override { return mImp.Stop(); }
    HRESULT WINAPI Reset() override { return mImp.Reset(); }
    HRESULT WINAPI SetEventHandle(HANDLE event) override { return mImp.SetEventHandle(event); }
    HRESULT WINAPI GetService(const IID* riid, void** object) override { return mImp.GetService(riid, object); }
};

// The render and capture clients: each holds a reference on its audio
// client for as long as it lives.
class AudioRenderClientImp : public ComImp {
public:
    // Takes the audio client whose TakeBuffer and GiveBuffer serve this object's GetBuffer and
    // ReleaseBuffer.
    AudioRenderClientImp(void* wrapper, AudioClient* client);
    ~AudioRenderClientImp() override;
    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT GetBuffer(UINT frames, BYTE** data);
    HRESULT ReleaseBuffer(UINT frames, DWORD flags);

private:
    // This object holds a reference on the client for its whole lifetime, so the pointer stays
    // valid.
    AudioClient* mClient;
};

class AudioRenderClient final : public ComWrapper<IAudioRenderClientQIN, AudioRenderClientImp> {
public:
    using ComWrapper::ComWrapper;
    HRESULT WINAPI GetBuffer(UINT frames, BYTE** data) override { return mImp.GetBuffer(frames, data); }
    HRESULT WINAPI ReleaseBuffer(UINT frames, DWORD flags) override { return mImp.ReleaseBuffer(frames, flags); }
};

class AudioCaptureClientImp : public ComImp {
public:
    AudioCaptureClientImp(void* wrapper, AudioClient* client);
    ~AudioCaptureClientImp() override;
    HRESULT QueryInterface(const IID* riid, void** object);

private:
    AudioClient* mClient;
};

// GetBuffer and GetNextPacketSize are defined elsewhere. ReleaseBuffer accepts any count and
// succeeds, because a capture client never hands out data.
class AudioCaptureClient final : public ComWrapper<IAudioCaptureClientQIN, AudioCaptureClientImp> {
public:
    using ComWrapper::ComWrapper;
    HRESULT WINAPI GetBuffer(BYTE** data, UINT* frames, DWORD* flags, ULONGLONG* devicePosition,
                             ULONGLONG* counterPosition) override;
    HRESULT WINAPI ReleaseBuffer(UINT) override { return S_OK; }
    HRESULT WINAPI GetNextPacketSize(UINT* frames) override;
};

// A new audio client of a host device, as IMMDevice::Activate makes it.
IUnknownQIN* AudioClient_New(std::uint32_t device, bool capture);
