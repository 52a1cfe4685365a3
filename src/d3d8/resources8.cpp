// The Direct3D 8 surfaces, textures, cube textures and buffers: thin
// wrappers whose storage, locking and uploads are their Direct3D 9
// objects'.
#include "common/logging.h"
#include "d3d8/d3d8Classes.h"

namespace {

// Each of these callbacks is installed by the matching wrapper's constructor. It hands the dying
// Direct3D 9 object to D3D8_DestroyWrapperOf along with the registry that constructor inserted the
// wrapper into.
void NotifyOfDeletion_Surface(void* surface9)
{
    D3D8_DestroyWrapperOf(D3D8Surfaces(), surface9);
}

void NotifyOfDeletion_Texture(void* texture9)
{
    D3D8_DestroyWrapperOf(D3D8Textures(), texture9);
}

void NotifyOfDeletion_CubeTexture(void* texture9)
{
    D3D8_DestroyWrapperOf(D3D8CubeTextures(), texture9);
}

void NotifyOfDeletion_VertexBuffer(void* buffer9)
{
    D3D8_DestroyWrapperOf(D3D8VertexBuffers(), buffer9);
}

void NotifyOfDeletion_IndexBuffer(void* buffer9)
{
    D3D8_DestroyWrapperOf(D3D8IndexBuffers(), buffer9);
}

// These overloads pick the right Direct3D 9 conversion from the static type of mObject9, so a
// single template AsResource9 serves every wrapper. A type without an overload here fails to
// compile.
IDirect3DResource9* Resource9Of(IDirect3DSurface9* object)
{
    return D3D9_Surface_AsResource(object);
}
IDirect3DResource9* Resource9Of(IDirect3DTexture9* object)
{
    return D3D9_Texture_AsResource(object);
}
IDirect3DResource9* Resource9Of(IDirect3DCubeTexture9* object)
{
    return D3D9_CubeTexture_AsResource(object);
}
IDirect3DResource9* Resource9Of(IDirect3DVertexBuffer9* object)
{
    return D3D9_VertexBuffer_AsResource(object);
}
IDirect3DResource9* Resource9Of(IDirect3DIndexBuffer9* object)
{
    return D3D9_IndexBuffer_AsResource(object);
}

// Only textures and cube textures have an overload here, so AsBaseTexture9 can be instantiated
// only for BaseTexture8 over those two Direct3D 9 types.
IDirect3DBaseTexture9* BaseTexture9Of(IDirect3DTexture9* object)
{
    return D3D9_Texture_AsBaseTexture(object);
}
IDirect3DBaseTexture9* BaseTexture9Of(IDirect3DCubeTexture9* object)
{
    return D3D9_CubeTexture_AsBaseTexture(object);
}

} // namespace

template <class Interface, class Object9>
IDirect3DResource9* Resource8<Interface, Object9>::AsResource9() const
{
    // mObject9 lives in a base that depends on the template parameters, which is why it is reached
    // through this->.
    return Resource9Of(this->mObject9);
}

template <class Interface, class Object9>
HRESULT WINAPI Resource8<Interface, Object9>::GetDevice(IDirect3DDevice8** out)
{
    if (!out) {
        Qin_Log(QIN_LOG_WARNING, "GetDevice of a Direct3D 8 resource without an out pointer");
        return D3DERR_INVALIDCALL;
    }
    // When mDevice is null, *out is set to null before the call fails.
    if (!mDevice) {
        *out = nullptr;
        Qin_Log(QIN_LOG_WARNING, "GetDevice of a Direct3D 8 resource whose device is gone");
        return D3DERR_INVALIDCALL;
    }
    // AddRef gives the caller its own reference, which it must release, as COM out pointers
    // require.
    mDevice->AddRef();
    *out = mDevice;
    return S_OK;
}

template <class Interface, class Object9>
HRESULT WINAPI Resource8<Interface, Object9>::SetPrivateData(const GUID* guid, const void* data, DWORD size,
                                                             DWORD flags)
{
    // Private data is kept by the Direct3D 9 resource. The wrapper stores none of it itself.
    return D3D9_Resource_SetPrivateData(AsResource9(), guid, data, size, flags);
}

