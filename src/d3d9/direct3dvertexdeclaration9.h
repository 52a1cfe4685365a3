// The COM wrapper the game holds for a vertex declaration:
// IDirect3DVertexDeclaration9's table (IUnknown, GetDevice,
// GetDeclaration) forwarding to Direct3DVertexDeclaration9Imp.
#pragma once

#include "common/comobject.h"
#include "d3d9/direct3dvertexdeclaration9imp.h"

class IDirect3DVertexDeclaration9QIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI GetDevice(IDirect3DDevice9** ppDevice) = 0;
    virtual HRESULT WINAPI GetDeclaration(D3DVERTEXELEMENT9* pElement, UINT* pNumElements) = 0;

protected:
    ~IDirect3DVertexDeclaration9QIN() = default;
};

// The Imp answers IDirect3DVertexDeclaration9 as well.
class Direct3DVertexDeclaration9ComImp final : public Direct3DVertexDeclaration9Imp {
public:
    explicit Direct3DVertexDeclaration9ComImp(void* wrapper) : Direct3DVertexDeclaration9Imp(wrapper) {}
    Direct3DVertexDeclaration9ComImp(void* wrapper, const ResourceDevice& device, DWORD fvf)
        : Direct3DVertexDeclaration9Imp(wrapper, device, fvf)
    {
    }
    HRESULT QueryInterface(const IID* riid, void** object);
};

class Direct3DVertexDeclaration9 final
    : public ComWrapper<IDirect3DVertexDeclaration9QIN, Direct3DVertexDeclaration9ComImp> {
public:
    using ComWrapper::ComWrapper;

    // A declaration the device keeps for an FVF code is never destroyed by
    // the game: its last Release leaves it at 1.
    ULONG WINAPI Release() override
    {
        if (mImp.KeptByDevice() && mImp.RefCount() <= 1)
            return 1;
        return ComWrapper::Release();
    }

    HRESULT WINAPI GetDevice(IDirect3DDevice9** ppDevice) override { return mImp.GetDevice(ppDevice); }
    HRESULT WINAPI GetDeclaration(D3DVERTEXELEMENT9* pElement, UINT* pNumElements) override
    {
        return mImp.GetDeclaration(pElement, pNumElements);
    }
};
