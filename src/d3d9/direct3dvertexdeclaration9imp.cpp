/*
 * Builds a vertex declaration's element list, either from the game's array or from an FVF code.
 * From that list it derives the OpenGL attributes, a sorted table of colour elements and each
 * stream's vertex size. Both the FVF constructor and Initialize end in
 * ProduceOpenGLRepresentation, which rebuilds everything derived, so it must run again whenever
 * mElements changes. ElementsFromFVF and EquivalentFVF convert in opposite directions: a
 * declaration built from elements also carries an FVF code when its layout matches one exactly,
 * and 0 otherwise. The remaining methods answer GetDevice and GetDeclaration and log the
 * declaration, its GL form and vertex data.
 */
#include "d3d9/direct3dvertexdeclaration9imp.h"

#include "common/comCall.h"
#include "common/logging.h"
#include "d3d9/device/deviceResources.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// These values match OpenGL's GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT, GL_FLOAT and
// GL_HALF_FLOAT, as LogOpenGL prints them.
constexpr DWORD kGLUnsignedByte = 0x1401;
constexpr DWORD kGLShort = 0x1402;
constexpr DWORD kGLUnsignedShort = 0x1403;
constexpr DWORD kGLFloat = 0x1406;
constexpr DWORD kGLHalfFloat = 0x140B;

// Describes one D3DDECLTYPE value: its GL component type, component count, whether GL normalizes
// it, the bytes it takes in a vertex, and its name for logs.
struct TypeInfo {
    DWORD glType; // 0: no OpenGL form
    DWORD count;
    bool normalized;
    unsigned size;
    const char* name;
};

// Listed in D3DDECLTYPE's numeric order so that an element's Type indexes the table directly.
// UDEC3 and DEC3N have no GL form, so ProduceOpenGLRepresentation drops them, but they keep a size
// of 4 so running offsets still step over them.
const TypeInfo kTypes[] = {
    {kGLFloat, 1, false, 4, "D3DDECLTYPE_FLOAT1"},
    {kGLFloat, 2, false, 8, "D3DDECLTYPE_FLOAT2"},
    {kGLFloat, 3, false, 12, "D3DDECLTYPE_FLOAT3"},
    {kGLFloat, 4, false, 16, "D3DDECLTYPE_FLOAT4"},
    {kGLUnsignedByte, 4, true, 4, "D3DDECLTYPE_D3DCOLOR"},
    {kGLUnsignedByte, 4, false, 4, "D3DDECLTYPE_UBYTE4"},
    {kGLShort, 2, false, 4, "D3DDECLTYPE_SHORT2"},
    {kGLShort, 4, false, 8, "D3DDECLTYPE_SHORT4"},
    {kGLUnsignedByte, 4, true, 4, "D3DDECLTYPE_UBYTE4N"},
    {kGLShort, 2, true, 4, "D3DDECLTYPE_SHORT2N"},
    {kGLShort, 4, true, 8, "D3DDECLTYPE_SHORT4N"},
    {kGLUnsignedShort, 2, true, 4, "D3DDECLTYPE_USHORT2N"},
    {kGLUnsignedShort, 4, true, 8, "D3DDECLTYPE_USHORT4N"},
    {0, 0, false, 4, "D3DDECLTYPE_UDEC3"},
    {0, 0, false, 4, "D3DDECLTYPE_DEC3N"},
    {kGLHalfFloat, 2, false, 4, "D3DDECLTYPE_FLOAT16_2"},
    {kGLHalfFloat, 4, false, 8, "D3DDECLTYPE_FLOAT16_4"},
    {0, 0, false, 0, "D3DDECLTYPE_UNUSED"},
};

const char* const kMethodNames[] = {"D3DDECLMETHOD_DEFAULT", "D3DDECLMETHOD_PARTIALU", "D3DDECLMETHOD_PARTIALV",
                                    "D3DDECLMETHOD_CROSSUV", "D3DDECLMETHOD_UV",       "D3DDECLMETHOD_LOOKUP",
                                    "D3DDECLMETHOD_LOOKUPPRESAMPLED"};
