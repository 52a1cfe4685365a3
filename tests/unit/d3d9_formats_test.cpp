// Direct3D formats in OpenGL terms for both profiles, surface formats as
// pixel-format attributes, format names, the multisampling levels and host
// display modes as Direct3D reports them.
#include "d3d9/formats/formatNames.h"
#include "d3d9/formats/openGLFormats.h"
#include "d3d9/formats/pixelFormats.h"
#include "d3d9/gl/glTable.h"
#include "d3d9/object/adapterDisplays.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The three flags of kLegacy match kCore but for the first; the cases show that first flag
// choosing GL_ALPHA over GL_RED for A8 and refusing L8 as a render target. kCore565's fourth flag
// is what turns the R5G6B5 texture's internal format from GL_RGB5 into GL_RGB565.
constexpr OpenGLFormatContext kCore = {true, true, true};
constexpr OpenGLFormatContext kCore565 = {true, true, true, true};
constexpr OpenGLFormatContext kLegacy = {false, true, true};
// An OpenGL 2.1 context without the signed and float-depth extensions.
constexpr OpenGLFormatContext kPlain21 = {false, false, false};

// One row per query: the format, whether it is asked for as a render target, the context flags and
// the answer expected. For a refused format only `supported` is compared; for a compressed one
// only `glFormat` and `compressed`, with type and internal format left at 0.
struct InfoCase {
    const char* name;
    D3DFORMAT format;
    bool forRenderTarget;
    OpenGLFormatContext context;
    bool supported;
    GLenum type, glFormat, internalFormat;
    bool compressed;
};

TEST(OpenGLFormats, EachProfileMapsFormatsAsDirect3DLaysThemOut)
{
    // Some rows differ on one flag: R5G6B5 becomes GL_RGB8 as a render target, L8 is refused as a
    // legacy render target but is GL_R8 on core, D32F_LOCKABLE is a texture but no render target,
    // and D3DFMT_NULL is accepted only as a render target, with every OpenGL value 0.
    const InfoCase cases[] = {
        {"A8R8G8B8", D3DFMT_A8R8G8B8, false, kCore, true, GL_UNSIGNED_INT_8_8_8_8_REV, GL_BGRA, GL_RGBA8, false},
        {"R5G6B5 texture", D3DFMT_R5G6B5, false, kCore565, true, GL_UNSIGNED_SHORT_5_6_5, GL_RGB, GL_RGB565, false},
        {"R5G6B5 texture without RGB565", D3DFMT_R5G6B5, false, kCore, true, GL_UNSIGNED_SHORT_5_6_5, GL_RGB, GL_RGB5,
         false},
        {"R5G6B5 render target", D3DFMT_R5G6B5, true, kCore, true, GL_UNSIGNED_SHORT_5_6_5, GL_RGB, GL_RGB8, false},
        {"A8 legacy", D3DFMT_A8, false, kLegacy, true, GL_UNSIGNED_BYTE, GL_ALPHA, kGLAlpha8, false},
        {"A8 core", D3DFMT_A8, false, kCore, true, GL_UNSIGNED_BYTE, GL_RED, GL_R8, false},
        {"L8 legacy", D3DFMT_L8, false, kLegacy, true, GL_UNSIGNED_BYTE, kGLLuminance, kGLLuminance8, false},
        {"L8 legacy render target", D3DFMT_L8, true, kLegacy, false, 0, 0, 0, false},
        {"L8 core render target", D3DFMT_L8, true, kCore, true, GL_UNSIGNED_BYTE, GL_RED, GL_R8, false},
        {"A8L8 core", D3DFMT_A8L8, false, kCore, true, GL_UNSIGNED_BYTE, GL_RG, GL_RG8, false},
        {"L16 legacy", D3DFMT_L16, false, kLegacy, true, GL_UNSIGNED_SHORT, kGLLuminance, kGLLuminance16, false},
        // One byte per texel: no OpenGL type reads it without overrunning.
        {"A4L4 core", D3DFMT_A4L4, false, kCore, false, 0, 0, 0, false},
        {"A4L4 legacy", D3DFMT_A4L4, false, kLegacy, false, 0, 0, 0, false},
        // Signed formats keep their sign or are refused.
        {"V8U8 core", D3DFMT_V8U8, false, kCore, true, GL_BYTE, GL_RG, GL_RG8_SNORM, false},
        {"V16U16 legacy", D3DFMT_V16U16, false, kLegacy, true, GL_SHORT, GL_RG, GL_RG16_SNORM, false},
        {"V8U8 without signed formats", D3DFMT_V8U8, false, kPlain21, false, 0, 0, 0, false},
        // Float depth is uploaded as floats.
        {"D32F_LOCKABLE", D3DFMT_D32F_LOCKABLE, false, kCore, true, GL_FLOAT, GL_DEPTH_COMPONENT,
         GL_DEPTH_COMPONENT32F, false},
        {"D32F_LOCKABLE render target", D3DFMT_D32F_LOCKABLE, true, kCore, false, 0, 0, 0, false},
        {"D32F_LOCKABLE without float depth", D3DFMT_D32F_LOCKABLE, false, kPlain21, false, 0, 0, 0, false},
        {"D16_LOCKABLE render target", D3DFMT_D16_LOCKABLE, true, kCore, false, 0, 0, 0, false},
        {"D24S8", D3DFMT_D24S8, true, kCore, true, GL_UNSIGNED_INT_24_8, GL_DEPTH_STENCIL, GL_DEPTH24_STENCIL8, false},
        {"INTZ", D3DFMT_INTZ, false, kLegacy, true, GL_UNSIGNED_INT_24_8, GL_DEPTH_STENCIL, GL_DEPTH24_STENCIL8,
         false},
        {"DF16", D3DFMT_DF16, false, kCore, true, GL_UNSIGNED_SHORT, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT16, false},
        {"A16B16G16R16F", D3DFMT_A16B16G16R16F, false, kCore, true, GL_HALF_FLOAT, GL_RGBA, GL_RGBA16F, false},
        {"DXT5", D3DFMT_DXT5, false, kLegacy, true, 0, kGLCompressedRGBAS3TCDXT5, 0, true},
        {"NULL texture", D3DFMT_NULL, false, kCore, false, 0, 0, 0, false},
        {"NULL render target", D3DFMT_NULL, true, kCore, true, 0, 0, 0, false},
        {"DXT2", D3DFMT_DXT2, false, kCore, false, 0, 0, 0, false},
        {"P8", D3DFMT_P8, false, kLegacy, false, 0, 0, 0, false},
        {"R8G8B8 (logged)", D3DFMT_R8G8B8, false, kCore, false, 0, 0, 0, false},
    };
    for (const InfoCase& c : cases) {
        OpenGLFormatInfo info;
        bool supported = GetOpenGLInfo(c.format, c.forRenderTarget, c.context, &info);
        EXPECT_EQ(supported, c.supported) << c.name;
        // Skipping when either side says unsupported keeps a mismatch of `supported` to one
        // failure, instead of further comparisons against an info that was not expected to be
        // filled.
        if (!supported || !c.supported)
            continue;
        EXPECT_EQ(info.format, c.glFormat) << c.name;
        EXPECT_EQ(info.compressed, c.compressed) << c.name;
        // A compressed format carries its compressed enum in `format`, so its type and internal
        // format are not checked.
        if (!c.compressed) {
            EXPECT_EQ(info.type, c.type) << c.name;
            EXPECT_EQ(info.internalFormat, c.internalFormat) << c.name;
        }
    }
}

