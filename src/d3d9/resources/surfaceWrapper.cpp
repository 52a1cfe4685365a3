/*
 * Reference counting for the surface the game holds. A level of a texture hands AddRef and Release
 * to the texture's COM object. A standalone level counts on its own implementation but reports one
 * less to the game. Any other surface uses the wrapper's ordinary count.
 */
#include "d3d9/resources/surfaceWrapper.h"

#include "d3d9/resources/surfaceContainer.h"

namespace {

// The texture whose count a level's is, or null.
void* CountingContainer(const Direct3DSurface9Imp& surface, bool standalone)
{
    SurfaceContainer* container = surface.Container();
    return !standalone && container ? container->Wrapper() : nullptr;
}

} // namespace

ULONG WINAPI Direct3DSurface9::AddRef()
{
    if (void* texture = CountingContainer(mImp, mStandaloneLevel))
        return Com_AddRef(texture);
    ULONG count = mImp.AddRef();
    // The implementation's count includes the hidden texture's reference, so the game sees one
    // less: an AddRef taking it from 2 to 3 answers 2.
    return mStandaloneLevel ? count - 1 : count;
}

ULONG WINAPI Direct3DSurface9::Release()
{
    if (void* texture = CountingContainer(mImp, mStandaloneLevel))
        return Com_Release(texture);
    if (!mStandaloneLevel)
        return ComWrapper::Release();
    ULONG left = mImp.Release();
    // The game still holds references beyond the texture's own, so the count goes back reduced by
    // one: 3 left answers 2.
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

void Direct3DSurface9::BecomeStandaloneLevel()
{
    void* texture = CountingContainer(mImp, false);
    // The level's own count is raised before the texture's reference is given back, so the level
    // holds a count of its own whatever that Release does.
    mImp.AddRef();
    mStandaloneLevel = true;
    if (texture)
        Com_Release(texture);
}

void D3D9_Direct3DSurface9_SetDeletionNotification(IDirect3DSurface9* surface, Qin_DeletionNotification callback)
{
    Direct3DSurface9_Imp(surface).Deletion().Set(callback);
}
