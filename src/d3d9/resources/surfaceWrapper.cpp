#include "d3d9/resources/surfaceWrapper.h"

#include "common/guids.h"

HRESULT Direct3DSurface9ComImp::QueryInterface(const IID* riid, void** object)
{
    return QueryInterfaceAmong(riid, object, {&IID_IDirect3DSurface9, &IID_IDirect3DResource9});
}

void D3D9_Direct3DSurface9_SetDeletionNotification(IDirect3DSurface9* surface, Qin_DeletionNotification callback)
{
    if (Direct3DSurface9Imp* imp = Direct3DSurface9_Implementation(surface))
        imp->Deletion().Set(callback);
}
