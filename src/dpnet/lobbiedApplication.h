// IDirectPlay8LobbiedApplication: records the game's registration and says
// that no lobby launched it (there is none on this platform).
#pragma once

#include "dpnet/dplay8Types.h"

// Holds the registration state behind the COM wrapper. Its ComImp base is given the class name and
// the wrapper pointer.
class DirectPlay8LobbiedApplicationImp : public ComImp {
public:
    explicit DirectPlay8LobbiedApplicationImp(void* wrapper)
        : ComImp("DirectPlay8LobbiedApplicationImp", wrapper)
    {
    }
    ~DirectPlay8LobbiedApplicationImp() override;

    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT Initialize(void* context, PFNDPNMESSAGEHANDLER handler, DPNHANDLE* connection, DWORD flags);
    HRESULT Close(DWORD flags);

private:
    // Guards Initialize against a repeat call and Close against a call before Initialize.
    bool mInitialized = false;
    void* mContext = nullptr;
    PFNDPNMESSAGEHANDLER mHandler = nullptr;
    DWORD mFlags = 0;
};

// Only Initialize, Close and GetConnectionSettings do any work. The other methods accept their
// arguments and return S_OK without acting on them.
class DirectPlay8LobbiedApplication final
    : public ComWrapper<IDirectPlay8LobbiedApplicationQIN, DirectPlay8LobbiedApplicationImp> {
public:
    HRESULT WINAPI Initialize(void* context, PFNDPNMESSAGEHANDLER handler, DPNHANDLE* connection,
                              DWORD flags) override
    {
        return mImp.Initialize(context, handler, connection, flags);
    }
    HRESULT WINAPI RegisterProgram(void*, DWORD) override { return S_OK; }
    HRESULT WINAPI UnRegisterProgram(GUID*, DWORD) override { return S_OK; }
    HRESULT WINAPI Send(DPNHANDLE, BYTE*, DWORD, DWORD) override { return S_OK; }
    HRESULT WINAPI SetAppAvailable(BOOL, DWORD) override { return S_OK; }
    HRESULT WINAPI UpdateStatus(DPNHANDLE, DWORD, DWORD) override { return S_OK; }
    HRESULT WINAPI Close(DWORD flags) override { return mImp.Close(flags); }
    // No lobby connection exists, so no handle names one.
    HRESULT WINAPI GetConnectionSettings(DPNHANDLE, void*, DWORD* size, DWORD) override;
    HRESULT WINAPI SetConnectionSettings(DPNHANDLE, const void*, DWORD) override { return S_OK; }
};

DirectPlay8LobbiedApplication* DirectPlay8LobbiedApplication_Create();
