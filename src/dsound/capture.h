// DirectSound capture: a capture device makes at most one capture buffer, a
// ring the host's input unit fills slice by slice, directly when the game's
// rate is the device's and through a host converter when it is not. The
// game reads the ring through Lock and Unlock, which never hold up the
// input thread.
#pragma once

#include "common/waveFormatChecks.h"
#include "dsound/dsoundTypes.h"
#include "host/audio.h"
#include "kernel32/memory/gameBlock.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class DirectSoundCaptureBuffer8;

class DirectSoundCaptureBuffer8Imp : public ComImp {
public:
    explicit DirectSoundCaptureBuffer8Imp(void* wrapper);
    ~DirectSoundCaptureBuffer8Imp() override;

    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT GetCurrentPosition(DWORD* capture, DWORD* read);
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten);
    HRESULT GetStatus(DWORD* status);
    HRESULT Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second, DWORD* secondBytes,
                 DWORD flags);
    HRESULT Start(DWORD flags);
    HRESULT Stop();
    HRESULT Unlock(void* first, DWORD firstBytes, void* second, DWORD secondBytes);

    // Opens the input unit for a checked format and a ring of whole frames.
    HRESULT Open(const CheckedWaveFormat& format, DWORD ringBytes);
    bool HasFormat(const CheckedWaveFormat& format) const;

private:
    static std::int32_t CaptureCallback(void* context, std::uint32_t* flags, const host::AudioTimeStamp* time,
                                        std::uint32_t bus, std::uint32_t frames, host::AudioBufferList* data);
    static std::int32_t ConvertCallback(host::Converter* converter, std::uint32_t* packets,
                                        host::AudioBufferList* data, host::AudioPacketDescription** descriptions,
                                        void* context);
    // The slice just rendered, into the ring: as it is, or converted.
    void StoreLocked(const BYTE* data, DWORD bytes);
    void ConvertLocked();
    // The end of the ring reached by a buffer that does not loop.
    void FinishLocked();

    CheckedWaveFormat mFormat;
    host::AudioFormat mCaptureFormat{};
    host::AudioFormat mDeviceSideFormat{};
    std::unique_ptr<host::AudioUnit> mUnit;
    std::unique_ptr<host::Converter> mConverter;
    // The game reads it through Lock's pointers.
    GameBlock mRing;
    DWORD mWritePosition = 0;
    std::atomic<bool> mCapturing{false};
    std::atomic<bool> mLooping{false};
    // The slice being converted and how far the converter has read it.
    std::vector<BYTE> mRendered;
    DWORD mRenderedBytes = 0;
    DWORD mReadOffset = 0;
    DWORD mLockedFirst = 0;
    DWORD mLockedSecond = 0;
    mutable std::mutex mLock;
};

class DirectSoundCaptureBuffer8 final
    : public ComWrapper<IDirectSoundCaptureBufferQIN, DirectSoundCaptureBuffer8Imp> {
public:
    HRESULT WINAPI GetCaps(void*) override { return DS_OK; }
    HRESULT WINAPI GetCurrentPosition(DWORD* capture, DWORD* read) override
    {
        return mImp.GetCurrentPosition(capture, read);
    }
    HRESULT WINAPI GetFormat(WAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten) override
    {
        return mImp.GetFormat(format, sizeAllocated, sizeWritten);
    }
    HRESULT WINAPI GetStatus(DWORD* status) override { return mImp.GetStatus(status); }
    HRESULT WINAPI Initialize(IDirectSoundCaptureQIN*, const DSCBUFFERDESC*) override
    {
        return DSERR_ALREADYINITIALIZED;
    }
    HRESULT WINAPI Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second,
                        DWORD* secondBytes, DWORD flags) override
    {
        return mImp.Lock(offset, bytes, first, firstBytes, second, secondBytes, flags);
    }
    HRESULT WINAPI Start(DWORD flags) override { return mImp.Start(flags); }
    HRESULT WINAPI Stop() override { return mImp.Stop(); }
    HRESULT WINAPI Unlock(void* first, DWORD firstBytes, void* second, DWORD secondBytes) override
    {
        return mImp.Unlock(first, firstBytes, second, secondBytes);
    }
    HRESULT WINAPI GetObjectInPath(const GUID*, DWORD, const IID*, void** out) override
    {
        if (out)
            *out = nullptr;
        return DS_OK;
    }
    HRESULT WINAPI GetFXStatus(DWORD, DWORD*) override { return DS_OK; }
};

class DirectSoundCapture8Imp : public ComImp {
public:
    explicit DirectSoundCapture8Imp(void* wrapper);
    ~DirectSoundCapture8Imp() override;

    HRESULT CreateCaptureBuffer(const DSCBUFFERDESC* description, IDirectSoundCaptureBufferQIN** buffer,
                                void* outer);

private:
    DirectSoundCaptureBuffer8* mBuffer = nullptr;
};

class DirectSoundCapture8 final : public ComWrapper<IDirectSoundCaptureQIN, DirectSoundCapture8Imp> {
public:
    HRESULT WINAPI CreateCaptureBuffer(const DSCBUFFERDESC* description, IDirectSoundCaptureBufferQIN** buffer,
                                       void* outer) override
    {
        return mImp.CreateCaptureBuffer(description, buffer, outer);
    }
    // The device's capabilities are not offered.
    HRESULT WINAPI GetCaps(void*) override { return static_cast<HRESULT>(0xFFFFFFFF); }
    HRESULT WINAPI Initialize(const GUID*) override { return DS_OK; }
};

HRESULT WINAPI Qin_DirectSoundCaptureCreate(const GUID* pcGuidDevice, IDirectSoundCaptureQIN** ppDSC,
                                            void* pUnkOuter);
HRESULT WINAPI Qin_DirectSoundCaptureCreate8(const GUID* pcGuidDevice, IDirectSoundCaptureQIN** ppDSC8,
                                             void* pUnkOuter);
HRESULT WINAPI Qin_DirectSoundCaptureEnumerateA(LPDSENUMCALLBACKA pDSEnumCallback, void* pContext);
HRESULT WINAPI Qin_DirectSoundCaptureEnumerateW(LPDSENUMCALLBACKW pDSEnumCallback, void* pContext);
