/*
 * Answers QueryInterface for a vertex declaration through QueryInterfaceAmong, with
 * IID_IDirect3DVertexDeclaration9.
 */
#include "d3d9/direct3dvertexdeclaration9.h"

#include "common/guids.h"

HRESULT Direct3DVertexDeclaration9ComImp::QueryInterface(const IID* riid, void** object)
{
    return QueryInterfaceAmong(riid, object, {&IID_IDirect3DVertexDeclaration9});
}