const char* const kUsageNames[] = {
    "D3DDECLUSAGE_POSITION", "D3DDECLUSAGE_BLENDWEIGHT", "D3DDECLUSAGE_BLENDINDICES", "D3DDECLUSAGE_NORMAL",
    "D3DDECLUSAGE_PSIZE",    "D3DDECLUSAGE_TEXCOORD",    "D3DDECLUSAGE_TANGENT",      "D3DDECLUSAGE_BINORMAL",
    "D3DDECLUSAGE_TESSFACTOR", "D3DDECLUSAGE_POSITIONT", "D3DDECLUSAGE_COLOR",        "D3DDECLUSAGE_FOG",
    "D3DDECLUSAGE_DEPTH",    "D3DDECLUSAGE_SAMPLE"};

// A value past the table logs as a marker instead of being read beyond the array.
const char* Named(const char* const* names, std::size_t count, unsigned value)
{
    return value < count ? names[value] : "!!!(unknown)!!!";
}

const char* TypeName(unsigned type)
{
    return type < sizeof kTypes / sizeof kTypes[0] ? kTypes[type].name : "!!!(unknown)!!!";
}

const char* UsageName(unsigned usage)
{
    return Named(kUsageNames, sizeof kUsageNames / sizeof kUsageNames[0], usage);
}

// FVF elements are always in stream 0 and use the default method.
D3DVERTEXELEMENT9 Element(WORD offset, BYTE type, BYTE usage, BYTE usageIndex)
{
    return {0, offset, type, D3DDECLMETHOD_DEFAULT, usage, usageIndex};
}

// The terminator, marked by stream 0xFF with type UNUSED; Initialize overwrites the game's last
// element with it.
constexpr D3DVERTEXELEMENT9 kDeclEnd = {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};

// The four FVF texture formats as element types, by format bits.
constexpr BYTE kTexcoordTypes[4] = {D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4, D3DDECLTYPE_FLOAT1};

// The inverse of kTexcoordTypes: FLOAT2 gives 0, FLOAT1 gives 3, and any non-float type gives -1.
int TexcoordFormatOf(BYTE type)
{
    for (int format = 0; format < 4; ++format)
        if (kTexcoordTypes[format] == type)
            return format;
    return -1;
}

} // namespace

Direct3DVertexDeclaration9Imp::Direct3DVertexDeclaration9Imp(void* wrapper)
    : IUnknownImp("Direct3DVertexDeclaration9Imp", wrapper)
{
}

// An FVF that ElementsFromFVF refuses still yields a declaration. It is marked invalid and holds
// only the terminator, so it has no attributes and every stream measures 0.
Direct3DVertexDeclaration9Imp::Direct3DVertexDeclaration9Imp(void* wrapper, const ResourceDevice& device, DWORD fvf)
    : Direct3DVertexDeclaration9Imp(wrapper)
{
    mDevice.Set(device.wrapper, device.resources);
    mFromFVF = true;
    mFVF = fvf;
    if (!ElementsFromFVF(fvf, &mElements)) {
        mValid = false;
        mElements.assign(1, kDeclEnd);
    }
    ProduceOpenGLRepresentation();
}

// Every context's vertex-array record that was made from this
// declaration's attributes is forgotten: a later declaration at the same
// address is never taken for this one.
Direct3DVertexDeclaration9Imp::~Direct3DVertexDeclaration9Imp()
{
    if (DeviceResources* resources = mDevice.Resources())
        resources->DeclarationDestroyed(&mAttributes);
}