template <class Interface, class Object9>
HRESULT WINAPI Resource8<Interface, Object9>::GetPrivateData(const GUID* guid, void* data, DWORD* size)
{
    return D3D9_Resource_GetPrivateData(AsResource9(), guid, data, size);
}

template <class Interface, class Object9>
HRESULT WINAPI Resource8<Interface, Object9>::FreePrivateData(const GUID* guid)
{
    return D3D9_Resource_FreePrivateData(AsResource9(), guid);
}

template <class Interface, class Object9>
DWORD WINAPI TypedResource8<Interface, Object9>::SetPriority(DWORD priority)
{
    // this->AsResource9 is spelled out because AsResource9 belongs to a dependent base, which
    // unqualified lookup would not search.
    return D3D9_Resource_SetPriority(this->AsResource9(), priority);
}

template <class Interface, class Object9>
DWORD WINAPI TypedResource8<Interface, Object9>::GetPriority()
{
    return D3D9_Resource_GetPriority(this->AsResource9());
}

template <class Interface, class Object9>
void WINAPI TypedResource8<Interface, Object9>::PreLoad()
{
    D3D9_Resource_PreLoad(this->AsResource9());
}

template <class Interface, class Object9>
IDirect3DBaseTexture9* BaseTexture8<Interface, Object9>::AsBaseTexture9() const
{
    return BaseTexture9Of(this->mObject9);
}

template <class Interface, class Object9>
DWORD WINAPI BaseTexture8<Interface, Object9>::SetLOD(DWORD lod)
{
    // The level-of-detail calls work on the base-texture view of the object, not on the resource
    // view used for priorities and private data.
    return D3D9_BaseTexture_SetLOD(AsBaseTexture9(), lod);
}

template <class Interface, class Object9>
DWORD WINAPI BaseTexture8<Interface, Object9>::GetLOD()
{
    return D3D9_BaseTexture_GetLOD(AsBaseTexture9());
}

template <class Interface, class Object9>
DWORD WINAPI BaseTexture8<Interface, Object9>::GetLevelCount()
{
    return D3D9_BaseTexture_GetLevelCount(AsBaseTexture9());
}

// Surfaces.

Direct3DSurface8::Direct3DSurface8(IDirect3DSurface9* surface, Direct3DDevice8* device)
    : Resource8("Direct3DSurface8", surface, device)
{
    // The notification and the registry entry together let the deletion of the Direct3D 9 surface
    // find and destroy this wrapper through D3D8Surfaces().
    D3D9_Direct3DSurface9_SetDeletionNotification(surface, NotifyOfDeletion_Surface);
    D3D8Surfaces().Insert(surface, this);
}

Direct3DSurface8::~Direct3DSurface8()
{
    // Takes this wrapper's entry out of D3D8Surfaces(), so lookups by the Direct3D 9 pointer stop
    // returning it. The other wrapper destructors below do the same with their own registries.
    D3D8Surfaces().Take(mObject9);
}