TEST(OpenGLFormats, DepthStencilFormats)
{
    // Lockable, float and vendor depth formats such as INTZ, RAWZ, DF16 and DF24 all count as
    // depth-stencil.
    for (D3DFORMAT format : {D3DFMT_D16_LOCKABLE, D3DFMT_D32, D3DFMT_D15S1, D3DFMT_D24S8, D3DFMT_D24X8,
                             D3DFMT_D24X4S4, D3DFMT_D16, D3DFMT_D32F_LOCKABLE, D3DFMT_D24FS8, D3DFMT_DF24,
                             D3DFMT_DF16, D3DFMT_INTZ, D3DFMT_RAWZ})
        EXPECT_TRUE(IsDepthStencilFormat(format)) << Qin_Int_GetD3DFormatName(format);
    // These are streamed as numbers, not names, since D3DFMT_D32_LOCKABLE is one of the formats
    // the FormatNames test expects to print as "(unknown)".
    for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_L16, D3DFMT_NULL, D3DFMT_D32_LOCKABLE, D3DFMT_NVDB})
        EXPECT_FALSE(IsDepthStencilFormat(format)) << format;
}

// -1 is what a size keeps when the format gives none; an unknown format, as G16R16F and DXT1 show,
// leaves every size at -1 and makes ApplySurfaceFormat return false.
struct SurfaceCase {
    D3DFORMAT format;
    bool known;
    INT colorBits, alphaBits, depthBits, stencilBits, bitsPerPixel;
    bool floatColor, floatDepth, lockableDepth;
};