// Computes the bytes from GL type and component count: four unsigned shorts take 8, four unsigned
// bytes take 4, and an unknown GL type counts as 4.
DWORD Direct3DVertexDeclaration9Imp::AttributeBytes(const Qin_VertexAttribute& attribute)
{
    switch (attribute.glType) {
    case kGLFloat: return 4 * attribute.count;
    case kGLShort:
    case kGLUnsignedShort:
    case kGLHalfFloat: return 2 * attribute.count;
    case kGLUnsignedByte: return attribute.count;
    default: return 4;
    }
}

// The stream's vertex size is the furthest end of any attribute, not their sum: FLOAT3 at 0 and
// D3DCOLOR at 12 give 16. A stream that no attribute reads measures 0, and elements dropped for
// lacking a GL form never count.
DWORD Direct3DVertexDeclaration9Imp::MeasureStream(int stream) const
{
    DWORD end = 0;
    for (const Qin_VertexAttribute& attribute : mAttributes)
        if (int(attribute.stream) == stream)
            end = std::max(end, attribute.offset + AttributeBytes(attribute));
    return end;
}

// Lays the elements out back to back in FVF order: position, blend weights, blend indices, normal,
// point size, diffuse, specular, then texture sets, each at the running offset. For example, XYZ |
// NORMAL | TEX1 with format bits 0 gives FLOAT3 at 0, FLOAT3 at 12 and FLOAT2 at 24, then the
// terminator. A refusal logs and returns false.
bool Direct3DVertexDeclaration9Imp::ElementsFromFVF(DWORD fvf, std::vector<D3DVERTEXELEMENT9>* elements)
{
    elements->clear();
    DWORD position = fvf & D3DFVF_POSITION_MASK;
    DWORD textures = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (textures > 8) {
        Qin_Log(QIN_LOG_WARNING, "FVF 0x%x refused: %u texture coordinate sets", fvf, textures);
        return false;
    }
    int betas = 0;
    switch (position) {
    case 0:
    case D3DFVF_XYZ:
    case D3DFVF_XYZRHW:
    case D3DFVF_XYZW: break;
    case D3DFVF_XYZB1:
    case D3DFVF_XYZB2:
    case D3DFVF_XYZB3:
    case D3DFVF_XYZB4:
    case D3DFVF_XYZB5:
        // XYZB1 to XYZB5 count up in twos from XYZRHW's code.
        betas = int((position - D3DFVF_XYZRHW) / 2);
        break;
    default:
        Qin_Log(QIN_LOG_WARNING, "FVF 0x%x refused: position bits 0x%x", fvf, position);
        return false;
    }
    WORD offset = 0;
    auto add = [&](BYTE type, BYTE usage, BYTE usageIndex) {
        elements->push_back(Element(offset, type, usage, usageIndex));
        offset = WORD(offset + kTypes[type].size);
    };
    if (position == D3DFVF_XYZRHW)
        add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0);
    else if (position == D3DFVF_XYZW)
        add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0);
    else if (position)
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
    // The last beta holds the blend indices with XYZB5, or with XYZB1 to XYZB4 when a LASTBETA
    // flag is set; the remaining betas are weights. XYZB3 with LASTBETA_UBYTE4 gives FLOAT2
    // weights and UBYTE4 indices. XYZB1 with the flag gives indices only, since zero weights adds
    // no element.
    bool lastBetaIndices = fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR);
    bool indices = betas == 5 || (betas >= 1 && betas <= 4 && lastBetaIndices);
    int weights = betas - (indices ? 1 : 0);
    if (betas && weights >= 1 && weights <= 4)
        add(BYTE(D3DDECLTYPE_FLOAT1 + weights - 1), D3DDECLUSAGE_BLENDWEIGHT, 0);
    if (indices) {
        BYTE type = (fvf & D3DFVF_LASTBETA_UBYTE4)     ? D3DDECLTYPE_UBYTE4
                    : (fvf & D3DFVF_LASTBETA_D3DCOLOR) ? D3DDECLTYPE_D3DCOLOR
                                                       : D3DDECLTYPE_FLOAT1;
        add(type, D3DDECLUSAGE_BLENDINDICES, 0);
    }
    if (fvf & D3DFVF_NORMAL)
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
    if (fvf & D3DFVF_PSIZE)
        add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0);
    if (fvf & D3DFVF_DIFFUSE)
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    if (fvf & D3DFVF_SPECULAR)
        add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
    // Each texture set's two format bits start at bit 16: set i reads bits 16+2i and 17+2i, and
    // kTexcoordTypes turns them into an element type.
    for (DWORD i = 0; i < textures; ++i)
        add(kTexcoordTypes[(fvf >> (16 + 2 * i)) & 3], D3DDECLUSAGE_TEXCOORD, BYTE(i));
    elements->push_back(kDeclEnd);
    return true;
}

