// The object behind IDirect3DVertexDeclaration9: the game's element list,
// its equivalent flexible vertex format where one exists, and the OpenGL
// form the device builds its attribute arrays from (one attribute per
// element, ordered by stream and offset, the streams used and the D3DCOLOR
// elements that begin a translated vertex shader's variant key).
#pragma once

#include "common/IUnknownImp.h"
#include "common/wind3d9.h"
#include "d3d9/device/deviceResources.h"
#include "d3d9/device/resourceDevice.h"
#include "d3d9/shaders/shaderData.h"

#include <vector>

struct Qin_VertexAttribute {
    BYTE usage;
    BYTE usageIndex;
    DWORD stream;
    DWORD offset;
    DWORD glType;
    DWORD count;
    bool normalized;
    bool positionT;
};
static_assert(sizeof(Qin_VertexAttribute) == 24);

// Vertex attributes a declaration may feed, position included.
constexpr std::size_t kVertexDeclarationMaxAttributes = 15;
constexpr WORD kVertexDeclarationMaxStream = 15;

class Direct3DVertexDeclaration9Imp : public IUnknownImp {
public:
    // Empty; CreateVertexDeclaration then calls Initialize.
    explicit Direct3DVertexDeclaration9Imp(void* wrapper);
    // From a flexible vertex format (SetFVF). An FVF outside the model
    // (unlisted position bits, more than 8 texture sets) leaves the object
    // invalid: Valid() is false and it holds no element.
    Direct3DVertexDeclaration9Imp(void* wrapper, const ResourceDevice& device, DWORD fvf);
    ~Direct3DVertexDeclaration9Imp() override;

    // Copies the elements through the terminator. D3DERR_INVALIDCALL, with
    // the reason logged, for a null list, more than 64 elements before the
    // terminator, a stream above 15 or more attributes than the table holds.
    HRESULT Initialize(const ResourceDevice& device, const D3DVERTEXELEMENT9* elements);
    virtual HRESULT GetDevice(IDirect3DDevice9** device);
    virtual HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count);
    void ProduceOpenGLRepresentation();

    void LogD3D(int level) const;
    void LogOpenGL(int level) const;
    void LogBufferContents(int level, int stream, const void* data, unsigned vertexCount, int stride) const;

    bool Valid() const { return mValid; }
    const std::vector<Qin_VertexAttribute>& Attributes() const { return mAttributes; }
    const std::vector<int>& Streams() const { return mStreams; }
    const std::vector<D3DVERTEXELEMENT9>& Elements() const { return mElements; }
    const Qin_AsmVertexShaderParameters& ColorBlock() const { return mColorBlock; }
    bool FromFVF() const { return mFromFVF; }
    DWORD FVF() const { return mFVF; }
    bool HasPositionT() const { return mHasPositionT; }
    // The device's FVF map holds it for the device's life.
    bool KeptByDevice() const { return mKeptByDevice; }
    void SetKeptByDevice(bool kept) { mKeptByDevice = kept; }
    // The bytes each used stream's vertex reads, from the vertex's start
    // (the end of its last attribute), by stream.
    DWORD StreamVertexBytes(int stream) const
    {
        return stream >= 0 && stream < kStreamsMeasured ? mStreamVertexBytes[stream] : MeasureStream(stream);
    }
    // Bytes of one attribute.
    static DWORD AttributeBytes(const Qin_VertexAttribute& attribute);

    // The elements of an FVF code; false for codes outside the model.
    static bool ElementsFromFVF(DWORD fvf, std::vector<D3DVERTEXELEMENT9>* elements);
    // The FVF that lays out exactly these elements (terminator included), 0
    // when there is none.
    static DWORD EquivalentFVF(const std::vector<D3DVERTEXELEMENT9>& elements);

private:
    // As resources do, the declaration holds no reference on its device
    // and forgets it when the device goes.
    DeviceLink mDevice;
    std::vector<Qin_VertexAttribute> mAttributes;
    std::vector<int> mStreams;
    // StreamVertexBytes of the streams a draw may use, measured once: the
    // draws ask for them every time.
    static constexpr int kStreamsMeasured = 16;
    DWORD MeasureStream(int stream) const;
    DWORD mStreamVertexBytes[kStreamsMeasured] = {};
    std::vector<D3DVERTEXELEMENT9> mElements;
    Qin_AsmVertexShaderParameters mColorBlock = {};
    bool mFromFVF = false;
    DWORD mFVF = 0;
    bool mHasPositionT = false;
    bool mValid = true;
    bool mKeptByDevice = false;
};