TEST(PixelFormatIdentity, SurfaceFormatsSetTheirSizes)
{
    // Worked sizes: X1R5G5B5 has 15 colour bits, no alpha and 16 bits per pixel; DF24 counts as 24
    // depth and 8 stencil bits; D32F_LOCKABLE is both float and lockable depth.
    const SurfaceCase cases[] = {
        {D3DFMT_A8R8G8B8, true, 24, 8, -1, -1, 32, false, false, false},
        {D3DFMT_X1R5G5B5, true, 15, 0, -1, -1, 16, false, false, false},
        {D3DFMT_A2R10G10B10, true, 30, 2, -1, -1, 32, false, false, false},
        {D3DFMT_A16B16G16R16F, true, 48, 16, -1, -1, 64, true, false, false},
        {D3DFMT_D16_LOCKABLE, true, -1, -1, 16, 0, -1, false, false, true},
        {D3DFMT_D24X4S4, true, -1, -1, 24, 4, -1, false, false, false},
        {D3DFMT_DF24, true, -1, -1, 24, 8, -1, false, false, false},
        {D3DFMT_D32F_LOCKABLE, true, -1, -1, 32, 0, -1, false, true, true},
        {D3DFMT_G16R16F, false, -1, -1, -1, -1, -1, false, false, false},
        {D3DFMT_DXT1, false, -1, -1, -1, -1, -1, false, false, false},
    };
    for (const SurfaceCase& c : cases) {
        PixelFormatIdentity identity;
        EXPECT_EQ(identity.ApplySurfaceFormat(c.format), c.known) << Qin_Int_GetD3DFormatName(c.format);
        EXPECT_EQ(identity.ColorBits, c.colorBits) << Qin_Int_GetD3DFormatName(c.format);
        EXPECT_EQ(identity.AlphaBits, c.alphaBits) << Qin_Int_GetD3DFormatName(c.format);
        EXPECT_EQ(identity.DepthBits, c.depthBits) << Qin_Int_GetD3DFormatName(c.format);
        EXPECT_EQ(identity.StencilBits, c.stencilBits) << Qin_Int_GetD3DFormatName(c.format);
        EXPECT_EQ(identity.BitsPerPixel, c.bitsPerPixel) << Qin_Int_GetD3DFormatName(c.format);
        EXPECT_EQ(identity.FloatColor, c.floatColor) << Qin_Int_GetD3DFormatName(c.format);
        EXPECT_EQ(identity.FloatDepth, c.floatDepth) << Qin_Int_GetD3DFormatName(c.format);
        EXPECT_EQ(identity.LockableDepth, c.lockableDepth) << Qin_Int_GetD3DFormatName(c.format);
    }
    // The bits per pixel are recorded but name no other record.
    PixelFormatIdentity a, b;
    a.ApplySurfaceFormat(D3DFMT_X8R8G8B8);
    b.ApplySurfaceFormat(D3DFMT_X8R8G8B8);
    b.BitsPerPixel = 16;
    EXPECT_TRUE(a.IsSameAs(b));
    b.SamplesPerPixel = 4;
    EXPECT_FALSE(a.IsSameAs(b));
}

TEST(PixelFormatIdentity, SamplesBecomeExactHostAttributes)
{
    // Applying a colour format and then a depth format fills one record with both, so the host
    // attributes carry 24 colour and 8 alpha bits as well as 24 depth and 8 stencil bits.
    PixelFormatIdentity identity;
    identity.ApplySurfaceFormat(D3DFMT_A8R8G8B8);
    identity.ApplySurfaceFormat(D3DFMT_D24S8);
    identity.SamplesPerPixel = 4;
    host::PixelFormat::Attributes attributes = identity.HostAttributes(host::GLProfile::Legacy);
    EXPECT_EQ(attributes.colorBits, 24);
    EXPECT_EQ(attributes.alphaBits, 8);
    EXPECT_EQ(attributes.depthBits, 24);
    EXPECT_EQ(attributes.stencilBits, 8);
    EXPECT_EQ(attributes.samples, 4);
    EXPECT_EQ(attributes.profile, host::GLProfile::Legacy);
    identity.SamplesPerPixel = 1;
    // With one sample per pixel the attributes may ask for 0 or 1 samples; either passes.
    EXPECT_LE(identity.HostAttributes(host::GLProfile::Core32).samples, 1);
}

TEST(FormatNames, NamesAndUnknowns)
{
    // Formats outside the name table, and values that are no format at all such as 12345, come
    // back as "(unknown)".
    const std::pair<D3DFORMAT, std::string> cases[] = {
        {D3DFMT_A8R8G8B8, "D3DFMT_A8R8G8B8"}, {D3DFMT_INTZ, "D3DFMT_INTZ"},   {D3DFMT_R16, "D3DFMT_R16"},
        {D3DFMT_CxV8U8, "D3DFMT_CxV8U8"},     {D3DFMT_DXT3, "D3DFMT_DXT3"},   {D3DFMT_UNKNOWN, "D3DFMT_UNKNOWN"},
        {D3DFMT_D32_LOCKABLE, "(unknown)"},   {D3DFMT_A1, "(unknown)"},       {D3DFMT_BINARYBUFFER, "(unknown)"},
        {D3DFMT_S8_LOCKABLE, "(unknown)"},    {12345, "(unknown)"},
    };
    for (const auto& [format, name] : cases)
        EXPECT_EQ(Qin_Int_GetD3DFormatName(format), name) << format;
    // Every format on the named list has a real name, so the list and the name table agree.
    for (D3DFORMAT format : Qin_Int_NamedD3DFormats())
        EXPECT_STRNE(Qin_Int_GetD3DFormatName(format), "(unknown)") << format;
}

