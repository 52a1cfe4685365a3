// Transforms, material, lights, clip planes, the texture palette, N-patch
// mode, clip status and software vertex processing. Setters record into
// the block being recorded, or compare bytewise with the stored value and
// store, write the programs' copies and count the change.
#include "d3d9/device/direct3ddevice9.h"

#include "common/logging.h"
#include "d3d9/device/stateBlock9.h"
#include "d3d9/refusal.h"

#include <cstring>

namespace {

// The record's matrix of a transform state; null for a state without one.
D3DMATRIX* TransformOf(Qin_Direct3DDeviceState& state, D3DTRANSFORMSTATETYPE type)
{
    // View and projection have a field each. The eight texture states index TextureTransforms by
    // their offset from D3DTS_TEXTURE0, so D3DTS_TEXTURE3 gives TextureTransforms[3].
    if (type == D3DTS_VIEW)
        return &state.ViewTransform;
    if (type == D3DTS_PROJECTION)
        return &state.ProjectionTransform;
    if (type >= D3DTS_TEXTURE0 && type <= D3DTS_TEXTURE7)
        return &state.TextureTransforms[type - D3DTS_TEXTURE0];
    // The world states are kDeviceWorldMatrices consecutive values starting at D3DTS_WORLD, and
    // the offset picks the entry. Casting the count to DWORD keeps the comparison unsigned. Any
    // other state gets null, which each caller turns into D3DERR_INVALIDCALL.
    if (type >= D3DTS_WORLD && type < D3DTS_WORLD + DWORD(kDeviceWorldMatrices))
        return &state.WorldTransforms[type - D3DTS_WORLD];
    return nullptr;
}

// Row-major 4x4 product: each cell [row][column] is the sum over k of left[row][k] *
// right[k][column]. With Direct3D's row vectors, v * (left * right) applies left first.
D3DMATRIX Multiply(const D3DMATRIX& left, const D3DMATRIX& right)
{
    D3DMATRIX product = {};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += left.m[row][k] * right.m[k][column];
            product.m[row][column] = sum;
        }
    return product;
}

// True when any of the three attenuation terms is negative. SetLight asks this only of lights that
// are not directional.
bool NegativeAttenuation(const D3DLIGHT9& light)
{
    return light.Attenuation0 < 0.0f || light.Attenuation1 < 0.0f || light.Attenuation2 < 0.0f;
}

} // namespace

HRESULT Direct3DDevice9Imp::SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix)
{
    // The null check comes before recording, so a block never receives a call without a matrix.
    if (!pMatrix)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "SetTransform(%u) without a matrix", State);
    // While a block records, the call goes into the block unchecked, and the live record, the
    // counts and the programs' copies stay as they are.
    if (mRecordingStateBlock)
        return Record(kRecordTransform, State, 0, 0, pMatrix);
    D3DMATRIX* stored = TransformOf(mDeviceState, State);
    if (!stored)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR,
                           "Unknown state in Direct3DDevice9Imp::SetTransform(): %u", State);
    // The comparison is bytewise, so an identical matrix changes no count. A float that compares
    // equal but has different bits, such as -0.0 and 0.0, counts as a change.
    if (std::memcmp(stored, pMatrix, sizeof *stored) == 0)
        return S_OK;
    *stored = *pMatrix;
    // A view change also moves the light count, so whatever the draw path derives from the lights
    // is redone with the new view.
    if (State == D3DTS_VIEW) {
        ++mChangeCounts.view;
        ++mChangeCounts.lights;
    } else if (State == D3DTS_PROJECTION) {
        // The programs read their own copy of the projection, so it is updated here along with the
        // count.
        mVertexValues.ProjectionMatrix = *pMatrix;
        ++mChangeCounts.projection;
    } else if (State >= D3DTS_TEXTURE0 && State <= D3DTS_TEXTURE7) {
        // The programs' copy of a texture matrix is written only under the core profile. Under the
        // legacy profile only the count moves.
        if (UsingOpenGL32Core())
            mVertexValues.TextureMatrix[State - D3DTS_TEXTURE0] = *pMatrix;
        ++mChangeCounts.textureMatrices;
    } else if (State == D3DTS_WORLD) {
        ++mChangeCounts.world;
    } else {
        ++mChangeCounts.blendMatrices;
    }
    return S_OK;
}

HRESULT Direct3DDevice9Imp::GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix)
{
    // The state is checked before the out pointer, so an unknown state logs the unknown-state
    // error even when the pointer is null.
    D3DMATRIX* stored = TransformOf(mDeviceState, State);
    if (!stored)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR,
                           "Unknown state in Direct3DDevice9Imp::GetTransform(): %u", State);
    if (!pMatrix)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "GetTransform(%u) without a matrix", State);
    *pMatrix = *stored;
    return S_OK;
}