HRESULT WINAPI Direct3DSurface8::GetContainer(const IID* riid, void** out)
{
    if (!riid || !out) {
        Qin_Log(QIN_LOG_WARNING, "Direct3DSurface8::GetContainer without an identifier or out pointer");
        return D3DERR_INVALIDCALL;
    }
    *out = nullptr;
    // *out was cleared above, so every failure path leaves it null. A device request always goes
    // to GetDevice, but an IUnknown request does so only when the surface has no container
    // texture. For example, IUnknown on a surface that belongs to a texture skips this branch and
    // gets that texture below.
    if (*riid == IID_IDirect3DDevice8 || *riid == IID_IUnknown) {
        if (*riid == IID_IDirect3DDevice8 || !D3D9_Direct3DSurface9_GetContainerTexture(mObject9))
            return GetDevice(reinterpret_cast<IDirect3DDevice8**>(out));
    }
    IDirect3DBaseTexture9* texture = D3D9_Direct3DSurface9_GetContainerTexture(mObject9);
    if (!texture)
        return E_NOINTERFACE;
    D3DRESOURCETYPE type = D3D9_BaseTexture_GetType(texture);
    // The requested interface must match the container's kind. IID_IDirect3DTexture8 succeeds only
    // for a plain texture and IID_IDirect3DCubeTexture8 only for a cube texture, while IUnknown
    // accepts either. For example, asking for a texture on a cube face returns E_NOINTERFACE.
    bool wanted = *riid == IID_IUnknown || (*riid == IID_IDirect3DTexture8 && type == D3DRTYPE_TEXTURE) ||
                  (*riid == IID_IDirect3DCubeTexture8 && type == D3DRTYPE_CUBETEXTURE);
    if (!wanted)
        return E_NOINTERFACE;
    // Reuses the wrapper already registered for this texture, or creates one bound to this
    // surface's device.
    IDirect3DBaseTexture8* wrapper = D3D8_WrapBaseTexture(texture, mDevice);
    if (!wrapper)
        return E_OUTOFMEMORY;
    // The wrapper keeps no reference of its own, so the caller's reference is added here before
    // the pointer is handed out.
    wrapper->AddRef();
    *out = wrapper;
    return S_OK;
}

HRESULT WINAPI Direct3DSurface8::GetDesc(D3DSURFACE_DESC8* desc)
{
    return D3D9_Direct3DSurface9_GetDesc(mObject9, desc);
}

HRESULT WINAPI Direct3DSurface8::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    return D3D9_Direct3DSurface9_LockRect(mObject9, locked, rect, flags);
}

HRESULT WINAPI Direct3DSurface8::UnlockRect()
{
    return D3D9_Direct3DSurface9_UnlockRect(mObject9);
}

// Textures.

Direct3DTexture8::Direct3DTexture8(IDirect3DTexture9* texture, Direct3DDevice8* device)
    : BaseTexture8("Direct3DTexture8", texture, device)
{
    // The wrapper is registered in D3D8Textures(), the registry that D3D8_WrapBaseTexture searches
    // before it would create another wrapper for the same Direct3D 9 texture.
    D3D9_Direct3DTexture9_SetDeletionNotification(texture, NotifyOfDeletion_Texture);
    D3D8Textures().Insert(texture, this);
}

Direct3DTexture8::~Direct3DTexture8()
{
    D3D8Textures().Take(mObject9);
}

HRESULT WINAPI Direct3DTexture8::GetLevelDesc(UINT level, D3DSURFACE_DESC8* desc)
{
    return D3D9_Direct3DTexture9_GetLevelDesc(mObject9, level, desc);
}

HRESULT WINAPI Direct3DTexture8::GetSurfaceLevel(UINT level, IDirect3DSurface8** out)
{
    if (!out) {
        Qin_Log(QIN_LOG_WARNING, "Direct3DTexture8::GetSurfaceLevel without an out pointer");
        return D3DERR_INVALIDCALL;
    }
    IDirect3DSurface9* surface = nullptr;
    HRESULT result = D3D9_Direct3DTexture9_GetSurfaceLevel(mObject9, level, &surface);
    // D3D8_HandOut receives the Direct3D 9 result, the surface, the surfaces registry and this
    // texture's device, and fills out from them. A null out has already been rejected above.
    return D3D8_HandOut(result, D3D8Surfaces(), surface, mDevice, out);
}

HRESULT WINAPI Direct3DTexture8::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    return D3D9_Direct3DTexture9_LockRect(mObject9, level, locked, rect, flags);
}

HRESULT WINAPI Direct3DTexture8::UnlockRect(UINT level)
{
    return D3D9_Direct3DTexture9_UnlockRect(mObject9, level);
}

HRESULT WINAPI Direct3DTexture8::AddDirtyRect(const RECT* rect)
{
    return D3D9_Direct3DTexture9_AddDirtyRect(mObject9, rect);
}