// Rebuilds an FVF code by walking the parts in FVF order at a running offset. Each step takes the
// untaken element at exactly that offset if its stream, method, usage, index and type fit;
// optional parts may be absent. The result is 0 without a position at offset 0, or when any
// element is left untaken, for example one in stream 1 or one out of FVF order.
DWORD Direct3DVertexDeclaration9Imp::EquivalentFVF(const std::vector<D3DVERTEXELEMENT9>& elements)
{
    std::size_t count = elements.empty() ? 0 : elements.size() - 1; // before the terminator
    if (count == 0)
        return 0;
    std::vector<bool> taken(count, false);
    std::size_t takenCount = 0;
    WORD offset = 0;
    // The element at the running offset, in stream 0 with the default
    // method, when it is of the wanted usage, index and one of the types.
    auto next = [&](BYTE usage, BYTE usageIndex, std::initializer_list<BYTE> types) -> const D3DVERTEXELEMENT9* {
        for (std::size_t i = 0; i < count; ++i) {
            const D3DVERTEXELEMENT9& e = elements[i];
            if (taken[i] || e.Offset != offset)
                continue;
            if (e.Stream != 0 || e.Method != D3DDECLMETHOD_DEFAULT || e.Usage != usage || e.UsageIndex != usageIndex)
                return nullptr;
            if (std::find(types.begin(), types.end(), e.Type) == types.end())
                return nullptr;
            taken[i] = true;
            ++takenCount;
            offset = WORD(offset + kTypes[e.Type].size);
            return &e;
        }
        return nullptr;
    };

    DWORD fvf;
    const D3DVERTEXELEMENT9* position = next(D3DDECLUSAGE_POSITION, 0, {D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4});
    if (position) {
        fvf = position->Type == D3DDECLTYPE_FLOAT3 ? D3DFVF_XYZ : D3DFVF_XYZW;
    } else if (next(D3DDECLUSAGE_POSITIONT, 0, {D3DDECLTYPE_FLOAT4})) {
        fvf = D3DFVF_XYZRHW;
    } else {
        return 0;
    }
    if (fvf == D3DFVF_XYZ) {
        const D3DVERTEXELEMENT9* weights = next(D3DDECLUSAGE_BLENDWEIGHT, 0,
                                                {D3DDECLTYPE_FLOAT1, D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4});
        if (weights) {
            // FLOAT1 to FLOAT4 weights give 1 to 4 betas, plus one with indices, and the position
            // code becomes XYZRHW + 2*betas. FLOAT2 weights plus UBYTE4 indices are 3 betas,
            // giving XYZB3 with LASTBETA_UBYTE4.
            int betas = weights->Type - D3DDECLTYPE_FLOAT1 + 1;
            if (const D3DVERTEXELEMENT9* indices =
                    next(D3DDECLUSAGE_BLENDINDICES, 0, {D3DDECLTYPE_UBYTE4, D3DDECLTYPE_D3DCOLOR, D3DDECLTYPE_FLOAT1})) {
                ++betas;
                if (indices->Type == D3DDECLTYPE_UBYTE4)
                    fvf |= D3DFVF_LASTBETA_UBYTE4;
                else if (indices->Type == D3DDECLTYPE_D3DCOLOR)
                    fvf |= D3DFVF_LASTBETA_D3DCOLOR;
            }
            fvf = (fvf & ~D3DFVF_POSITION_MASK) | DWORD(D3DFVF_XYZRHW + 2 * betas);
        }
    }
    if (next(D3DDECLUSAGE_NORMAL, 0, {D3DDECLTYPE_FLOAT3}))
        fvf |= D3DFVF_NORMAL;
    if (next(D3DDECLUSAGE_PSIZE, 0, {D3DDECLTYPE_FLOAT1}))
        fvf |= D3DFVF_PSIZE;
    if (next(D3DDECLUSAGE_COLOR, 0, {D3DDECLTYPE_D3DCOLOR}))
        fvf |= D3DFVF_DIFFUSE;
    if (next(D3DDECLUSAGE_COLOR, 1, {D3DDECLTYPE_D3DCOLOR}))
        fvf |= D3DFVF_SPECULAR;
    DWORD textures = 0;
    // Texture sets must follow in index order without gaps. The first missing or mismatching set
    // ends the count, and any set after it stays untaken, so the result is 0.
    while (textures < 8) {
        const D3DVERTEXELEMENT9* texcoord = next(
            D3DDECLUSAGE_TEXCOORD, BYTE(textures),
            {D3DDECLTYPE_FLOAT1, D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4});
        if (!texcoord)
            break;
        fvf |= DWORD(TexcoordFormatOf(texcoord->Type)) << (16 + 2 * textures);
        ++textures;
    }
    fvf |= textures << D3DFVF_TEXCOUNT_SHIFT;
    return takenCount == count ? fvf : 0;
}