// The stored matrix becomes the given one times the stored one, set as
// SetTransform sets it (counts and recording included).
HRESULT Direct3DDevice9Imp::MultiplyTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix)
{
    if (!pMatrix)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "MultiplyTransform(%u) without a matrix", State);
    // The stored matrix is read from the live record even while a block records. SetTransform then
    // routes the product into the block.
    D3DMATRIX* stored = TransformOf(mDeviceState, State);
    if (!stored)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR,
                           "Unknown state in Direct3DDevice9Imp::MultiplyTransform(): %u", State);
    // The given matrix is on the left: for example, a scale S applied to a stored view V stores S
    // * V, so S acts on vertices first.
    D3DMATRIX product = Multiply(*pMatrix, *stored);
    return SetTransform(State, &product);
}

HRESULT Direct3DDevice9Imp::SetMaterial(const D3DMATERIAL9* pMaterial)
{
    if (!pMaterial)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "SetMaterial without a material");
    if (mRecordingStateBlock)
        return Record(kRecordMaterial, 0, 0, 0, pMaterial);
    // The same bytewise rule as for transforms applies: only a material that differs is stored and
    // counted.
    if (std::memcmp(&mDeviceState.Material, pMaterial, sizeof *pMaterial) != 0) {
        mDeviceState.Material = *pMaterial;
        ++mChangeCounts.material;
    }
    return S_OK;
}

HRESULT Direct3DDevice9Imp::GetMaterial(D3DMATERIAL9* pMaterial)
{
    if (!pMaterial)
        return D3DERR_INVALIDCALL;
    *pMaterial = mDeviceState.Material;
    return S_OK;
}

HRESULT Direct3DDevice9Imp::SetLight(DWORD Index, const D3DLIGHT9* pLight)
{
    if (!pLight)
        return D3DERR_INVALIDCALL;
    // Only point, spot and directional lights pass, and a point or spot light also needs every
    // attenuation term at zero or above. These checks run before recording.
    if (pLight->Type < D3DLIGHT_POINT || pLight->Type > D3DLIGHT_DIRECTIONAL ||
        (pLight->Type != D3DLIGHT_DIRECTIONAL && NegativeAttenuation(*pLight)))
        return D3DERR_INVALIDCALL;
    if (mRecordingStateBlock)
        return Record(kRecordLight, Index, 0, 0, pLight);
    // The map is keyed by the game's index, which may be any DWORD. A light seen for the first
    // time is stored disabled (slot -1) and counts nothing, because no active slot shows it.
    auto found = mLightMap.find(Index);
    if (found == mLightMap.end()) {
        mLightMap.emplace(Index, Qin_InitializedLightData{-1, *pLight});
        return S_OK;
    }
    Qin_InitializedLightData& entry = found->second;
    if (std::memcmp(&entry.Light, pLight, sizeof *pLight) == 0)
        return S_OK;
    entry.Light = *pLight;
    // Only an enabled light has a copy in ActiveLights, at its slot. That copy is rewritten in
    // place and the light count moves.
    if (entry.Slot >= 0) {
        mDeviceState.ActiveLights[entry.Slot].Light = *pLight;
        ++mChangeCounts.lights;
    }
    return S_OK;
}

HRESULT Direct3DDevice9Imp::GetLight(DWORD Index, D3DLIGHT9* pLight)
{
    if (!pLight)
        return D3DERR_INVALIDCALL;
    auto found = mLightMap.find(Index);
    // An index that SetLight or LightEnable never touched has nothing to answer.
    if (found == mLightMap.end())
        return D3DERR_INVALIDCALL;
    *pLight = found->second.Light;
    return S_OK;
}

HRESULT Direct3DDevice9Imp::LightEnable(DWORD Index, BOOL Enable)
{
    if (mRecordingStateBlock)
        return Record(kRecordLightEnable, Index, DWORD(Enable), 0, nullptr);
    auto found = mLightMap.find(Index);
    if (found == mLightMap.end())
        found = mLightMap.emplace(Index, Qin_InitializedLightData{-1, D3D9_DefaultLight()}).first;
    Qin_InitializedLightData& entry = found->second;
    bool enable = Enable != 0;
    // Any nonzero BOOL means enable. A light already in the asked state returns without counting.
    if ((entry.Slot >= 0) == enable)
        return S_OK;
    if (enable) {
        // The first slot not in use is taken, and its index is kept in the entry so SetLight and
        // disabling can reach it. For example, with slots 0 and 1 in use, the light gets slot 2.
        for (int slot = 0; slot < kDeviceMaxLights; ++slot) {
            Qin_ActiveLight& active = mDeviceState.ActiveLights[slot];
            if (active.InUse)
                continue;
            active.InUse = 1;
            active.Light = entry.Light;
            entry.Slot = slot;
            ++mChangeCounts.lights;
            return S_OK;
        }
        // A ninth light stays off, as the capabilities promise eight.
        return S_OK;
    }
    // Disabling frees the slot for the next enable. The other lights keep their slots, so slots in
    // use need not be contiguous.
    mDeviceState.ActiveLights[entry.Slot].InUse = 0;
    entry.Slot = -1;
    ++mChangeCounts.lights;
    return S_OK;
}

