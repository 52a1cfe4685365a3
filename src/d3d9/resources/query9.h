// Queries: EVENT answers whether the GPU has passed the point where it was
// issued (a fence); OCCLUSION counts the samples that passed the depth and
// stencil tests between BEGIN and END (an OpenGL GL_SAMPLES_PASSED query);
// RESOURCEMANAGER answers zeros; every other type accepts its calls and
// does nothing.
//
// An OpenGL query object lives in the context current at BEGIN and only
// there: a result asked for on another thread is faked as visible, and a
// name dropped on another thread is deleted by its own context later
// (DeviceContexts' query queues).
#pragma once

#include "common/comobject.h"
#include "common/wind3d9device.h"
#include "d3d9/device/deviceResources.h"
#include "d3d9/device/resourceDevice.h"

#include <GL/glcorearb.h>

#include <memory>

class DeviceContexts;
class FenceManager;
class OpenGLContextCache;

struct IDirect3DQuery9 : public IUnknownQIN {
    virtual HRESULT WINAPI GetDevice(IDirect3DDevice9** ppDevice) = 0;
    virtual D3DQUERYTYPE WINAPI GetType() = 0;
    virtual DWORD WINAPI GetDataSize() = 0;
    virtual HRESULT WINAPI Issue(DWORD dwIssueFlags) = 0;
    virtual HRESULT WINAPI GetData(void* pData, DWORD dwSize, DWORD dwGetDataFlags) = 0;

protected:
    ~IDirect3DQuery9() = default;
};

class Direct3DQuery9Imp final : public IUnknownImp {
public:
    explicit Direct3DQuery9Imp(void* wrapper);
    ~Direct3DQuery9Imp() override;

    // The query holds no reference on its device; it forgets the device
    // (and leaves its GL name to die with the device's contexts) when the
    // device goes.
    void Initialize(const ResourceDevice& device, D3DQUERYTYPE type);

    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT GetDevice(IDirect3DDevice9** ppDevice);
    D3DQUERYTYPE GetType() const { return mType; }
    DWORD GetDataSize() const;
    HRESULT Issue(DWORD flags);
    HRESULT GetData(void* data, DWORD size, DWORD flags);

    enum State { kIdle, kIssuedBegin, kIssuedEnd, kIssuedAsked };
    State OcclusionState() const { return mState; }
    GLuint GLName() const { return mQuery; }

private:
    HRESULT IssueEvent(DWORD flags);
    HRESULT GetEventData(void* data, DWORD size);
    HRESULT IssueOcclusion(DWORD flags);
    HRESULT GetOcclusionData(void* data, DWORD size, DWORD flags);
    HRESULT GetResourceManagerData(void* data, DWORD size);
    // The calling thread's cache of the device's contexts; null when the
    // device is gone or has no context for this thread.
    OpenGLContextCache* CurrentCache();
    void ReleaseGLQuery();
    // The device is still there to delete names in.
    bool DeviceAlive() const { return mDevice.Resources() != nullptr; }

    DeviceLink mDevice;
    DeviceContexts* mContexts = nullptr;
    D3DQUERYTYPE mType = 0;
    std::unique_ptr<FenceManager> mFence;
    State mState = kIdle;
    OpenGLContextCache* mQueryContext = nullptr;
    GLuint mQuery = 0;
    DWORD mResult = 0;
};

class Direct3DQuery9 final : public ComWrapper<IDirect3DQuery9, Direct3DQuery9Imp> {
public:
    HRESULT WINAPI GetDevice(IDirect3DDevice9** ppDevice) override { return mImp.GetDevice(ppDevice); }
    D3DQUERYTYPE WINAPI GetType() override { return mImp.GetType(); }
    DWORD WINAPI GetDataSize() override { return mImp.GetDataSize(); }
    HRESULT WINAPI Issue(DWORD dwIssueFlags) override { return mImp.Issue(dwIssueFlags); }
    HRESULT WINAPI GetData(void* pData, DWORD dwSize, DWORD dwGetDataFlags) override
    {
        return mImp.GetData(pData, dwSize, dwGetDataFlags);
    }
};