// Copies the game's array up to and including its terminator. Each element's stream is checked,
// and elements with a GL form are counted against the attribute limit. A refusal returns before
// any member changes, so the declaration keeps its previous state.
HRESULT Direct3DVertexDeclaration9Imp::Initialize(const ResourceDevice& device, const D3DVERTEXELEMENT9* elements)
{
    if (!elements) {
        Qin_Log(QIN_LOG_WARNING, "CreateVertexDeclaration refused: no element list");
        return D3DERR_INVALIDCALL;
    }
    std::vector<D3DVERTEXELEMENT9> copy;
    std::size_t attributes = 0;
    for (UINT i = 0;; ++i) {
        // The copy stops at the limit: the game's array is never walked
        // further looking for its terminator.
        if (i > MAXD3DDECLLENGTH) {
            Qin_Log(QIN_LOG_WARNING, "CreateVertexDeclaration refused: no terminator within %u elements",
                    MAXD3DDECLLENGTH + 1);
            return D3DERR_INVALIDCALL;
        }
        const D3DVERTEXELEMENT9& element = elements[i];
        // The terminator is pushed before the loop breaks, so copy.back() is always that element
        // when the loop ends.
        copy.push_back(element);
        if (element.Stream == kD3DDeclEndStream)
            break;
        if (element.Stream > kVertexDeclarationMaxStream) {
            Qin_Log(QIN_LOG_WARNING, "CreateVertexDeclaration refused: element %u reads stream %u", i, element.Stream);
            return D3DERR_INVALIDCALL;
        }
        // Only types with a GL form count toward the limit, so UDEC3 and DEC3N elements never
        // cause a refusal here. The bound on Type keeps kTypes from being read past its end.
        if (element.Type < D3DDECLTYPE_UNUSED && kTypes[element.Type].glType && ++attributes > kVertexDeclarationMaxAttributes) {
            Qin_Log(QIN_LOG_WARNING, "CreateVertexDeclaration refused: more than %zu attributes",
                    kVertexDeclarationMaxAttributes);
            return D3DERR_INVALIDCALL;
        }
    }
    // The terminator as Direct3D defines it, whatever else the game wrote.
    copy.back() = kDeclEnd;
    mDevice.Set(device.wrapper, device.resources);
    mElements = std::move(copy);
    mFromFVF = false;
    mFVF = EquivalentFVF(mElements);
    mValid = true;
    ProduceOpenGLRepresentation();
    return D3D_OK;
}