HRESULT Direct3DDevice9Imp::GetLightEnable(DWORD Index, BOOL* pEnable)
{
    if (!pEnable)
        return D3DERR_INVALIDCALL;
    auto found = mLightMap.find(Index);
    if (found == mLightMap.end())
        return D3DERR_INVALIDCALL;
    *pEnable = found->second.Slot >= 0 ? TRUE_ : FALSE_;
    return S_OK;
}

HRESULT Direct3DDevice9Imp::SetClipPlane(DWORD Index, const float* pPlane)
{
    // The index is checked against the clip-plane count before recording, so a block never holds
    // an out-of-range plane.
    if (Index >= DWORD(kDeviceMaxClipPlanes) || !pPlane)
        return D3DERR_INVALIDCALL;
    if (mRecordingStateBlock)
        return Record(kRecordClipPlane, Index, 0, 0, pPlane);
    float* stored = mDeviceState.ClipPlanes[Index];
    if (std::memcmp(stored, pPlane, 4 * sizeof(float)) == 0)
        return S_OK;
    std::memcpy(stored, pPlane, 4 * sizeof(float));
    // A double copy of the four coefficients is kept for ClipPlaneDouble's readers. Both
    // clip-plane counts move.
    for (int i = 0; i < 4; ++i)
        mClipPlanesDouble[Index][i] = double(pPlane[i]);
    ++mChangeCounts.clipPlanes;
    ++mChangeCounts.clipPlaneUniforms;
    return S_OK;
}

HRESULT Direct3DDevice9Imp::GetClipPlane(DWORD Index, float* pPlane)
{
    if (Index >= DWORD(kDeviceMaxClipPlanes) || !pPlane)
        return D3DERR_INVALIDCALL;
    std::memcpy(pPlane, mDeviceState.ClipPlanes[Index], 4 * sizeof(float));
    return S_OK;
}

// Clip status is not tracked: the game reads no clipping.
HRESULT Direct3DDevice9Imp::SetClipStatus(const D3DCLIPSTATUS9*)
{
    return S_OK;
}

HRESULT Direct3DDevice9Imp::GetClipStatus(D3DCLIPSTATUS9* pClipStatus)
{
    if (!pClipStatus)
        return D3DERR_INVALIDCALL;
    *pClipStatus = {};
    return S_OK;
}

// Palettized textures are not offered, so there are no palettes to read.
HRESULT Direct3DDevice9Imp::SetPaletteEntries(UINT, const PALETTEENTRY*)
{
    return S_OK;
}

HRESULT Direct3DDevice9Imp::GetPaletteEntries(UINT PaletteNumber, PALETTEENTRY*)
{
    // Every read is refused, whatever the palette number.
    return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "GetPaletteEntries(%u): no palettes are kept",
                       PaletteNumber);
}

HRESULT Direct3DDevice9Imp::SetCurrentTexturePalette(UINT PaletteNumber)
{
    // Numbers up to 0xFFFF are stored directly: never recorded into a block and never counted.
    if (PaletteNumber > 0xFFFF)
        return D3DERR_INVALIDCALL;
    mDeviceState.CurrentTexturePalette = PaletteNumber;
    return S_OK;
}

HRESULT Direct3DDevice9Imp::GetCurrentTexturePalette(UINT* PaletteNumber)
{
    if (!PaletteNumber)
        return D3DERR_INVALIDCALL;
    *PaletteNumber = mDeviceState.CurrentTexturePalette;
    return S_OK;
}

HRESULT Direct3DDevice9Imp::SetSoftwareVertexProcessing(BOOL)
{
    return S_OK;
}

BOOL Direct3DDevice9Imp::GetSoftwareVertexProcessing()
{
    // Software vertex processing is never reported, whatever SetSoftwareVertexProcessing was
    // given.
    return FALSE_;
}

HRESULT Direct3DDevice9Imp::SetNPatchMode(float nSegments)
{
    // The comparison is bytewise, and the mode is neither recorded nor counted.
    if (std::memcmp(&mDeviceState.NPatchMode, &nSegments, sizeof nSegments) != 0)
        mDeviceState.NPatchMode = nSegments;
    return S_OK;
}

float Direct3DDevice9Imp::GetNPatchMode()
{
    return mDeviceState.NPatchMode;
}
