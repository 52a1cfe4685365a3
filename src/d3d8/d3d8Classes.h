// The Direct3D 8 classes: the Direct3D object, the device and the
// resources, each over its Direct3D 9 object (d3d8Objects.h).
#pragma once

#include "d3d8/d3d8Interfaces.h"
#include "d3d8/d3d8Objects.h"
#include "d3d8/vertexDeclaration8.h"

#include <memory>

// Puts the IDirect3D8 methods over an IDirect3D9QIN object, kept by the Direct3D8Wrapper base.
class Direct3D8 final : public Direct3D8Wrapper<IDirect3D8, IDirect3D9QIN> {
public:
    // explicit so that a bare IDirect3D9QIN pointer never turns into a Direct3D8 by implicit
    // conversion.
    explicit Direct3D8(IDirect3D9QIN* d3d9);
    ~Direct3D8() override;

    HRESULT WINAPI RegisterSoftwareDevice(void* initializeFunction) override;
    UINT WINAPI GetAdapterCount() override;
    HRESULT WINAPI GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER8* identifier) override;
    UINT WINAPI GetAdapterModeCount(UINT adapter) override;
    HRESULT WINAPI EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) override;
    HRESULT WINAPI GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) override;
    HRESULT WINAPI CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                                   BOOL windowed) override;
    HRESULT WINAPI CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                     D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT WINAPI CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed,
                                              D3DMULTISAMPLE_TYPE multiSample) override;
    HRESULT WINAPI CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                          D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    HRESULT WINAPI GetDeviceCaps(UINT adapter, D3DDEVTYPE type, void* caps) override;
    HMONITOR WINAPI GetAdapterMonitor(UINT adapter) override;
    HRESULT WINAPI CreateDevice(UINT adapter, D3DDEVTYPE type, HWND window, DWORD flags,
                                D3DPRESENT_PARAMETERS8* parameters, IDirect3DDevice8** out) override;
};

// A Direct3D 8 vertex shader: its declaration read into Direct3D 9 objects,
// and the byte code as the game gave it.
struct VertexShader8 {
    D3D8Declaration declaration;
    // A std::vector owns its storage, so the record keeps its own copy of the tokens and does not
    // point into the game's memory.
    std::vector<DWORD> function;
    // Raw pointers that start null, so a record whose objects were not made holds nulls, not
    // garbage.
    IDirect3DVertexDeclaration9* declaration9 = nullptr;
    IDirect3DVertexShader9* shader9 = nullptr;
};

// Puts the IDirect3DDevice8 methods over an IDirect3DDevice9 and keeps the Direct3D8 wrapper it
// came from, plus the per-device tables that turn the game's numeric handles into Direct3D 9
// objects.
class Direct3DDevice8 final : public Direct3D8Wrapper<IDirect3DDevice8, IDirect3DDevice9> {
public:
    Direct3DDevice8(IDirect3DDevice9* device9, Direct3D8* d3d8);
    ~Direct3DDevice8() override;

// QIN_DEVICE8_METHODS hands each (result, name, parameters) triple to this macro, which declares
// that method as a WINAPI override; the macro is undefined right after so the name is free again.
#define QIN_DEVICE8_DECLARE(result, name, parameters) result WINAPI name parameters override;
    QIN_DEVICE8_METHODS(QIN_DEVICE8_DECLARE)
#undef QIN_DEVICE8_DECLARE

    // The base vertex index the last SetIndices gave.
    UINT BaseVertexIndex() const { return mBaseVertexIndex; }

private:
    // The object handles the game holds (pixel shaders, state blocks):
    // numbers from 1 in a table, never addresses.
    template <class Object9>
    struct HandleTable {
        // byHandle and byObject map each way; Add and Take keep them in step.
        std::unordered_map<DWORD, Object9*> byHandle;
        std::unordered_map<Object9*, DWORD> byObject;
        // Starts at 1 so that 0, which HandleOf returns for an unknown object, is never a live
        // handle; Take leaves it unchanged, so a freed number is not given out again by the next
        // Add.
        DWORD next = 1;

        // Adding an object twice gives it two handles: Add(p) gives 1 and Add(p) again gives 2;
        // Find(1) and Find(2) both return p, HandleOf(p) returns 2, and after Take(1) HandleOf(p)
        // returns 0 while Find(2) still returns p.
        DWORD Add(Object9* object)
        {
            DWORD handle = next++;
            byHandle[handle] = object;
            byObject[object] = handle;
            return handle;
        }
        // Null for a handle never added, for one already taken and for 0.
        Object9* Find(DWORD handle) const
        {
            auto found = byHandle.find(handle);
            return found == byHandle.end() ? nullptr : found->second;
        }
        // The object, no longer in the table; null when unknown.
        Object9* Take(DWORD handle)
        {
            auto found = byHandle.find(handle);
            if (found == byHandle.end())
                return nullptr;
            Object9* object = found->second;
            // Both maps are erased so that HandleOf stops knowing the object as well as Find.
            byHandle.erase(found);
            byObject.erase(object);
            return object;
        }
        DWORD HandleOf(Object9* object) const
        {
            auto found = byObject.find(object);
            return found == byObject.end() ? 0 : found->second;
        }
    };

