// The video stream and its samples. A sample draws a frame only during its
// Update, into its own surface as Lock gives it then, inside the sample's
// rectangle, scaled to it and in the surface's format (32-bit BGRA, 24-bit
// BGR or 16-bit 5-6-5); other formats are refused when the sample is made.
#pragma once

#include "quartz/mmstream/mediaStream.h"

class DirectDrawMediaStreamImp : public MediaStreamImp {
public:
    DirectDrawMediaStreamImp(void* wrapper, AMMultiMediaStreamImp* owner, IUnknownQIN* directDraw);
    ~DirectDrawMediaStreamImp() override;
    HRESULT QueryInterface(const IID* riid, void** object);

    HRESULT AllocateSample(DWORD flags, IStreamSampleQIN** sample);
    HRESULT GetFormat(DDSURFACEDESC2* current, IUnknownQIN** palette, DDSURFACEDESC2* desired, DWORD* flags);
    HRESULT GetDirectDraw(IUnknownQIN** directDraw);
    HRESULT SetDirectDraw(IUnknownQIN* directDraw);
    HRESULT CreateSample(IDirectDrawSurface7QIN* surface, const RECT* rect, DWORD flags,
                         IDirectDrawStreamSampleQIN** sample);
    HRESULT GetTimePerFrame(STREAM_TIME* time);

private:
    // A system-memory surface of the movie's size in 32-bit BGRA, made
    // through the stream's DirectDraw object (one of its own when it has
    // none).
    HRESULT MakeSurface(IDirectDrawSurface7QIN** surface);

    IUnknownQIN* mDirectDraw = nullptr; // a reference held
};

class DirectDrawMediaStream final : public MediaStreamWrapper<IDirectDrawMediaStreamQIN, DirectDrawMediaStreamImp> {
public:
    using MediaStreamWrapper::MediaStreamWrapper;
    HRESULT WINAPI AllocateSample(DWORD flags, IStreamSampleQIN** sample) override
    {
        return mImp.AllocateSample(flags, sample);
    }
    HRESULT WINAPI GetFormat(DDSURFACEDESC2* current, IUnknownQIN** palette, DDSURFACEDESC2* desired,
                             DWORD* flags) override
    {
        return mImp.GetFormat(current, palette, desired, flags);
    }
    HRESULT WINAPI SetFormat(const DDSURFACEDESC2*, IUnknownQIN*) override { return S_OK; }
    HRESULT WINAPI GetDirectDraw(IUnknownQIN** directDraw) override { return mImp.GetDirectDraw(directDraw); }
    HRESULT WINAPI SetDirectDraw(IUnknownQIN* directDraw) override { return mImp.SetDirectDraw(directDraw); }
    HRESULT WINAPI CreateSample(IDirectDrawSurface7QIN* surface, const RECT* rect, DWORD flags,
                                IDirectDrawStreamSampleQIN** sample) override
    {
        return mImp.CreateSample(surface, rect, flags, sample);
    }
    HRESULT WINAPI GetTimePerFrame(STREAM_TIME* time) override { return mImp.GetTimePerFrame(time); }
};

class DirectDrawStreamSampleImp : public StreamSampleImp {
public:
    // Holds a reference on the surface; `rect` lies inside it.
    DirectDrawStreamSampleImp(void* wrapper, MediaStreamImp* stream, IDirectDrawSurface7QIN* surface,
                              const RECT& rect);
    ~DirectDrawStreamSampleImp() override;
    HRESULT QueryInterface(const IID* riid, void** object);

    HRESULT Update(DWORD flags, HANDLE event, void* apc);
    HRESULT CompletionStatus(DWORD flags);
    HRESULT GetSurface(IDirectDrawSurface7QIN** surface, RECT* rect);
    HRESULT SetRect(const RECT* rect);

private:
    IDirectDrawSurface7QIN* mSurface;
    RECT mRect;
    // The start of the frame the surface got last; -1 before the first.
    LONGLONG mFrameTime = -1;
    bool mEnded = false; // the last Update found no frame left
};

class DirectDrawStreamSample final : public StreamSampleWrapper<IDirectDrawStreamSampleQIN, DirectDrawStreamSampleImp> {
public:
    using StreamSampleWrapper::StreamSampleWrapper;
    HRESULT WINAPI Update(DWORD flags, HANDLE event, void* apc, DWORD_PTR) override
    {
        return mImp.Update(flags, event, apc);
    }
    HRESULT WINAPI CompletionStatus(DWORD flags, DWORD) override { return mImp.CompletionStatus(flags); }
    HRESULT WINAPI GetSurface(IDirectDrawSurface7QIN** surface, RECT* rect) override
    {
        return mImp.GetSurface(surface, rect);
    }
    HRESULT WINAPI SetRect(const RECT* rect) override { return mImp.SetRect(rect); }
};
