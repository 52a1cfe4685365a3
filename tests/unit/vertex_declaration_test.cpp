// Vertex declarations: FVF codes to elements, elements to the equivalent
// FVF, the OpenGL form (attributes, streams, D3DCOLOR keys) and the
// declarations Direct3D refuses.
#include "common/logging.h"
#include "d3d9/direct3dvertexdeclaration9imp.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Found by the comparisons of element vectors (the type lives at global scope).
static bool operator==(const D3DVERTEXELEMENT9& a, const D3DVERTEXELEMENT9& b)
{
    // Every field of the element takes part, Method included, so a declaration that rewrote Method
    // would fail a comparison even though E() always sets it to the default.
    return a.Stream == b.Stream && a.Offset == b.Offset && a.Type == b.Type && a.Method == b.Method &&
           a.Usage == b.Usage && a.UsageIndex == b.UsageIndex;
}

namespace {

using Elements = std::vector<D3DVERTEXELEMENT9>;

// The list terminator: stream 0xFF with type UNUSED. It is appended by hand wherever a list is
// handed over, and GetDeclaration counts it, so a list of n elements reports n + 1.
constexpr D3DVERTEXELEMENT9 kEnd = {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};

// Builds one element with the default method. The usage index defaults to 0, so only a second
// colour or a later texture set has to spell it out.
D3DVERTEXELEMENT9 E(WORD stream, WORD offset, BYTE type, BYTE usage, BYTE index = 0)
{
    return {stream, offset, type, D3DDECLMETHOD_DEFAULT, usage, index};
}

// One FVF code with the element list it should expand to. The list is written without the
// terminator so that it can be reversed and then terminated.
struct FVFCase {
    const char* name;
    DWORD fvf;
    Elements elements; // the terminator is implied
    bool positionT;
};

// Each code goes both ways: from code to elements through the FVF constructor, and from reversed
// elements back to the same code through Initialize. The equivalence therefore must not depend on
// the order of the elements.
TEST(VertexDeclaration, FVFCodesLayOutTheirElements)
{
    // Offsets add up the sizes before them. In the first case, 12 bytes of position and 12 of
    // normal put the colour at 24 and the texture set at 28. With XYZB3 and LASTBETA_UBYTE4 the
    // third beta turns into UBYTE4 indices, leaving two float weights (8 bytes from 12, so indices
    // at 20). XYZB5 gives four weights (16 bytes) and a float index at 28. The format bits start
    // at 16, two per texture set, so set 0 is one float and set 1 is three.
    const FVFCase cases[] = {
        {"xyz normal diffuse tex1",
         D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | (1 << D3DFVF_TEXCOUNT_SHIFT),
         {E(0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION), E(0, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL),
          E(0, 24, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR), E(0, 28, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD)},
         false},
        {"xyzb3 lastbeta ubyte4",
         D3DFVF_XYZB3 | D3DFVF_LASTBETA_UBYTE4,
         {E(0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION), E(0, 12, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_BLENDWEIGHT),
          E(0, 20, D3DDECLTYPE_UBYTE4, D3DDECLUSAGE_BLENDINDICES)},
         false},
        {"xyzrhw diffuse",
         D3DFVF_XYZRHW | D3DFVF_DIFFUSE,
         {E(0, 0, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT), E(0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR)},
         true},
        {"xyzb5: four weights and float indices",
         D3DFVF_XYZB5,
         {E(0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION), E(0, 12, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_BLENDWEIGHT),
          E(0, 28, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_BLENDINDICES)},
         false},
        {"xyzw psize specular, texture formats 1 and 3",
         D3DFVF_XYZW | D3DFVF_PSIZE | D3DFVF_SPECULAR | (2 << D3DFVF_TEXCOUNT_SHIFT) | (D3DFVF_TEXTUREFORMAT1 << 16) |
             (D3DFVF_TEXTUREFORMAT3 << 18),
         {E(0, 0, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION), E(0, 16, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE),
          E(0, 20, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1), E(0, 24, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_TEXCOORD, 0),
          E(0, 28, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TEXCOORD, 1)},
         false},
    };
    for (const FVFCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built straight from the code. Valid() is asserted at once, so a refused code ends this
        // case before its elements are compared.
        Direct3DVertexDeclaration9Imp declaration(nullptr, ResourceDevice{}, c.fvf);
        ASSERT_TRUE(declaration.Valid());
        Elements wanted = c.elements;
        wanted.push_back(kEnd);
        // The elements include the appended terminator, so an extra or missing end marker also
        // fails here.
        EXPECT_EQ(declaration.Elements(), wanted);
        // FromFVF tells the two construction routes apart: true here, and false for the
        // element-built twin below.
        EXPECT_TRUE(declaration.FromFVF());
        EXPECT_EQ(declaration.FVF(), c.fvf);
        EXPECT_EQ(declaration.HasPositionT(), c.positionT);
        // The same elements, shuffled, given to CreateVertexDeclaration
        // have the code back as their equivalent.
        Elements reversed(c.elements.rbegin(), c.elements.rend());
        // The terminator goes on after the reversal so that it stays last.
        reversed.push_back(kEnd);
        // Constructed without elements; Initialize supplies them and returns the HRESULT that the
        // test checks.
        Direct3DVertexDeclaration9Imp fromElements(nullptr);
        ASSERT_EQ(fromElements.Initialize(ResourceDevice{}, reversed.data()), D3D_OK);
        EXPECT_EQ(fromElements.FVF(), c.fvf);
        EXPECT_FALSE(fromElements.FromFVF());
        UINT count = 0;
        // A null element array only asks for the count, which includes the terminator.
        EXPECT_EQ(fromElements.GetDeclaration(nullptr, &count), D3D_OK);
        EXPECT_EQ(count, c.elements.size() + 1);
    }
}

// One element list with what it should derive. An fvf of 0 means no equivalent code. streams lists
// the distinct streams in ascending order. attributes counts what reaches OpenGL, which can be
// fewer than the elements.
struct ElementCase {
    const char* name;
    Elements elements;
    DWORD fvf;
    std::vector<int> streams;
    std::vector<std::pair<int, int>> colours; // (usage, index) in key order
    std::size_t attributes;
};

TEST(VertexDeclaration, ElementsGiveTheirFVFStreamsAndColourKeys)
{
    // In "streams 1, 0, 1" three elements name two streams, which come back once each as {0, 1}.
    // The colour pairs are sorted by index whatever the element order; 10 is the value of
    // D3DDECLUSAGE_COLOR. The DEC3N element is dropped from the attributes (2 of 3), yet
    // GetDeclaration below still returns it. A list holding only the terminator has no streams, no
    // attributes and a count of 1.
    const ElementCase cases[] = {
        {"tangent has no FVF",
         {E(0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION), E(0, 12, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT)},
         0, {0}, {}, 2},
        {"texture coordinates in stream 1 have no FVF",
         {E(0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION), E(1, 0, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD)},
         0, {0, 1}, {}, 2},
        {"streams 1, 0, 1",
         {E(1, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL), E(0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION),
          E(1, 12, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD)},
         0, {0, 1}, {}, 3},
        {"two colours, index 1 first",
         {E(0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION), E(0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1),
          E(0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0)},
         0, {0}, {{10, 0}, {10, 1}}, 3},
        {"DEC3N left out with a warning",
         {E(0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION), E(0, 12, D3DDECLTYPE_DEC3N, D3DDECLUSAGE_NORMAL),
          E(0, 16, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD)},
         0, {0}, {}, 2},
        {"a gap in the texture indices has no FVF",
         {E(0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION), E(0, 12, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1)},
         0, {0}, {}, 2},
        {"only the terminator", {}, 0, {}, {}, 0},
    };
    for (const ElementCase& c : cases) {
        SCOPED_TRACE(c.name);
        Elements elements = c.elements;
        elements.push_back(kEnd);
        Direct3DVertexDeclaration9Imp declaration(nullptr);
        ASSERT_EQ(declaration.Initialize(ResourceDevice{}, elements.data()), D3D_OK);
        EXPECT_EQ(declaration.FVF(), c.fvf);
        EXPECT_EQ(declaration.Streams(), c.streams);
        EXPECT_EQ(declaration.Attributes().size(), c.attributes);
        // The colour key block lists (usage, index) for each D3DCOLOR element, and colorCount says
        // how many entries are set.
        const Qin_AsmVertexShaderParameters& block = declaration.ColorBlock();
        ASSERT_EQ(block.colorCount, c.colours.size());
        for (std::size_t i = 0; i < c.colours.size(); ++i) {
            EXPECT_EQ(block.colors[i][0], c.colours[i].first);
            EXPECT_EQ(block.colors[i][1], c.colours[i].second);
        }
        // Ordered by stream, then offset.
        for (std::size_t i = 1; i < declaration.Attributes().size(); ++i) {
            const Qin_VertexAttribute& a = declaration.Attributes()[i - 1];
            const Qin_VertexAttribute& b = declaration.Attributes()[i];
            EXPECT_TRUE(a.stream < b.stream || (a.stream == b.stream && a.offset < b.offset));
        }
        UINT count = 0;
        EXPECT_EQ(declaration.GetDeclaration(nullptr, &count), D3D_OK);
        EXPECT_EQ(count, elements.size());
        // The second call fills a buffer sized by the first. The read-back must equal the input
        // exactly, so even elements left out of the attributes, such as DEC3N, are kept and
        // returned.
        Elements readBack(count);
        EXPECT_EQ(declaration.GetDeclaration(readBack.data(), &count), D3D_OK);
        EXPECT_EQ(readBack, elements);
    }
}

TEST(VertexDeclaration, OpenGLFormFollowsTheTypeTable)
{
    // Packed back to back in stream 0: FLOAT4 takes 16 bytes, D3DCOLOR 4, SHORT2N 4, USHORT4N 8
    // and FLOAT16_2 4, which puts UBYTE4 at 36 and ends the vertex at 40 bytes.
    Elements elements = {E(0, 0, D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT),
                         E(0, 16, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR),
                         E(0, 20, D3DDECLTYPE_SHORT2N, D3DDECLUSAGE_TEXCOORD),
                         E(0, 24, D3DDECLTYPE_USHORT4N, D3DDECLUSAGE_TEXCOORD, 1),
                         E(0, 32, D3DDECLTYPE_FLOAT16_2, D3DDECLUSAGE_TEXCOORD, 2),
                         E(0, 36, D3DDECLTYPE_UBYTE4, D3DDECLUSAGE_BLENDINDICES),
                         kEnd};
    Direct3DVertexDeclaration9Imp declaration(nullptr);
    ASSERT_EQ(declaration.Initialize(ResourceDevice{}, elements.data()), D3D_OK);
    struct Wanted {
        DWORD glType, count;
        bool normalized;
    };
    // In element order, which is also attribute order because every offset is ascending in one
    // stream. D3DCOLOR and UBYTE4 expect the same type and count and differ only in normalized.
    const Wanted wanted[] = {{0x1406, 4, false}, {0x1401, 4, true}, {0x1402, 2, true},
                             {0x1403, 4, true}, {0x140B, 2, false}, {0x1401, 4, false}};
    ASSERT_EQ(declaration.Attributes().size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(declaration.Attributes()[i].glType, wanted[i].glType) << i;
        EXPECT_EQ(declaration.Attributes()[i].count, wanted[i].count) << i;
        EXPECT_EQ(declaration.Attributes()[i].normalized, wanted[i].normalized) << i;
    }
    // The POSITIONT usage is marked on the attribute itself as well as reported for the whole
    // declaration.
    EXPECT_TRUE(declaration.Attributes()[0].positionT);
    EXPECT_TRUE(declaration.HasPositionT());
    // The diagnostics walk every element without trouble.
    float vertex[10] = {1, 2, 3, 4, 0, 0, 0, 0, 0, 0};
    declaration.LogD3D(QIN_LOG_DEBUG);
    declaration.LogOpenGL(QIN_LOG_DEBUG);
    // The buffer is the ten-float array, 40 bytes, which covers the last element's end (offset 36
    // plus 4).
    declaration.LogBufferContents(QIN_LOG_DEBUG, 0, vertex, 1, sizeof vertex);
}

// Each refused list must come back with D3DERR_INVALIDCALL, while the 64-element list shows that
// 64 is still accepted and only a 65th element is too many.
TEST(VertexDeclaration, RefusedDeclarationsAreNeverWalkedPast)
{
    // 65 elements before a terminator: refused without reading further.
    Elements long65(65, E(0, 0, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_TEXCOORD));
    long65.push_back(kEnd);
    // UDEC3 produces no attribute, so this list tests only the element count and stays clear of
    // the attribute limit.
    Elements exactly64(64, E(0, 0, D3DDECLTYPE_UDEC3, D3DDECLUSAGE_TEXCOORD));
    exactly64.push_back(kEnd);
    // Streams run from 0 to 15, so 16 is the first one refused.
    Elements stream16 = {E(16, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION), kEnd};
    Elements sixteenAttributes;
    // Sixteen TEXCOORD elements with indices 0 to 15, four bytes apart. Each becomes an attribute,
    // and sixteen attributes are refused.
    for (BYTE i = 0; i < 16; ++i)
        sixteenAttributes.push_back(E(0, WORD(4 * i), D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_TEXCOORD, i));
    sixteenAttributes.push_back(kEnd);
    struct Refused {
        const char* name;
        const D3DVERTEXELEMENT9* elements;
        HRESULT result;
    };
    // The null list is refused outright rather than read.
    const Refused cases[] = {
        {"65 elements", long65.data(), D3DERR_INVALIDCALL},
        {"64 elements of a type without attributes", exactly64.data(), D3D_OK},
        {"stream 16", stream16.data(), D3DERR_INVALIDCALL},
        {"16 attributes", sixteenAttributes.data(), D3DERR_INVALIDCALL},
        {"no list", nullptr, D3DERR_INVALIDCALL},
    };
    // A fresh declaration for each case, so a refused list leaves nothing behind that could affect
    // the next.
    for (const Refused& c : cases) {
        Direct3DVertexDeclaration9Imp declaration(nullptr);
        EXPECT_EQ(declaration.Initialize(ResourceDevice{}, c.elements), c.result) << c.name;
    }

    // Texture counts of 9 and 15 go past the eight sets an FVF can carry.
    const DWORD refusedFVFs[] = {D3DFVF_XYZ | (9 << D3DFVF_TEXCOUNT_SHIFT), D3DFVF_XYZ | (15 << D3DFVF_TEXCOUNT_SHIFT),
                                 0x4004, 0x400E};
    for (DWORD fvf : refusedFVFs) {
        Direct3DVertexDeclaration9Imp declaration(nullptr, ResourceDevice{}, fvf);
        // The constructor has no result to return, so refusal shows only through Valid().
        EXPECT_FALSE(declaration.Valid()) << std::hex << fvf;
        UINT count = 0;
        // A refused code still answers GetDeclaration; its count of 1 is the terminator alone.
        EXPECT_EQ(declaration.GetDeclaration(nullptr, &count), D3D_OK);
        EXPECT_EQ(count, 1u);
    }
    Direct3DVertexDeclaration9Imp declaration(nullptr);
    // Without somewhere to put the count, the call is refused.
    EXPECT_EQ(declaration.GetDeclaration(nullptr, nullptr), D3DERR_INVALIDCALL);
}

// A stand-in device: a COM object whose AddRef is counted.
struct CountedObject {
    // The first word of the object points at the method table, the layout a COM interface pointer
    // is read through.
    void** table;
    // Starts at 1, so each AddRef the declaration makes shows as a rise above 1.
    int references;
};

// Slot 1 of the table, the position of AddRef in the IUnknown layout. The object pointer arrives
// as the first argument, the way COM methods receive their interface.
ULONG WINAPI CountedAddRef(void* object)
{
    return ULONG(++static_cast<CountedObject*>(object)->references);
}

TEST(VertexDeclaration, GetDeviceAddsADeviceReference)
{
    // Only AddRef is filled in; the null slots mean the test expects GetDevice to reach no other
    // method of the device.
    void* table[3] = {nullptr, reinterpret_cast<void*>(&CountedAddRef), nullptr};
    CountedObject device = {table, 1};
    auto* deviceInterface = reinterpret_cast<IDirect3DDevice9*>(&device);
    Direct3DVertexDeclaration9Imp declaration(nullptr, ResourceDevice{deviceInterface}, D3DFVF_XYZ);
    IDirect3DDevice9* got = nullptr;
    EXPECT_EQ(declaration.GetDevice(&got), D3D_OK);
    EXPECT_EQ(got, deviceInterface);
    // One AddRef from the single successful GetDevice; it is the caller's to release.
    EXPECT_EQ(device.references, 2);
    EXPECT_EQ(declaration.GetDevice(nullptr), D3DERR_INVALIDCALL);
    // Built without a device, so it has nothing to hand out.
    Direct3DVertexDeclaration9Imp orphan(nullptr);
    EXPECT_EQ(orphan.GetDevice(&got), D3DERR_INVALIDCALL);
    // GetDevice adds a reference to the device, not to the declaration, whose own count stays at
    // 1.
    EXPECT_EQ(declaration.RefCount(), 1);
    EXPECT_STREQ(declaration.ClassName(), "Direct3DVertexDeclaration9Imp");
}

// The device goes first: the declaration it made answers GetDevice with
// nothing from then on and touches nothing of it. One released before the
// device is no longer listed with it.
TEST(VertexDeclaration, ADeclarationOutlivesItsDeviceHarmlessly)
{
    void* table[3] = {nullptr, reinterpret_cast<void*>(&CountedAddRef), nullptr};
    CountedObject device = {table, 1};
    auto* deviceInterface = reinterpret_cast<IDirect3DDevice9*>(&device);
    // Held by a unique_ptr so that the test can destroy the resource list while declarations made
    // through it are still alive.
    auto resources = std::make_unique<DeviceResources>();
    // Carries both the device and the list of resources that the declarations join.
    ResourceDevice owner{deviceInterface, resources.get()};
    D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, kEnd};
    // On the heap, so that it can be released before the device goes away.
    auto early = std::make_unique<Direct3DVertexDeclaration9Imp>(nullptr);
    ASSERT_EQ(early->Initialize(owner, elements), D3D_OK);
    Direct3DVertexDeclaration9Imp late(nullptr);
    ASSERT_EQ(late.Initialize(owner, elements), D3D_OK);
    // The FVF route registers with the owner just as Initialize does, and must be cut loose in the
    // same way.
    Direct3DVertexDeclaration9Imp fromFVF(nullptr, owner, D3DFVF_XYZ);
    early.reset();

    // Each remaining resource is handed to the callback, which does nothing here; the test then
    // looks only at what the declarations answer.
    resources->ForgetDevice([](Direct3DResource9Imp*) {});
    resources.reset();
    // Left non-null to see that the refused calls below succeed in nothing.
    IDirect3DDevice9* got = deviceInterface;
    EXPECT_EQ(late.GetDevice(&got), D3DERR_INVALIDCALL);
    EXPECT_EQ(fromFVF.GetDevice(&got), D3DERR_INVALIDCALL);
    // Still 1: neither refused GetDevice reached the device's AddRef.
    EXPECT_EQ(device.references, 1);
    UINT count = 0;
    EXPECT_EQ(late.GetDeclaration(nullptr, &count), D3D_OK);
    // The declaration's own elements outlive the device: one position element plus the terminator.
    EXPECT_EQ(count, 2u);
}

} // namespace
