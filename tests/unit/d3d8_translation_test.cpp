// What the Direct3D 8 layer translates on its way to Direct3D 9: vertex
// shader declarations into elements and constant blocks (and the refusals
// of tokens outside Direct3D 8's tables), shader byte code given its input
// declarations, presentation parameters both ways, the capabilities
// Direct3D 8 may see, surface descriptions and the stage states that
// became sampler states.
#include "d3d8/vertexDeclaration8.h"
#include "d3d9/d3d8Bridge.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Stream token: 0x2 in the top bits marks the kind and the low bits give the stream number.
constexpr DWORD Stream(DWORD n)
{
    return 0x20000000u | n;
}
// Load token: the type code sits from bit 16 up and the input register in the low bits.
constexpr DWORD Load(DWORD reg, DWORD type)
{
    return 0x40000000u | (type << 16) | reg;
}
// Skip token: the number of DWORDs to leave unused in the vertex sits from bit 16 up.
constexpr DWORD Skip(DWORD words)
{
    return 0x50000000u | (words << 16);
}
// Constant-block token: the count of four-float constants sits from bit 25 up and the first
// register in the low bits. The values follow as 4 * count DWORDs.
constexpr DWORD Constants(DWORD reg, DWORD count)
{
    return 0x80000000u | (count << 25) | reg;
}
// A word with all bits set ends the declaration.
constexpr DWORD kEnd = 0xFFFFFFFF;

struct ElementRow {
    WORD stream, offset;
    BYTE type, usage, usageIndex;
};

// Checks each translated element in order, with Method 0, and then exactly one terminating element
// (stream 0xFF, type unused).
void ExpectElements(const D3D8Declaration& declaration, std::initializer_list<ElementRow> rows)
{
    ASSERT_EQ(declaration.elements.size(), rows.size() + 1);
    std::size_t i = 0;
    for (const ElementRow& row : rows) {
        const D3DVERTEXELEMENT9& e = declaration.elements[i++];
        EXPECT_EQ(e.Stream, row.stream) << i;
        EXPECT_EQ(e.Offset, row.offset) << i;
        EXPECT_EQ(e.Type, row.type) << i;
        EXPECT_EQ(e.Method, 0) << i;
        EXPECT_EQ(e.Usage, row.usage) << i;
        EXPECT_EQ(e.UsageIndex, row.usageIndex) << i;
    }
    const D3DVERTEXELEMENT9& end = declaration.elements.back();
    EXPECT_EQ(end.Stream, 0xFF);
    EXPECT_EQ(end.Type, D3DDECLTYPE_UNUSED);
}

TEST(D3D8Declaration, LoadsBecomeElementsAtTheirOffsets)
{
    // Offsets run 0, 12, 24, 28, so each type 2 load takes 12 bytes and the type 4 load takes 4.
    // In this fixed-function read, registers 0, 3, 5 and 7 map to position, normal, colour and
    // texture coordinate 0.
    const DWORD tokens[] = {Stream(0), Load(0, 2), Load(3, 2), Load(5, 4), Load(7, 1), kEnd};
    D3D8Declaration declaration;
    ASSERT_EQ(D3D8_ReadDeclaration(tokens, false, &declaration), D3D8DeclarationError::None);
    ExpectElements(declaration, {{0, 0, 2, D3DDECLUSAGE_POSITION, 0},
                                 {0, 12, 2, D3DDECLUSAGE_NORMAL, 0},
                                 {0, 24, 4, D3DDECLUSAGE_COLOR, 0},
                                 {0, 28, 1, D3DDECLUSAGE_TEXCOORD, 0}});
    // All six raw tokens are kept, the end token included.
    EXPECT_EQ(declaration.tokens.size(), 6u);
}

TEST(D3D8Declaration, SkipsStreamsAndOtherTokensMoveOnlyWhatTheyShould)
{
    // A skip of two words, a second stream restarting the offset, an
    // extension with one data word, a tessellator stream and a NOP.
    const DWORD tokens[] = {Stream(0), Load(0, 2),  Skip(2),    Load(6, 4),  0xA1000000u, 0x12345678u,
                            Stream(2), 0x30000000u, Load(14, 3), 0x00000000u, Load(16, 2), kEnd};
    D3D8Declaration declaration;
    // Worked offsets: the position at 0 takes 12 bytes, and the skip adds 2 * 4 = 8, so the colour
    // lands at 20. The extension token with its data word and the tessellator token add nothing.
    // Stream(2) restarts the offset at 0, the type 3 load takes 16 bytes, and after the NOP the
    // next load sits at 16.
    ASSERT_EQ(D3D8_ReadDeclaration(tokens, true, &declaration), D3D8DeclarationError::None);
    ExpectElements(declaration, {{0, 0, 2, D3DDECLUSAGE_POSITION, 0},
                                 {0, 20, 4, D3DDECLUSAGE_COLOR, 1},
                                 {2, 0, 3, D3DDECLUSAGE_TEXCOORD, 7},
                                 {2, 16, 2, D3DDECLUSAGE_NORMAL, 1}});
}