// Rebuilds everything derived from mElements. Each element except the terminator that has a GL
// form becomes an attribute. D3DCOLOR elements, up to 16, fill a colour table kept sorted.
// Attributes are stable-sorted by stream, then offset. mStreams lists each stream used once, in
// ascending order, and the first kStreamsMeasured streams get their vertex sizes.
void Direct3DVertexDeclaration9Imp::ProduceOpenGLRepresentation()
{
    mAttributes.clear();
    mStreams.clear();
    std::memset(&mColorBlock, 0, sizeof mColorBlock);
    mHasPositionT = false;
    for (std::size_t i = 0; i + 1 < mElements.size(); ++i) {
        const D3DVERTEXELEMENT9& e = mElements[i];
        if (e.Type >= D3DDECLTYPE_UNUSED || !kTypes[e.Type].glType) {
            Qin_Log(QIN_LOG_ERROR, "WARNING!! Unsupported vertex element type %d", e.Type);
            continue;
        }
        const TypeInfo& type = kTypes[e.Type];
        Qin_VertexAttribute attribute = {};
        attribute.usage = e.Usage;
        attribute.usageIndex = e.UsageIndex;
        attribute.stream = e.Stream;
        attribute.offset = e.Offset;
        attribute.glType = type.glType;
        attribute.count = type.count;
        attribute.normalized = type.normalized;
        attribute.positionT = e.Usage == D3DDECLUSAGE_POSITIONT;
        if (attribute.positionT)
            mHasPositionT = true;
        if (e.Type == D3DDECLTYPE_D3DCOLOR && mColorBlock.colorCount < 16) {
            // The key has the usage in its low byte and the index in its high byte, so the index
            // decides first: COLOR 0 (key 10) sorts before TEXCOORD 1 (key 261). An insertion
            // shift keeps the table ordered as elements arrive.
            unsigned key = unsigned(e.Usage) | (unsigned(e.UsageIndex) << 8);
            int at = 0;
            while (at < mColorBlock.colorCount &&
                   (unsigned(mColorBlock.colors[at][0]) | (unsigned(mColorBlock.colors[at][1]) << 8)) < key)
                ++at;
            for (int j = mColorBlock.colorCount; j > at; --j) {
                mColorBlock.colors[j][0] = mColorBlock.colors[j - 1][0];
                mColorBlock.colors[j][1] = mColorBlock.colors[j - 1][1];
            }
            mColorBlock.colors[at][0] = e.Usage;
            mColorBlock.colors[at][1] = e.UsageIndex;
            ++mColorBlock.colorCount;
        }
        mAttributes.push_back(attribute);
    }
    std::stable_sort(mAttributes.begin(), mAttributes.end(), [](const Qin_VertexAttribute& a, const Qin_VertexAttribute& b) {
        return a.stream != b.stream ? a.stream < b.stream : a.offset < b.offset;
    });
    // Because the attributes are sorted by stream, comparing with the last entry is enough to list
    // each stream once.
    for (const Qin_VertexAttribute& attribute : mAttributes)
        if (mStreams.empty() || int(attribute.stream) > mStreams.back())
            mStreams.push_back(int(attribute.stream));
    for (int stream = 0; stream < kStreamsMeasured; ++stream)
        mStreamVertexBytes[stream] = MeasureStream(stream);
}