    // The handle of the shader record holding `declaration`, 0 for none.
    DWORD VertexShaderOf(IDirect3DVertexDeclaration9* declaration) const;
    void FreeVertexShader(VertexShader8& shader);
    HRESULT WrapSurface(HRESULT result, IDirect3DSurface9* surface, IDirect3DSurface8** out);

    // The Direct3D8 wrapper passed to the constructor.
    Direct3D8* mD3D8;
    // Zero until the first SetIndices.
    UINT mBaseVertexIndex = 0;
    // Pixel shaders and state blocks are known to the game only by HandleTable numbers; a handle
    // from one table means nothing in the other, since each counts from 1 on its own.
    HandleTable<IDirect3DPixelShader9> mPixelShaders;
    HandleTable<IDirect3DStateBlock9> mStateBlocks;
    // Vertex shaders live in their own map from handle to an owned record: erasing an entry
    // destroys the VertexShader8, but its Direct3D 9 pointers being raw, that alone releases
    // neither object.
    std::unordered_map<DWORD, std::unique_ptr<VertexShader8>> mVertexShaders;
};

// The Direct3D 8 resource methods every resource wrapper answers alike.
template <class Interface, class Object9>
class Resource8 : public Direct3D8Wrapper<Interface, Object9> {
public:
    // className goes to the Direct3D8Wrapper base with the object; the device is kept as a plain
    // pointer.
    Resource8(const char* className, Object9* object, Direct3DDevice8* device)
        : Direct3D8Wrapper<Interface, Object9>(className, object), mDevice(device)
    {
    }

    HRESULT WINAPI GetDevice(IDirect3DDevice8** out) override;
    HRESULT WINAPI SetPrivateData(const GUID* guid, const void* data, DWORD size, DWORD flags) override;
    HRESULT WINAPI GetPrivateData(const GUID* guid, void* data, DWORD* size) override;
    HRESULT WINAPI FreePrivateData(const GUID* guid) override;

    Direct3DDevice8* Device() const { return mDevice; }
    // The device wrapper is gone.
    void ForgetDevice() { mDevice = nullptr; }

protected:
    IDirect3DResource9* AsResource9() const;

    // Null after ForgetDevice, so anything that reads Device() has to allow for null.
    Direct3DDevice8* mDevice;
};

// Derives from Resource8 directly, not TypedResource8, so a surface has no SetPriority,
// GetPriority or PreLoad of its own.
class Direct3DSurface8 final : public Resource8<IDirect3DSurface8, IDirect3DSurface9> {
public:
    Direct3DSurface8(IDirect3DSurface9* surface, Direct3DDevice8* device);
    ~Direct3DSurface8() override;

    HRESULT WINAPI GetContainer(const IID* riid, void** out) override;
    HRESULT WINAPI GetDesc(D3DSURFACE_DESC8* desc) override;
    HRESULT WINAPI LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT WINAPI UnlockRect() override;
};

// The resource methods of the interfaces that have them beyond surfaces.
template <class Interface, class Object9>
class TypedResource8 : public Resource8<Interface, Object9> {
public:
    using Resource8<Interface, Object9>::Resource8;

    DWORD WINAPI SetPriority(DWORD priority) override;
    DWORD WINAPI GetPriority() override;
    void WINAPI PreLoad() override;
};

// Adds the level-of-detail methods over TypedResource8; the 2D and cube textures derive from it,
// while vertex and index buffers stop at TypedResource8.
template <class Interface, class Object9>
class BaseTexture8 : public TypedResource8<Interface, Object9> {
public:
    using TypedResource8<Interface, Object9>::TypedResource8;

    DWORD WINAPI SetLOD(DWORD lod) override;
    DWORD WINAPI GetLOD() override;
    DWORD WINAPI GetLevelCount() override;

    IDirect3DBaseTexture9* AsBaseTexture9() const;
};

class Direct3DTexture8 final : public BaseTexture8<IDirect3DTexture8, IDirect3DTexture9> {
public:
    Direct3DTexture8(IDirect3DTexture9* texture, Direct3DDevice8* device);
    ~Direct3DTexture8() override;