TEST(D3D8Declaration, ConstantBlocksAreKeptInOrder)
{
    const DWORD one = 0x3F800000, two = 0x40000000;
    // Constants(4, 1) is followed by four floats and Constants(10, 2) by eight. Each block is
    // stored with its first register, count and values, in declaration order.
    const DWORD tokens[] = {Stream(0), Load(0, 3), Constants(4, 1), one, two, one, two,
                            Constants(10, 2), one, one, one, one, two, two, two, two, kEnd};
    D3D8Declaration declaration;
    ASSERT_EQ(D3D8_ReadDeclaration(tokens, true, &declaration), D3D8DeclarationError::None);
    ASSERT_EQ(declaration.constants.size(), 2u);
    EXPECT_EQ(declaration.constants[0].firstRegister, 4u);
    EXPECT_EQ(declaration.constants[0].count, 1u);
    EXPECT_EQ(declaration.constants[0].values, (std::vector<float>{1, 2, 1, 2}));
    EXPECT_EQ(declaration.constants[1].firstRegister, 10u);
    EXPECT_EQ(declaration.constants[1].values, (std::vector<float>{1, 1, 1, 1, 2, 2, 2, 2}));
    EXPECT_EQ(declaration.tokens.size(), sizeof tokens / 4);
}

TEST(D3D8Declaration, TokensOutsideDirect3D8AreRefused)
{
    struct Row {
        const char* name;
        std::vector<DWORD> tokens;
        bool programmable;
        D3D8DeclarationError expected;
    };
    // Registers 17 and 31 are refused, type 8 is unknown, and an end token alone has no elements.
    // A fixed-function declaration may not load the normal register with type 3.
    const Row rows[] = {
        {"register 17", {Stream(0), Load(17, 2), kEnd}, true, D3D8DeclarationError::BadRegister},
        {"register 31", {Stream(0), Load(31, 2), kEnd}, true, D3D8DeclarationError::BadRegister},
        {"type 8", {Stream(0), Load(0, 8), kEnd}, true, D3D8DeclarationError::BadType},
        {"end alone", {kEnd}, true, D3D8DeclarationError::NoElements},
        {"fixed normal FLOAT4", {Stream(0), Load(0, 2), Load(3, 3), kEnd}, false, D3D8DeclarationError::FixedNormal},
    };
    for (const Row& row : rows) {
        std::vector<DWORD> tokens = row.tokens;
        // Padding with zero (NOP) words up to kD3D8DeclarationMaxWords keeps the bounded walk
        // inside the vector whatever the row's length.
        tokens.resize(kD3D8DeclarationMaxWords, 0); // NOPs to the walk's end
        D3D8Declaration declaration;
        EXPECT_EQ(D3D8_ReadDeclaration(tokens.data(), row.programmable, &declaration), row.expected) << row.name;
    }
    // A programmable declaration may load the normal as it likes.
    const DWORD normal4[] = {Stream(0), Load(0, 2), Load(3, 3), kEnd};
    D3D8Declaration declaration;
    // The same tokens that fail in fixed-function mode are accepted when programmable is true.
    EXPECT_EQ(D3D8_ReadDeclaration(normal4, true, &declaration), D3D8DeclarationError::None);
}

TEST(D3D8Declaration, AStreamWithoutEndStopsAtTheWalksBound)
{
    // The only end token sits past kD3D8DeclarationMaxWords, so the walk stops at its bound and
    // reports NoEndToken.
    std::vector<DWORD> tokens(kD3D8DeclarationMaxWords + 8, 0);
    tokens[0] = Stream(0);
    tokens[1] = Load(0, 2);
    tokens.back() = kEnd;
    D3D8Declaration declaration;
    EXPECT_EQ(D3D8_ReadDeclaration(tokens.data(), true, &declaration), D3D8DeclarationError::NoEndToken);
    // Constants whose values would run past the bound are not read.
    tokens[kD3D8DeclarationMaxWords - 6] = Constants(0, 15);
    // Constants(0, 15) needs 60 value words but starts 6 words before the bound, so it is refused
    // as ShortConstants rather than read past the bound.
    EXPECT_EQ(D3D8_ReadDeclaration(tokens.data(), true, &declaration), D3D8DeclarationError::ShortConstants);
}