// Refused without an out pointer, and once the device link has no device. On success the caller
// gets one added reference.
HRESULT Direct3DVertexDeclaration9Imp::GetDevice(IDirect3DDevice9** device)
{
    IDirect3DDevice9* owner = mDevice.Device();
    if (!device || !owner) {
        Qin_Log(QIN_LOG_WARNING, "IDirect3DVertexDeclaration9::GetDevice refused: %s",
                device ? "the declaration has no device" : "no out pointer");
        return D3DERR_INVALIDCALL;
    }
    Com_AddRef(owner);
    *device = owner;
    return D3D_OK;
}

// The count includes the terminator. A null `elements` only reports the count; a non-null one must
// have room for that many elements.
HRESULT Direct3DVertexDeclaration9Imp::GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count)
{
    if (!count) {
        Qin_Log(QIN_LOG_WARNING, "IDirect3DVertexDeclaration9::GetDeclaration refused: no count pointer");
        return D3DERR_INVALIDCALL;
    }
    if (elements)
        std::copy(mElements.begin(), mElements.end(), elements);
    *count = UINT(mElements.size());
    return D3D_OK;
}

// Method names come from the seven-entry table, and the terminator is not printed.
void Direct3DVertexDeclaration9Imp::LogD3D(int level) const
{
    Qin_Log(level, "Vertex Declaration:");
    for (std::size_t i = 0; i + 1 < mElements.size(); ++i) {
        const D3DVERTEXELEMENT9& e = mElements[i];
        Qin_Log(level, "    Stream: %d, Offset: %d, Type: %s, Method: %s, Usage: %s, UsageIndex: %d", e.Stream, e.Offset,
                TypeName(e.Type), Named(kMethodNames, 7, e.Method), UsageName(e.Usage), e.UsageIndex);
    }
}

void Direct3DVertexDeclaration9Imp::LogOpenGL(int level) const
{
    Qin_Log(level, "Vertex Declaration:");
    for (const Qin_VertexAttribute& a : mAttributes) {
        const char* type = a.glType == kGLUnsignedByte    ? "GL_UNSIGNED_BYTE"
                           : a.glType == kGLShort         ? "GL_SHORT"
                           : a.glType == kGLUnsignedShort ? "GL_UNSIGNED_SHORT"
                           : a.glType == kGLFloat         ? "GL_FLOAT"
                           : a.glType == kGLHalfFloat     ? "GL_HALF_FLOAT"
                                                          : "!!!(unknown)!!!";
        Qin_Log(level, "    Usage: %s%u, offset: %u, type: %s, size: %u, %s", UsageName(a.usage), unsigned(a.usageIndex),
                unsigned(a.offset), type, unsigned(a.count), a.normalized ? "normalized" : "not normalized");
    }
}

