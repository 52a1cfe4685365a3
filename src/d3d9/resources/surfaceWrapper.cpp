#include "d3d9/resources/surfaceWrapper.h"

#include "d3d9/resources/surfaceContainer.h"

ULONG WINAPI Direct3DSurface9::AddRef()
{
    ULONG count = mImp.AddRef();
    return mStandaloneLevel ? count - 1 : count;
}

ULONG WINAPI Direct3DSurface9::Release()
{
    if (!mStandaloneLevel)
        return ComWrapper::Release();
    ULONG left = mImp.Release();
    if (left >= 2)
        return left - 1;
    if (left == 1) {
        // The game's last reference: the hidden texture goes, and takes
        // this surface (its last reference) with it.
        SurfaceContainer* container = mImp.Container();
        if (container && container->Wrapper())
            Com_Release(container->Wrapper());
        return 0;
    }
    delete this;
    return 0;
}

void D3D9_Direct3DSurface9_SetDeletionNotification(IDirect3DSurface9* surface, Qin_DeletionNotification callback)
{
    Direct3DSurface9_Imp(surface).Deletion().Set(callback);
}