TEST(D3D8Declaration, ShaderInputsAreDeclaredAfterTheVersion)
{
    const DWORD code[] = {0xFFFE0101, 0x00000001, 0xC00F0000, 0x90E40000, 0x0000FFFF};
    const DWORD tokens[] = {Stream(0), Load(0, 2), Load(7, 1), Load(16, 2), Load(0, 2), kEnd};
    D3D8Declaration declaration;
    ASSERT_EQ(D3D8_ReadDeclaration(tokens, true, &declaration), D3D8DeclarationError::None);
    // Takes the code's size in bytes. The result inserts input declarations right after the
    // version token.
    std::vector<DWORD> declared = D3D8_DeclareShaderInputs(code, sizeof code, declaration);
    // v0 once, v7 as texture coordinate 0; register 16 has no input.
    const std::vector<DWORD> expected = {0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000, 0x0000001F,
                                         0x80000005, 0x900F0007, 0x00000001, 0xC00F0000, 0x90E40000,
                                         0x0000FFFF};
    // One three-word declaration is added for each distinct input register, so the repeated load
    // of register 0 adds none and register 16 adds none. The original instructions follow
    // unchanged.
    EXPECT_EQ(declared, expected);
}

TEST(D3D8Bridge, PresentParametersTravelBothWays)
{
    D3DPRESENT_PARAMETERS8 eight = {640, 480, D3DFMT_X8R8G8B8, 1, 0, D3DSWAPEFFECT_DISCARD,
                                    reinterpret_cast<HWND>(0x1234), 1, 1, D3DFMT_D24S8, 1, 60, 0x80000000u};
    D3DPRESENT_PARAMETERS nine = D3D9_PresentParametersFrom8(eight);
    EXPECT_EQ(nine.BackBufferWidth, 640u);
    EXPECT_EQ(nine.SwapEffect, DWORD(D3DSWAPEFFECT_DISCARD));
    EXPECT_EQ(nine.hDeviceWindow, reinterpret_cast<HWND>(0x1234));
    EXPECT_EQ(nine.AutoDepthStencilFormat, DWORD(D3DFMT_D24S8));
    EXPECT_EQ(nine.FullScreen_RefreshRateInHz, 60u);
    // The 0x80000000 full-screen interval passes through for a windowed device, and
    // MultiSampleQuality, which Direct3D 8 lacks, is 0.
    EXPECT_EQ(nine.PresentationInterval, 0x80000000u);
    EXPECT_EQ(nine.MultiSampleQuality, 0u);
    // A window is presented at once, whatever the full-screen interval.
    eight.FullScreen_PresentationInterval = 0;
    // A windowed device with interval 0 becomes immediate, while a full-screen device with 0 keeps
    // 0.
    EXPECT_EQ(D3D9_PresentParametersFrom8(eight).PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
    eight.Windowed = 0;
    EXPECT_EQ(D3D9_PresentParametersFrom8(eight).PresentationInterval, 0u);
    eight.Windowed = 1;
    eight.FullScreen_PresentationInterval = 0x80000000u;
    nine.BackBufferWidth = 800; // a size the device filled in
    // Copying back takes sizes the device settled, such as 800, but leaves the game's own
    // presentation interval as it was.
    D3D9_PresentParametersBackTo8(nine, &eight);
    EXPECT_EQ(eight.BackBufferWidth, 800u);
    EXPECT_EQ(eight.FullScreen_PresentationInterval, 0x80000000u);

    // The synchronised copy is Direct3D 9's copy waiting for the blank,
    // and the game's block keeps what it asked for.
    eight.SwapEffect = D3DSWAPEFFECT8_COPY_VSYNC;
    eight.FullScreen_PresentationInterval = 0;
    nine = D3D9_PresentParametersFrom8(eight);
    // COPY_VSYNC becomes a plain copy with interval one. Copying back restores COPY_VSYNC and the
    // interval 0 the game set.
    EXPECT_EQ(nine.SwapEffect, DWORD(D3DSWAPEFFECT_COPY));
    EXPECT_EQ(nine.PresentationInterval, D3DPRESENT_INTERVAL_ONE);
    D3D9_PresentParametersBackTo8(nine, &eight);
    EXPECT_EQ(eight.SwapEffect, D3DSWAPEFFECT8_COPY_VSYNC);
    EXPECT_EQ(eight.FullScreen_PresentationInterval, 0u);
}

TEST(D3D8Bridge, CapsAreThoseOfDirect3D8)
{
    D3DCAPS9 caps = {};
    caps.VertexShaderVersion = 0xFFFE0300;
    caps.PixelShaderVersion = 0xFFFF0300;
    caps.MaxVertexShaderConst = 8192;
    caps.StencilCaps = 0x1FF;
    // Shader versions above vertex 1.1 and pixel 1.4 are lowered to those, the constant count to
    // 256, and StencilCaps keeps only its low eight bits. The second round shows that values
    // already within these limits are left as they are.
    D3D9_ClampCapsFor8(&caps);
    EXPECT_EQ(caps.VertexShaderVersion, 0xFFFE0101u);
    EXPECT_EQ(caps.PixelShaderVersion, 0xFFFF0104u);
    EXPECT_EQ(caps.MaxVertexShaderConst, 256u);
    EXPECT_EQ(caps.StencilCaps, 0xFFu);
    caps.VertexShaderVersion = 0xFFFE0100;
    caps.PixelShaderVersion = 0xFFFF0101;
    caps.MaxVertexShaderConst = 96;
    D3D9_ClampCapsFor8(&caps);
    EXPECT_EQ(caps.VertexShaderVersion, 0xFFFE0100u);
    EXPECT_EQ(caps.PixelShaderVersion, 0xFFFF0101u);
    EXPECT_EQ(caps.MaxVertexShaderConst, 96u);
}

TEST(D3D8Bridge, SurfaceSizesCountBytesOrBlocks)
{
    struct Row {
        D3DFORMAT format;
        UINT width, height, size;
    };
    // Plain formats are width * height * bytes per pixel, so 256 * 128 * 4 = 131072 and 10 * 3 * 2
    // = 60. DXT formats count 4x4 blocks rounded up, at 8 bytes for DXT1 and 16 for DXT3 and DXT5:
    // 2x2 DXT1 is one block, 8 bytes, and 6x5 DXT3 is 2 * 2 blocks, 64 bytes.
    const Row rows[] = {
        {D3DFMT_A8R8G8B8, 256, 128, 131072}, {D3DFMT_R5G6B5, 10, 3, 60},     {D3DFMT_DXT1, 256, 256, 32768},
        {D3DFMT_DXT5, 256, 256, 65536},      {D3DFMT_DXT1, 2, 2, 8},          {D3DFMT_DXT3, 6, 5, 64},
    };
    for (const Row& row : rows) {
        // Only the format, pool and size fields matter here, and the rest are zero.
        D3DSURFACE_DESC nine = {row.format, D3DRTYPE_SURFACE, 0, D3DPOOL_MANAGED, 0, 0, row.width, row.height};
        D3DSURFACE_DESC8 eight = D3D9_SurfaceDescTo8(nine);
        EXPECT_EQ(eight.Size, row.size) << row.format << " " << row.width << "x" << row.height;
        EXPECT_EQ(eight.Width, row.width);
        EXPECT_EQ(eight.Pool, DWORD(D3DPOOL_MANAGED));
    }
}

TEST(D3D8Bridge, StageStatesThatBecameSamplerStates)
{
    // Direct3D 8 stage states 13 to 21 and 25 map to the paired Direct3D 9 sampler states.
    const std::pair<DWORD, DWORD> moved[] = {{13, 1}, {14, 2}, {15, 4}, {16, 5}, {17, 6},
                                             {18, 7}, {19, 8}, {20, 9}, {21, 10}, {25, 3}};
    for (auto [stage, sampler] : moved) {
        DWORD out = 0;
        EXPECT_TRUE(D3D9_StageStateIsSamplerState(stage, &out)) << stage;
        EXPECT_EQ(out, sampler) << stage;
    }
    for (DWORD stage : {1u, 12u, 22u, 23u, 24u, 26u}) {
        // Preset to a marker, but only the false return is checked, not whether `out` is left
        // alone.
        DWORD out = 0xDEAD;
        EXPECT_FALSE(D3D9_StageStateIsSamplerState(stage, &out)) << stage;
    }
}

} // namespace