// Prints each vertex's elements of `stream`, with vertices `stride` bytes apart. Within a vertex,
// each element is read at a running position that then advances by its type's size. Normalized
// types are divided by their maximum: a UBYTE4N byte of 255 prints 1.000000, and a SHORT2N of
// -32767 prints -1.000000. Null data prints nothing.
void Direct3DVertexDeclaration9Imp::LogBufferContents(int level, int stream, const void* data, unsigned vertexCount,
                                                      int stride) const
{
    if (!data)
        return;
    const BYTE* base = static_cast<const BYTE*>(data);
    // `kind` chooses how each of the `n` components is read, and `scale` divides the integer
    // kinds; a result with several components is wrapped in parentheses.
    auto floats = [](const BYTE* at, int n, float scale, int kind) {
        // kind 0 float, 1 unsigned byte, 2 short, 3 unsigned short
        std::string text = n > 1 ? "( " : "";
        for (int i = 0; i < n; ++i) {
            float value;
            switch (kind) {
            case 0: std::memcpy(&value, at + 4 * i, 4); break;
            case 1: value = float(at[i]) / scale; break;
            case 2: {
                std::int16_t v;
                std::memcpy(&v, at + 2 * i, 2);
                value = float(v) / scale;
                break;
            }
            default: {
                std::uint16_t v;
                std::memcpy(&v, at + 2 * i, 2);
                value = float(v) / scale;
                break;
            }
            }
            char number[64];
            std::snprintf(number, sizeof number, "%f", double(value));
            text += number;
            if (i + 1 < n)
                text += ", ";
        }
        return n > 1 ? text + " )" : text;
    };
    for (unsigned v = 0; v < vertexCount; ++v) {
        Qin_Log(level, "  Vertex %u:", v);
        const BYTE* at = base + std::size_t(v) * std::size_t(stride);
        for (std::size_t i = 0; i + 1 < mElements.size(); ++i) {
            const D3DVERTEXELEMENT9& e = mElements[i];
            if (e.Stream != stream)
                continue;
            std::string value;
            char text[160];
            switch (e.Type) {
            case D3DDECLTYPE_FLOAT1:
            case D3DDECLTYPE_FLOAT2:
            case D3DDECLTYPE_FLOAT3:
            case D3DDECLTYPE_FLOAT4: value = floats(at, e.Type - D3DDECLTYPE_FLOAT1 + 1, 1.0f, 0); break;
            case D3DDECLTYPE_D3DCOLOR: {
                DWORD colour;
                std::memcpy(&colour, at, 4);
                std::snprintf(text, sizeof text, "0x%x", colour);
                value = text;
                break;
            }
            case D3DDECLTYPE_UBYTE4:
                std::snprintf(text, sizeof text, "( 0x%x(%u), 0x%x(%u), 0x%x(%u), 0x%x(%u) )", at[0], at[0], at[1], at[1],
                              at[2], at[2], at[3], at[3]);
                value = text;
                break;
            case D3DDECLTYPE_SHORT2:
            case D3DDECLTYPE_SHORT4: {
                std::int16_t s[4] = {};
                std::memcpy(s, at, e.Type == D3DDECLTYPE_SHORT2 ? 4 : 8);
                if (e.Type == D3DDECLTYPE_SHORT2)
                    std::snprintf(text, sizeof text, "( %d, %d )", s[0], s[1]);
                else
                    std::snprintf(text, sizeof text, "( %d, %d, %d, %d )", s[0], s[1], s[2], s[3]);
                value = text;
                break;
            }
            case D3DDECLTYPE_UBYTE4N: value = floats(at, 4, 255.0f, 1); break;
            case D3DDECLTYPE_SHORT2N: value = floats(at, 2, 32767.0f, 2); break;
            case D3DDECLTYPE_SHORT4N: value = floats(at, 4, 32767.0f, 2); break;
            case D3DDECLTYPE_USHORT2N: value = floats(at, 2, 65535.0f, 3); break;
            case D3DDECLTYPE_USHORT4N: value = floats(at, 4, 65535.0f, 3); break;
            case D3DDECLTYPE_UDEC3: value = "(UDEC3 unhandled - add code in log function)"; break;
            case D3DDECLTYPE_DEC3N: value = "(DEC3N unhandled - add code in log function)"; break;
            case D3DDECLTYPE_FLOAT16_2: value = "(FLOAT16_2 unhandled - add code in log function)"; break;
            case D3DDECLTYPE_FLOAT16_4: value = "(FLOAT16_4 unhandled - add code in log function)"; break;
            default: value = "(unknown decl!!)"; break;
            }
            // Usage values of 14 and above print as unknown instead of indexing kUsageNames.
            const char* usage = e.Usage < 14 ? kUsageNames[e.Usage] : "Unknown usage";
            Qin_Log(level, "    %s (usage index %u): %s", usage, unsigned(e.UsageIndex), value.c_str());
            // An UNUSED or out-of-range type ends the vertex, since kTypes holds no size past
            // UNUSED to step by.
            if (e.Type >= D3DDECLTYPE_UNUSED)
                break;
            at += kTypes[e.Type].size;
        }
    }
}