// Cube textures.

Direct3DCubeTexture8::Direct3DCubeTexture8(IDirect3DCubeTexture9* texture, Direct3DDevice8* device)
    : BaseTexture8("Direct3DCubeTexture8", texture, device)
{
    D3D9_Direct3DCubeTexture9_SetDeletionNotification(texture, NotifyOfDeletion_CubeTexture);
    // Cube textures have their own registry, D3D8CubeTextures(), keyed by the cube-texture pointer
    // rather than by a base-texture pointer.
    D3D8CubeTextures().Insert(texture, this);
}

Direct3DCubeTexture8::~Direct3DCubeTexture8()
{
    D3D8CubeTextures().Take(mObject9);
}

HRESULT WINAPI Direct3DCubeTexture8::GetLevelDesc(UINT level, D3DSURFACE_DESC8* desc)
{
    return D3D9_Direct3DCubeTexture9_GetLevelDesc(mObject9, level, desc);
}

HRESULT WINAPI Direct3DCubeTexture8::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface8** out)
{
    if (!out) {
        Qin_Log(QIN_LOG_WARNING, "Direct3DCubeTexture8::GetCubeMapSurface without an out pointer");
        return D3DERR_INVALIDCALL;
    }
    IDirect3DSurface9* surface = nullptr;
    HRESULT result = D3D9_Direct3DCubeTexture9_GetCubeMapSurface(mObject9, face, level, &surface);
    // As in GetSurfaceLevel, the result and surface go through D3D8_HandOut with D3D8Surfaces(),
    // so cube faces share one registry with all other surfaces.
    return D3D8_HandOut(result, D3D8Surfaces(), surface, mDevice, out);
}

HRESULT WINAPI Direct3DCubeTexture8::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked,
                                              const RECT* rect, DWORD flags)
{
    return D3D9_Direct3DCubeTexture9_LockRect(mObject9, face, level, locked, rect, flags);
}

HRESULT WINAPI Direct3DCubeTexture8::UnlockRect(D3DCUBEMAP_FACES face, UINT level)
{
    return D3D9_Direct3DCubeTexture9_UnlockRect(mObject9, face, level);
}

HRESULT WINAPI Direct3DCubeTexture8::AddDirtyRect(D3DCUBEMAP_FACES face, const RECT* rect)
{
    return D3D9_Direct3DCubeTexture9_AddDirtyRect(mObject9, face, rect);
}

// Buffers.

Direct3DVertexBuffer8::Direct3DVertexBuffer8(IDirect3DVertexBuffer9* buffer, Direct3DDevice8* device)
    : TypedResource8("Direct3DVertexBuffer8", buffer, device)
{
    D3D9_Direct3DVertexBuffer9_SetDeletionNotification(buffer, NotifyOfDeletion_VertexBuffer);
    D3D8VertexBuffers().Insert(buffer, this);
}

Direct3DVertexBuffer8::~Direct3DVertexBuffer8()
{
    D3D8VertexBuffers().Take(mObject9);
}

HRESULT WINAPI Direct3DVertexBuffer8::Lock(UINT offset, UINT size, BYTE** data, DWORD flags)
{
    // The Direct3D 9 call takes void**, so the BYTE** from the Direct3D 8 signature is
    // reinterpreted. The pointer written through it is the same either way.
    return D3D9_Direct3DVertexBuffer9_Lock(mObject9, offset, size, reinterpret_cast<void**>(data), flags);
}

HRESULT WINAPI Direct3DVertexBuffer8::Unlock()
{
    return D3D9_Direct3DVertexBuffer9_Unlock(mObject9);
}

HRESULT WINAPI Direct3DVertexBuffer8::GetDesc(D3DVERTEXBUFFER_DESC* desc)
{
    return D3D9_Direct3DVertexBuffer9_GetDesc(mObject9, desc);
}