TEST(Multisampling, LevelsOfTwoFourAndEightSamples)
{
    // The support array is indexed by sample count minus 2, so these three marks enable 2, 4 and 8
    // samples.
    MultisampleSupport support = {};
    support[2 - 2] = support[4 - 2] = support[8 - 2] = true;
    // Eight levels: level 0 is no multisampling, level 1 is 8 samples at quality 1, then two
    // levels for each supported count in rising order, 2 and 3 for two samples, 4 and 5 for four,
    // 6 and 7 for eight, all at quality 0; so 1 + 1 + 2 × 3 = 8.
    EXPECT_EQ(Multisampling_LevelsNum(support), 8);
    struct Level {
        int level;
        D3DMULTISAMPLE_TYPE type;
        DWORD quality;
    };
    const Level levels[] = {{0, D3DMULTISAMPLE_NONE, 0}, {1, 8, 1}, {2, 2, 0}, {3, 2, 0},
                            {4, 4, 0},                  {5, 4, 0}, {6, 8, 0}, {7, 8, 0}};
    for (const Level& expected : levels) {
        // Preset to 99 so that a call returning true without writing its outputs fails the
        // comparisons below.
        D3DMULTISAMPLE_TYPE type = 99;
        DWORD quality = 99;
        ASSERT_TRUE(Multisampling_OptionForLevel(support, expected.level, &type, &quality)) << expected.level;
        EXPECT_EQ(type, expected.type) << expected.level;
        EXPECT_EQ(quality, expected.quality) << expected.level;
    }
    D3DMULTISAMPLE_TYPE type;
    DWORD quality;
    // Level 8 is one past the last level and is refused.
    EXPECT_FALSE(Multisampling_OptionForLevel(support, 8, &type, &quality));
}

TEST(Multisampling, WithoutSupportOnlyNone)
{
    MultisampleSupport none = {};
    // With no supported count two levels remain; level 1 also reports no multisampling at quality
    // 0, and level 2 is refused.
    EXPECT_EQ(Multisampling_LevelsNum(none), 2);
    D3DMULTISAMPLE_TYPE type = 99;
    DWORD quality = 99;
    ASSERT_TRUE(Multisampling_OptionForLevel(none, 1, &type, &quality));
    EXPECT_EQ(type, D3DMULTISAMPLE_NONE);
    EXPECT_EQ(quality, 0u);
    EXPECT_FALSE(Multisampling_OptionForLevel(none, 2, &type, &quality));
}

TEST(AdapterDisplays, HostModesAsDirect3DReportsThem)
{
    struct ModeCase {
        AdapterHostMode host;
        D3DDISPLAYMODE d3d;
    };
    // Width and height pass through unchanged; a refresh rate of 0 is reported as 75; 32, 16, 8
    // and 30 bits per pixel map to X8R8G8B8, X1R5G5B5, R3G3B2 and A2R10G10B10, while 24 bits gets
    // D3DFMT_UNKNOWN.
    const ModeCase cases[] = {
        {{1024, 768, 32, 60}, {1024, 768, 60, D3DFMT_X8R8G8B8}},
        {{800, 600, 32, 0}, {800, 600, 75, D3DFMT_X8R8G8B8}},
        {{640, 480, 16, 72}, {640, 480, 72, D3DFMT_X1R5G5B5}},
        {{640, 480, 8, 0}, {640, 480, 75, D3DFMT_R3G3B2}},
        {{2560, 1440, 30, 144}, {2560, 1440, 144, D3DFMT_A2R10G10B10}},
        {{320, 200, 24, 70}, {320, 200, 70, D3DFMT_UNKNOWN}},
    };
    for (const ModeCase& c : cases) {
        D3DDISPLAYMODE mode = AdapterDisplays_ToD3D(c.host);
        EXPECT_EQ(mode.Width, c.d3d.Width);
        EXPECT_EQ(mode.Height, c.d3d.Height);
        EXPECT_EQ(mode.RefreshRate, c.d3d.RefreshRate) << c.host.bitsPerPixel;
        EXPECT_EQ(mode.Format, c.d3d.Format) << c.host.bitsPerPixel;
    }
}

} // namespace
