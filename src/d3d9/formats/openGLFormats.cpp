/*
 * Decides how each Direct3D format is stored and uploaded in OpenGL, and which formats are depth
 * or stencil ones. GetOpenGLInfo picks, per format, the upload pixel type, the pixel layout and
 * the internal format, choosing by the context's capabilities and by whether the surface is a
 * render target. Both fill helpers return true, so a case can put its condition first with && and
 * report false without writing the output.
 */
#include "d3d9/formats/openGLFormats.h"

#include "common/logging.h"
#include "d3d9/formats/formatNames.h"
#include "d3d9/gl/glTable.h"

namespace {

// Fills an uncompressed description with its last member false and yields true so it can end a &&
// chain.
bool Set(OpenGLFormatInfo* info, GLenum type, GLenum format, GLenum internalFormat)
{
    *info = {type, format, internalFormat, false};
    return true;
}

// A compressed format carries only its block format; pixel type and internal format stay 0 and the
// last member is true.
bool Compressed(OpenGLFormatInfo* info, GLenum format)
{
    *info = {0, format, 0, true};
    return true;
}

} // namespace

// On a false result info may be left as the caller passed it, since a guarded Set is never
// reached.
bool GetOpenGLInfo(D3DFORMAT format, bool forRenderTarget, const OpenGLFormatContext& context,
                   OpenGLFormatInfo* info)
{
    const bool core = context.core;
    switch (format) {
    case D3DFMT_A8R8G8B8: return Set(info, GL_UNSIGNED_INT_8_8_8_8_REV, GL_BGRA, GL_RGBA8);
    case D3DFMT_X8R8G8B8: return Set(info, GL_UNSIGNED_INT_8_8_8_8_REV, GL_BGRA, GL_RGB8);
    case D3DFMT_R5G6B5:
        // Render targets get full 8-bit RGB; otherwise 565 storage when the context offers it,
        // else 5-bit RGB. With rgb565 false and no render target this yields GL_RGB5.
        return Set(info, GL_UNSIGNED_SHORT_5_6_5, GL_RGB,
                   forRenderTarget ? GL_RGB8 : context.rgb565 ? GL_RGB565 : GL_RGB5);
    case D3DFMT_X1R5G5B5: return Set(info, GL_UNSIGNED_SHORT_1_5_5_5_REV, GL_BGRA, GL_RGB5);
    case D3DFMT_A1R5G5B5: return Set(info, GL_UNSIGNED_SHORT_1_5_5_5_REV, GL_BGRA, GL_RGB5_A1);
    case D3DFMT_A4R4G4B4: return Set(info, GL_UNSIGNED_SHORT_4_4_4_4_REV, GL_BGRA, GL_RGBA4);
    case D3DFMT_R3G3B2: return Set(info, GL_UNSIGNED_BYTE_3_3_2, GL_RGB, GL_R3_G3_B2);
    case D3DFMT_A8:
        // Core profiles have no alpha or luminance formats, so the single channel goes to red
        // instead.
        return core ? Set(info, GL_UNSIGNED_BYTE, GL_RED, GL_R8) : Set(info, GL_UNSIGNED_BYTE, GL_ALPHA, kGLAlpha8);
    case D3DFMT_X4R4G4B4: return Set(info, GL_UNSIGNED_SHORT_4_4_4_4_REV, GL_BGRA, GL_RGB4);
    case D3DFMT_A2B10G10R10: return Set(info, GL_UNSIGNED_INT_2_10_10_10_REV, GL_RGBA, GL_RGB10_A2);
    case D3DFMT_A2R10G10B10: return Set(info, GL_UNSIGNED_INT_2_10_10_10_REV, GL_BGRA, GL_RGB10_A2);
    case D3DFMT_A8B8G8R8: return Set(info, GL_UNSIGNED_INT_8_8_8_8_REV, GL_RGBA, GL_RGBA8);
    case D3DFMT_X8B8G8R8: return Set(info, GL_UNSIGNED_INT_8_8_8_8_REV, GL_RGBA, GL_RGB8);
    case D3DFMT_G16R16: return Set(info, GL_UNSIGNED_SHORT, GL_RG, GL_RG16);
    case D3DFMT_A16B16G16R16: return Set(info, GL_UNSIGNED_SHORT, GL_RGBA, GL_RGBA16);
    case D3DFMT_L8:
        if (core)
            return Set(info, GL_UNSIGNED_BYTE, GL_RED, GL_R8);
        // Outside core, a render-target request for L8 returns false before info is written.
        return !forRenderTarget && Set(info, GL_UNSIGNED_BYTE, kGLLuminance, kGLLuminance8);
    case D3DFMT_A8L8:
        return core ? Set(info, GL_UNSIGNED_BYTE, GL_RG, GL_RG8)
                    : Set(info, GL_UNSIGNED_BYTE, kGLLuminanceAlpha, kGLLuminance8Alpha8);
    // One byte per texel, which no OpenGL pixel type describes: reading it
    // as luminance-alpha bytes would read twice the game's data.
    case D3DFMT_A4L4: return false;
    // Signed: unsigned storage would turn every negative value into 0.
    case D3DFMT_V8U8: return context.signedNormalized && Set(info, GL_BYTE, GL_RG, GL_RG8_SNORM);
    case D3DFMT_V16U16: return context.signedNormalized && Set(info, GL_SHORT, GL_RG, GL_RG16_SNORM);
    case D3DFMT_D16_LOCKABLE:
        // Lockable 16-bit depth is refused as a render target; plain D16 and DF16 below are
        // accepted either way.
        return !forRenderTarget && Set(info, GL_UNSIGNED_SHORT, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT16);
    case D3DFMT_D32: return Set(info, GL_UNSIGNED_INT, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT32);
    case D3DFMT_D24S8:
    // INTZ shares the packed 24-bit depth, 8-bit stencil layout of D24S8, as DF24 and DF16 share
    // those of D24X8 and D16.
    case D3DFMT_INTZ: return Set(info, GL_UNSIGNED_INT_24_8, GL_DEPTH_STENCIL, GL_DEPTH24_STENCIL8);
    case D3DFMT_D24X8:
    case D3DFMT_DF24: return Set(info, GL_UNSIGNED_INT, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT24);
    case D3DFMT_D16:
    case D3DFMT_DF16: return Set(info, GL_UNSIGNED_SHORT, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT16);
    case D3DFMT_L16:
        return core ? Set(info, GL_UNSIGNED_SHORT, GL_RED, GL_R16)
                    : Set(info, GL_UNSIGNED_SHORT, kGLLuminance, kGLLuminance16);
    // Floats, which only a float depth format holds.
    case D3DFMT_D32F_LOCKABLE:
        return !forRenderTarget && context.depthFloat &&
               Set(info, GL_FLOAT, GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT32F);
    case D3DFMT_R16F: return Set(info, GL_HALF_FLOAT, GL_RED, GL_R16F);
    case D3DFMT_G16R16F: return Set(info, GL_HALF_FLOAT, GL_RG, GL_RG16F);
    case D3DFMT_A16B16G16R16F: return Set(info, GL_HALF_FLOAT, GL_RGBA, GL_RGBA16F);
    case D3DFMT_R32F: return Set(info, GL_FLOAT, GL_RED, GL_R32F);
    case D3DFMT_G32R32F: return Set(info, GL_FLOAT, GL_RG, GL_RG32F);
    case D3DFMT_A32B32G32R32F: return Set(info, GL_FLOAT, GL_RGBA, GL_RGBA32F);
    case D3DFMT_DXT1: return Compressed(info, kGLCompressedRGBAS3TCDXT1);
    case D3DFMT_DXT3: return Compressed(info, kGLCompressedRGBAS3TCDXT3);
    case D3DFMT_DXT5: return Compressed(info, kGLCompressedRGBAS3TCDXT5);
    // A render target that draws nothing.
    case D3DFMT_NULL: return forRenderTarget && Set(info, 0, 0, 0);
    // Formats listed here fail silently; only values listed nowhere reach the warning below.
    case D3DFMT_UNKNOWN:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_A8P8:
    case D3DFMT_P8:
    case D3DFMT_D15S1:
    case D3DFMT_D24X4S4:
    case D3DFMT_D24FS8:
    case D3DFMT_DXT2:
    case D3DFMT_DXT4:
    case D3DFMT_RAWZ: return false;
    default:
        Qin_Log(QIN_LOG_WARNING, "Unsupported texture format %s", Qin_Int_GetD3DFormatName(format));
        return false;
    }
}

bool IsDepthStencilFormat(D3DFORMAT format)
{
    // Includes depth formats that GetOpenGLInfo rejects, such as D15S1 and RAWZ, so true here does
    // not mean the format can be created.
    switch (format) {
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D32:
    case D3DFMT_D15S1:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D16:
    case D3DFMT_D32F_LOCKABLE:
    case D3DFMT_D24FS8:
    case D3DFMT_DF24:
    case D3DFMT_DF16:
    case D3DFMT_INTZ:
    case D3DFMT_RAWZ: return true;
    default: return false;
    }
}