Direct3DIndexBuffer8::Direct3DIndexBuffer8(IDirect3DIndexBuffer9* buffer, Direct3DDevice8* device)
    : TypedResource8("Direct3DIndexBuffer8", buffer, device)
{
    D3D9_Direct3DIndexBuffer9_SetDeletionNotification(buffer, NotifyOfDeletion_IndexBuffer);
    D3D8IndexBuffers().Insert(buffer, this);
}

Direct3DIndexBuffer8::~Direct3DIndexBuffer8()
{
    D3D8IndexBuffers().Take(mObject9);
}

HRESULT WINAPI Direct3DIndexBuffer8::Lock(UINT offset, UINT size, BYTE** data, DWORD flags)
{
    // Works the same way as the vertex buffer's Lock, using the index buffer's Direct3D 9 object.
    return D3D9_Direct3DIndexBuffer9_Lock(mObject9, offset, size, reinterpret_cast<void**>(data), flags);
}

HRESULT WINAPI Direct3DIndexBuffer8::Unlock()
{
    return D3D9_Direct3DIndexBuffer9_Unlock(mObject9);
}

HRESULT WINAPI Direct3DIndexBuffer8::GetDesc(D3DINDEXBUFFER_DESC* desc)
{
    return D3D9_Direct3DIndexBuffer9_GetDesc(mObject9, desc);
}

// Lookups of the Direct3D 9 object behind a game's object.

IDirect3DSurface9* D3D8_Surface9(IDirect3DSurface8* surface)
{
    // The static_cast requires the interface to be one of this layer's Direct3DSurface8 wrappers.
    // Null maps to null. The buffer lookups below work the same way.
    return surface ? static_cast<Direct3DSurface8*>(surface)->Object9Pointer() : nullptr;
}

IDirect3DBaseTexture9* D3D8_BaseTexture9(IDirect3DBaseTexture8* texture)
{
    if (!texture)
        return nullptr;
    // GetType chooses the cast: D3DRTYPE_CUBETEXTURE goes to the cube wrapper, and any other type
    // is treated as a plain texture. Each cast passes through the derived Direct3D 8 interface
    // first, because the wrapper can be reached from the base interface only through it.
    if (texture->GetType() == D3DRTYPE_CUBETEXTURE)
        return static_cast<Direct3DCubeTexture8*>(static_cast<IDirect3DCubeTexture8*>(texture))->AsBaseTexture9();
    return static_cast<Direct3DTexture8*>(static_cast<IDirect3DTexture8*>(texture))->AsBaseTexture9();
}

IDirect3DVertexBuffer9* D3D8_VertexBuffer9(IDirect3DVertexBuffer8* buffer)
{
    return buffer ? static_cast<Direct3DVertexBuffer8*>(buffer)->Object9Pointer() : nullptr;
}

IDirect3DIndexBuffer9* D3D8_IndexBuffer9(IDirect3DIndexBuffer8* buffer)
{
    return buffer ? static_cast<Direct3DIndexBuffer8*>(buffer)->Object9Pointer() : nullptr;
}

IDirect3DBaseTexture8* D3D8_WrapBaseTexture(IDirect3DBaseTexture9* texture, Direct3DDevice8* device)
{
    // The wrapper keeps no reference of its own: the one taken on the
    // way here is the caller's.
    if (D3D9_BaseTexture_GetType(texture) == D3DRTYPE_CUBETEXTURE) {
        // The registries are keyed by the typed Direct3D 9 pointer, so the base texture is
        // converted before the lookup.
        IDirect3DCubeTexture9* cube = D3D9_BaseTexture_AsCubeTexture(texture);
        if (Direct3DCubeTexture8* known = D3D8CubeTextures().Find(cube))
            return known;
        // The new wrapper's constructor registers it, so the next call for the same texture finds
        // it.
        return new Direct3DCubeTexture8(cube, device);
    }
    IDirect3DTexture9* plain = D3D9_BaseTexture_AsTexture(texture);
    if (Direct3DTexture8* known = D3D8Textures().Find(plain))
        return known;
    return new Direct3DTexture8(plain, device);
}