    // Each resource class answers GetType with a fixed value, without asking its Direct3D 9
    // object.
    D3DRESOURCETYPE WINAPI GetType() override { return D3DRTYPE_TEXTURE; }
    HRESULT WINAPI GetLevelDesc(UINT level, D3DSURFACE_DESC8* desc) override;
    HRESULT WINAPI GetSurfaceLevel(UINT level, IDirect3DSurface8** out) override;
    // Textures lock by mip level; the cube form adds a face before the level.
    HRESULT WINAPI LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT WINAPI UnlockRect(UINT level) override;
    HRESULT WINAPI AddDirtyRect(const RECT* rect) override;
};

class Direct3DCubeTexture8 final : public BaseTexture8<IDirect3DCubeTexture8, IDirect3DCubeTexture9> {
public:
    Direct3DCubeTexture8(IDirect3DCubeTexture9* texture, Direct3DDevice8* device);
    ~Direct3DCubeTexture8() override;

    D3DRESOURCETYPE WINAPI GetType() override { return D3DRTYPE_CUBETEXTURE; }
    HRESULT WINAPI GetLevelDesc(UINT level, D3DSURFACE_DESC8* desc) override;
    HRESULT WINAPI GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface8** out) override;
    HRESULT WINAPI LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                            DWORD flags) override;
    HRESULT WINAPI UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;
    HRESULT WINAPI AddDirtyRect(D3DCUBEMAP_FACES face, const RECT* rect) override;
};

class Direct3DVertexBuffer8 final : public TypedResource8<IDirect3DVertexBuffer8, IDirect3DVertexBuffer9> {
public:
    Direct3DVertexBuffer8(IDirect3DVertexBuffer9* buffer, Direct3DDevice8* device);
    ~Direct3DVertexBuffer8() override;

    D3DRESOURCETYPE WINAPI GetType() override { return D3DRTYPE_VERTEXBUFFER; }
    // Buffers lock a byte range given as offset and size and hand back a BYTE pointer through
    // data.
    HRESULT WINAPI Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override;
    HRESULT WINAPI Unlock() override;
    HRESULT WINAPI GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
};

class Direct3DIndexBuffer8 final : public TypedResource8<IDirect3DIndexBuffer8, IDirect3DIndexBuffer9> {
public:
    Direct3DIndexBuffer8(IDirect3DIndexBuffer9* buffer, Direct3DDevice8* device);
    ~Direct3DIndexBuffer8() override;

    D3DRESOURCETYPE WINAPI GetType() override { return D3DRTYPE_INDEXBUFFER; }
    HRESULT WINAPI Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override;
    HRESULT WINAPI Unlock() override;
    HRESULT WINAPI GetDesc(D3DINDEXBUFFER_DESC* desc) override;
};

// The registries, one per kind.
D3D8Registry<Direct3D8>& D3D8Interfaces();
D3D8Registry<Direct3DDevice8>& D3D8Devices();
D3D8Registry<Direct3DSurface8>& D3D8Surfaces();
D3D8Registry<Direct3DTexture8>& D3D8Textures();
D3D8Registry<Direct3DCubeTexture8>& D3D8CubeTextures();
D3D8Registry<Direct3DVertexBuffer8>& D3D8VertexBuffers();
D3D8Registry<Direct3DIndexBuffer8>& D3D8IndexBuffers();

// The Direct3D 9 object behind a game's Direct3D 8 object, null for null.
IDirect3DSurface9* D3D8_Surface9(IDirect3DSurface8* surface);
// Takes the Direct3D 8 base-texture interface, so one call serves both 2D and cube textures.
IDirect3DBaseTexture9* D3D8_BaseTexture9(IDirect3DBaseTexture8* texture);
IDirect3DVertexBuffer9* D3D8_VertexBuffer9(IDirect3DVertexBuffer8* buffer);
IDirect3DIndexBuffer9* D3D8_IndexBuffer9(IDirect3DIndexBuffer8* buffer);

// The wrapper of a Direct3D 9 base texture, made when missing.
IDirect3DBaseTexture8* D3D8_WrapBaseTexture(IDirect3DBaseTexture9* texture, Direct3DDevice8* device);

IDirect3D8* WINAPI Qin_Direct3DCreate8(UINT sdkVersion);
void WINAPI Qin_DebugSetMute_D3D8();
HRESULT WINAPI Qin_ValidateVertexShader(const DWORD* code, const DWORD* reserved1, const DWORD* reserved2,
                                        BOOL returnErrors, char** errors);
HRESULT WINAPI Qin_ValidatePixelShader(const DWORD* code, const DWORD* reserved, BOOL returnErrors, char** errors);
