// Image dumps: a texture level or a framebuffer attachment read out of
// OpenGL, turned into 8-bit RGBA and written as a TIFF file, or a
// compressed texture level written unchanged as a DDS file.
#include "d3d9/console/consoleInternal.h"

#include "d3d9/displayServices.h"
#include "host/glcontext.h"
#include "host/library.h"

#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The values match the dataType argument that DumpFramebufferContent switches on. Any other int is
// refused there with a message.
enum DataTypeToReceive { kReceiveColour = 0, kReceiveDepth = 1, kReceiveStencil = 2 };

enum class FormatClass { Direct, FloatColour, Depth, DepthStencil, Unhandled };

// Sorts an internal format into the read path it gets. Direct formats are read straight as 8-bit
// RGBA, and FloatColour formats are read as floats that may be rescaled. Depth and DepthStencil
// formats go through the depth or stencil reads. Any format not listed, such as GL_SRGB8_ALPHA8,
// an integer format or a compressed one, is Unhandled and produces no image.
FormatClass ClassOf(GLenum format)
{
    switch (format) {
    case GL_R3_G3_B2:
    case GL_RGB4:
    case GL_RGB5:
    case GL_RGB8:
    case GL_RGBA4:
    case GL_RGB5_A1:
    case GL_RGBA8:
    case GL_RGB10_A2:
    case GL_RGBA12:
    case GL_RGBA16:
    case GL_R8:
    case GL_R16:
    case GL_RG8:
    case GL_RG16: return FormatClass::Direct;
    case GL_R16F:
    case GL_R32F:
    case GL_RG16F:
    case GL_RG32F:
    case GL_R11F_G11F_B10F:
    case GL_RGBA16F:
    case GL_RGBA32F: return FormatClass::FloatColour;
    case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT24:
    case GL_DEPTH_COMPONENT32F: return FormatClass::Depth;
    case GL_DEPTH24_STENCIL8:
    case GL_DEPTH32F_STENCIL8: return FormatClass::DepthStencil;
    default: return FormatClass::Unhandled;
    }
}

// Only these two float formats get their alpha range checked and rescaled in FloatColourToPixels;
// every other format's alpha is converted as read.
bool HasAlpha(GLenum format)
{
    return format == GL_RGBA16F || format == GL_RGBA32F;
}

// Reads into client memory whatever the game left in the pack state: no
// pack buffer, tight rows.
class PackStateGuard {
public:
    // Every saved value is read before any is changed, so the destructor puts back exactly what
    // the caller had. With no pack buffer bound, the read calls write into the client pointer
    // instead of treating it as a buffer offset. Alignment 1 with no row length or skips packs
    // rows tightly, so a 3-pixel RGBA8 row is 12 bytes and the width*height-sized vectors match
    // what is read.
    explicit PackStateGuard(const ConsoleGL& gl) : mGL(gl)
    {
        for (size_t i = 0; i < kNames.size(); ++i)
            mSaved[i] = gl.Integer(kNames[i].first);
        gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
        gl.PixelStorei(GL_PACK_SKIP_PIXELS, 0);
        gl.PixelStorei(GL_PACK_SKIP_ROWS, 0);
    }
    // Entry 0 is a binding rather than a pixel-store value, so it goes back through BindBuffer and
    // the loop starts at 1.
    ~PackStateGuard()
    {
        mGL.BindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(mSaved[0]));
        for (size_t i = 1; i < kNames.size(); ++i)
            mGL.PixelStorei(kNames[i].second, mSaved[i]);
    }
    PackStateGuard(const PackStateGuard&) = delete;
    PackStateGuard& operator=(const PackStateGuard&) = delete;

private:
    // Each pair is the state to query and the PixelStorei name to restore it with. The second
    // member of the buffer-binding entry is never used, since that entry is restored by
    // BindBuffer.
    static constexpr std::array<std::pair<GLenum, GLenum>, 5> kNames = {{
        {GL_PIXEL_PACK_BUFFER_BINDING, 0},
        {GL_PACK_ALIGNMENT, GL_PACK_ALIGNMENT},
        {GL_PACK_ROW_LENGTH, GL_PACK_ROW_LENGTH},
        {GL_PACK_SKIP_PIXELS, GL_PACK_SKIP_PIXELS},
        {GL_PACK_SKIP_ROWS, GL_PACK_SKIP_ROWS},
    }};
    const ConsoleGL& mGL;
    // Saved values, in kNames order.
    GLint mSaved[5] = {};
};

using Pixels = std::vector<std::uint8_t>; // RGBA, 4 bytes a pixel

// Scales 0..1 to 0..255 and truncates: 0.5 gives 127.5, stored as 127, and 1.0 gives 255.
std::uint8_t ToByte(float value)
{
    // The low 8 bits of the integer part, as the dumps have always written.
    return std::uint8_t(std::int64_t(value * 255.0f) & 0xFF);
}

// Converts count RGBA float pixels to bytes. R, G and B share one range found over all three
// channels of every pixel; alpha has its own range. A range reaching outside 0..1 is mapped
// linearly onto 0..1 and recorded in the file name. For example, a minimum of -1 and a maximum of
// 3 turn 1.0 into (1+1)/4 = 0.5, which becomes byte 127.
void FloatColourToPixels(const std::vector<float>& data, GLenum format, int count, Pixels* pixels,
                         std::string* path)
{
    float minimum = FLT_MAX, maximum = FLT_MIN;
    float alphaMinimum = 0.0f, alphaMaximum = 0.0f;
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < 3; ++c) {
            minimum = std::min(minimum, data[size_t(i) * 4 + size_t(c)]);
            maximum = std::max(maximum, data[size_t(i) * 4 + size_t(c)]);
        }
        alphaMinimum = std::min(alphaMinimum, data[size_t(i) * 4 + 3]);
        alphaMaximum = std::max(alphaMaximum, data[size_t(i) * 4 + 3]);
    }
    bool rescale = minimum < 0.0f || maximum > 1.0f;
    bool rescaleAlpha = HasAlpha(format) && (alphaMinimum < 0.0f || alphaMaximum > 1.0f);
    // Example: "fb0.tiff" with a minimum of -1 and a maximum of 3 becomes
    // "fb0_min-1.000000_max3.000000.tiff". When alpha also rescales, its suffix replaces the
    // ".tiff" of that new name, so both ranges end up in the name.
    if (rescale)
        *path = Console_ReplaceExtension(*path, Console_Format("_min%f_max%f.tiff", double(minimum), double(maximum)));
    if (rescaleAlpha)
        *path = Console_ReplaceExtension(
            *path, Console_Format("_amin%f_amax%f.tiff", double(alphaMinimum), double(alphaMaximum)));
    // The output always holds exactly count pixels; data must hold at least count*4 floats.
    pixels->resize(size_t(count) * 4);
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < 4; ++c) {
            float value = data[size_t(i) * 4 + size_t(c)];
            if (c < 3 && rescale)
                value = (value - minimum) / (maximum - minimum);
            if (c == 3 && rescaleAlpha)
                value = (value - alphaMinimum) / (alphaMaximum - alphaMinimum);
            (*pixels)[size_t(i) * 4 + size_t(c)] = ToByte(value);
        }
    }
}

// Writes depth as opaque grey, with one range taken over all pixels. Unlike the colour path, a
// rescale also prints the range, unless a frame dump is running.
void DepthToPixels(const std::vector<float>& data, int count, Pixels* pixels, std::string* path)
{
    float minimum = FLT_MAX, maximum = FLT_MIN;
    for (int i = 0; i < count; ++i) {
        minimum = std::min(minimum, data[size_t(i)]);
        maximum = std::max(maximum, data[size_t(i)]);
    }
    // With count 0 the min and max loops never run, so the count check keeps rescale off.
    bool rescale = count > 0 && (minimum < 0.0f || maximum > 1.0f);
    if (rescale) {
        Console_SayUnlessInteractive("Float texture, detected values from outside of (0.0-1.0) range. Minimal value: "
                                     "%f, maximal: %f . Rescaling data to fit in range.",
                                     double(minimum), double(maximum));
        *path = Console_ReplaceExtension(*path, Console_Format("_min%f_max%f.tiff", double(minimum), double(maximum)));
    }
    pixels->resize(size_t(count) * 4);
    for (int i = 0; i < count; ++i) {
        float value = data[size_t(i)];
        if (rescale)
            value = (value - minimum) / (maximum - minimum);
        // The one grey byte fills R, G and B.
        std::uint8_t grey = ToByte(value);
        std::uint8_t* pixel = &(*pixels)[size_t(i) * 4];
        pixel[0] = pixel[1] = pixel[2] = grey;
        pixel[3] = 255;
    }
}

// Stencil bytes become grey as they are, with no rescale: stencil value 3 becomes (3,3,3,255).
void StencilToPixels(const std::vector<std::uint8_t>& data, int count, Pixels* pixels)
{
    pixels->resize(size_t(count) * 4);
    for (int i = 0; i < count; ++i) {
        std::uint8_t* pixel = &(*pixels)[size_t(i) * 4];
        pixel[0] = pixel[1] = pixel[2] = data[size_t(i)];
        pixel[3] = 255;
    }
}

// Reverses the row order in place, swapping from the outside in. Height 5 swaps rows 0 and 4, then
// 1 and 3, and leaves row 2. OpenGL returns the bottom row first, so flipping puts the image's top
// row at the top of the TIFF. Heights 0 and 1 change nothing.
void FlipRows(Pixels* pixels, int width, int height)
{
    size_t row = size_t(width) * 4;
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(pixels->begin() + std::ptrdiff_t(row * size_t(top)),
                         pixels->begin() + std::ptrdiff_t(row * size_t(top + 1)),
                         pixels->begin() + std::ptrdiff_t(row * size_t(bottom)));
}

// Given to libtiff for both errors and warnings and drops every message, so failures show only
// through the return values checked in SaveRGBA32ImageInTIFF.
void QuietTiffMessages(const char*, const char*, va_list) {}

// libtiff is loaded by the first dump, not at start-up.
#define QIN_CONSOLE_TIFF_FUNCTIONS(F) \
    F(TIFFOpen)                       \
    F(TIFFSetField)                   \
    F(TIFFWriteScanline)              \
    F(TIFFClose)                      \
    F(TIFFSetErrorHandler)            \
    F(TIFFSetWarningHandler)

// Holds one pointer per listed function, each typed from libtiff's own declaration through
// decltype, so calls through the table are checked against tiffio.h.
struct TiffLibrary {
#define QIN_DECLARE_TIFF(name) decltype(&::name) name = nullptr;
    QIN_CONSOLE_TIFF_FUNCTIONS(QIN_DECLARE_TIFF)
#undef QIN_DECLARE_TIFF
};

// Loaded once, quiet; null without libtiff.
const TiffLibrary* Tiff()
{
    // The lambda runs only on the first call, and C++ static initialisation keeps that to one run
    // across threads. Its result, the table or null, is kept, so a missing libtiff is not looked
    // for again.
    static const TiffLibrary* const sLoaded = []() -> const TiffLibrary* {
        static TiffLibrary table;
        void* library = host::OpenLibrary(QIN_SONAME_TIFF);
        bool complete = true;
// The resolve comes before the &&, so every name is tried even after one fails. complete stays
// true only when all six resolve.
#define QIN_LOAD_TIFF(name) complete = host::ResolveFunction(library, #name, table.name) && complete;
        QIN_CONSOLE_TIFF_FUNCTIONS(QIN_LOAD_TIFF)
#undef QIN_LOAD_TIFF
        if (!complete)
            return nullptr;
        // The handlers are set before the table is handed out, so every dump's libtiff calls run
        // silenced.
        table.TIFFSetErrorHandler(QuietTiffMessages);
        table.TIFFSetWarningHandler(QuietTiffMessages);
        return &table;
    }();
    return sLoaded;
}

// The image writer: 8-bit RGBA, the buffer's first row on top.
void SaveRGBA32ImageInTIFF(const std::string& path, int width, int height, const Pixels& pixels)
{
    // Precondition: pixels holds width*height*4 bytes, row 0 first. A zero or negative size writes
    // nothing and says nothing.
    if (width <= 0 || height <= 0)
        return;
    const TiffLibrary* library = Tiff();
    if (!library) {
        Console_Say("Can't write '%s': %s is missing!", path.c_str(), QIN_SONAME_TIFF);
        return;
    }
    // Mode "w" creates the file or truncates an existing one.
    TIFF* tiff = library->TIFFOpen(path.c_str(), "w");
    if (!tiff) {
        Console_Say("Couldn't open file '%s' to write!", path.c_str());
        return;
    }
    // Declares the fourth sample as unassociated alpha, meaning the colour is not premultiplied by
    // it.
    std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    library->TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
    library->TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
    library->TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
    library->TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    library->TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    library->TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    library->TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    library->TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    library->TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // All rows go in a single strip.
    library->TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(height));
    // Each row is copied into this scratch buffer because TIFFWriteScanline takes a non-const
    // buffer while pixels is const.
    std::vector<std::uint8_t> row(size_t(width) * 4);
    bool written = true;
    // Stops at the first failing row. The file is still closed, and the partial file stays on
    // disk.
    for (int y = 0; y < height && written; ++y) {
        std::memcpy(row.data(), &pixels[size_t(y) * row.size()], row.size());
        written = library->TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), 0) >= 0;
    }
    library->TIFFClose(tiff);
    if (!written)
        Console_Say("Couldn't write to file '%s'!", path.c_str());
}

// Appends the lowest byte first, so 124 becomes 7C 00 00 00.
void WriteLittle32(std::vector<std::uint8_t>* out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out->push_back(std::uint8_t(value >> (8 * i)));
}

// Writes a "DDS " tag, then a header of 31 little-endian words, then the compressed bytes
// unchanged. The header is 7 words, 11 zeros, 8 and 5, which is 124 bytes. The file name is path
// with its extension replaced by ".dds", so "tex5.tiff" becomes "tex5.dds". Messages go to writer,
// not to Console_Say.
void SaveCompressedInDDS(OpenGlDebugWriter& writer, const std::string& path, GLenum format, int width, int height,
                         const std::vector<std::uint8_t>& data)
{
    std::string name = Console_ReplaceExtension(path, ".dds");
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (!file) {
        writer.Write("Couldn't open file '%s' to write!", name.c_str());
        return;
    }
    // Any compressed format other than the four compared here keeps fourCC 0.
    std::uint32_t fourCC = 0;
    if (format == kConsoleGLCompressedRGBDXT1 || format == kConsoleGLCompressedRGBADXT1)
        fourCC = 0x31545844; // "DXT1"
    else if (format == kConsoleGLCompressedRGBADXT3)
        fourCC = 0x33545844;
    else if (format == kConsoleGLCompressedRGBADXT5)
        fourCC = 0x35545844;
    std::vector<std::uint8_t> header;
    // Height comes before width in the header.
    for (std::uint32_t word : {124u, 0x81007u, std::uint32_t(height), std::uint32_t(width),
                               std::uint32_t(data.size()), 1u, 1u})
        WriteLittle32(&header, word);
    for (int i = 0; i < 11; ++i)
        WriteLittle32(&header, 0);
    for (std::uint32_t word : {32u, 4u, fourCC, 0u, 0u, 0u, 0u, 0u})
        WriteLittle32(&header, word);
    for (std::uint32_t word : {0x1000u, 0u, 0u, 0u, 0u})
        WriteLittle32(&header, word);
    // Writing stops at the first short write, and each stage reports with its own suffix. Once the
    // file is open, it is closed in every case.
    if (std::fwrite("DDS ", 1, 4, file) != 4)
        writer.Write("Couldn't write to file '%s'!", name.c_str());
    else if (std::fwrite(header.data(), 1, header.size(), file) != header.size())
        writer.Write("Couldn't write to file '%s' (2)!", name.c_str());
    else if (std::fwrite(data.data(), 1, data.size(), file) != data.size())
        writer.Write("Couldn't write to file '%s' (3)!", name.c_str());
    std::fclose(file);
}

// Finds the texture by scanning units from 0 upward and checking each unit's 1D, 2D, 3D and cube
// bindings in that order. The first match decides, and a 3D match only prints a refusal. A texture
// bound on no unit gives no file and no message. The active unit changes during the scan and is
// put back at the end.
void DumpTextureDataByIDBoundInTextureStages(OpenGlDebugWriter& writer, const std::string& path, int textureID,
                                             int level, int face, bool flip)
{
    const ConsoleGL& gl = Console_Functions();
    if (textureID == 0) {
        writer.Write("Texture ID 0 doesn't identify any texture!\n");
        return;
    }
    GLint saved = gl.Integer(GL_ACTIVE_TEXTURE);
    GLint units = gl.Integer(GL_MAX_TEXTURE_IMAGE_UNITS);
    bool done = false;
    for (GLint unit = 0; unit < units && !done; ++unit) {
        gl.ActiveTexture(GLenum(GL_TEXTURE0 + unit));
        if (gl.Integer(GL_TEXTURE_BINDING_1D) == textureID) {
            DumpTextureDataTakenByTexImage(writer, path, GL_TEXTURE_1D, level, flip);
            done = true;
        } else if (gl.Integer(GL_TEXTURE_BINDING_2D) == textureID) {
            DumpTextureDataTakenByTexImage(writer, path, GL_TEXTURE_2D, level, flip);
            done = true;
        } else if (gl.Integer(GL_TEXTURE_BINDING_3D) == textureID) {
            writer.Write("Texture ID %d belongs to volume texture, can't save!", textureID);
            done = true;
        } else if (gl.Integer(GL_TEXTURE_BINDING_CUBE_MAP) == textureID) {
            // Face counts from 0 in OpenGL's fixed face order, so face 2 selects
            // GL_TEXTURE_CUBE_MAP_POSITIVE_Y.
            if (face < 0 || face > 5)
                writer.Write("Cube map face %d is not a face (0-5)!\n", face);
            else
                DumpTextureDataTakenByTexImage(writer, path, GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), level,
                                               flip);
            done = true;
        }
    }
    gl.ActiveTexture(GLenum(saved));
}

// The size of the screen framebuffer: the drawable of the current view,
// else the registered device's back buffer.
void ScreenSize(int* width, int* height)
{
    *width = *height = 0;
    // Both sizes start at zero, so a missing context or an empty drawable falls through to the
    // device's back buffer size.
    if (host::GLContext* context = host::GLContext::Current()) {
        host::Size size = context->DrawableSize();
        *width = size.width;
        *height = size.height;
    }
    if ((*width <= 0 || *height <= 0) && D3D9_RegisteredDevice())
        D3D9_RegisteredDevice()->Display_GetMainBackbufferDimensions(width, height);
}

// Reads one attachment of a framebuffer, where 0 is the screen, as colour, depth or stencil. It
// checks the ID, picks the attachment and binds it for reading. It takes size and format from the
// attached texture or renderbuffer, or assumes them for the screen. It then reads under
// PackStateGuard, converts, optionally flips and writes a TIFF. Every return after the binding
// step goes through restore.
void DumpFramebufferContent(OpenGlDebugWriter&, unsigned long attachmentIndex, int framebufferID,
                            const std::string& givenPath, int dataType, bool flip)
{
    const ConsoleGL& gl = Console_Functions();
    // ID 0 is the screen and skips the check.
    if (framebufferID != 0 && !gl.IsFramebuffer(GLuint(framebufferID))) {
        Console_Say("Framebuffer ID %d is not a valid framebuffer ID!\n", framebufferID);
        return;
    }
    GLenum attachment = GL_NONE;
    switch (dataType) {
    case kReceiveColour:
        if (framebufferID) {
            // A framebuffer object takes colour index 0..3, so index 2 gives GL_COLOR_ATTACHMENT2.
            // The screen takes 0 for GL_FRONT_LEFT and 1 for GL_BACK_LEFT. attachmentIndex is
            // unsigned, so a negative int from a caller arrives as a huge value and is refused.
            if (attachmentIndex > 3) {
                Console_Say("Pick color attachment index from 0-3 range!\n");
                return;
            }
            attachment = GLenum(GL_COLOR_ATTACHMENT0 + attachmentIndex);
        } else {
            if (attachmentIndex > 1) {
                Console_Say("Pick color attachment: 0 (front), 1 (back)!\n");
                return;
            }
            attachment = attachmentIndex == 0 ? GL_FRONT_LEFT : GL_BACK_LEFT;
        }
        break;
    case kReceiveDepth: attachment = framebufferID ? GL_DEPTH_ATTACHMENT : GL_DEPTH; break;
    case kReceiveStencil: attachment = framebufferID ? GL_STENCIL_ATTACHMENT : GL_STENCIL; break;
    default: Console_Say("Unrecognized data type ( %d ) in DumpFramebufferContent() call!", dataType); return;
    }
    const char* attachmentName = Console_AttachmentName(framebufferID, attachment);

    // Both values are saved before anything is rebound, so restore can put them back.
    GLint savedFramebuffer = gl.Integer(GL_READ_FRAMEBUFFER_BINDING);
    GLint savedReadBuffer = gl.Integer(GL_READ_BUFFER);
    if (savedFramebuffer != framebufferID)
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(framebufferID));
    // Only colour reads select a read buffer; depth and stencil reads take the attachment from
    // their pixel format.
    if (dataType == kReceiveColour && GLenum(savedReadBuffer) != attachment)
        gl.ReadBuffer(attachment);
    // Queries the chosen attachment of whatever is bound to GL_READ_FRAMEBUFFER at the time of the
    // call, so it must run after the binding above.
    auto parameter = [&](GLenum name) {
        GLint value = 0;
        gl.GetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, attachment, name, &value);
        return value;
    };
    // Resets the read buffer every time, even for depth or stencil reads that never changed it.
    auto restore = [&] {
        if (savedFramebuffer != framebufferID)
            gl.BindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(savedFramebuffer));
        gl.ReadBuffer(GLenum(savedReadBuffer));
    };

    int width = 0, height = 0;
    GLenum format = 0;
    // GL_NONE means the slot is empty.
    GLint type = parameter(GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE);
    if (type == GL_NONE) {
        Console_SayUnlessInteractive("Nothing attached to framebuffer %d, slot %s!\n", framebufferID, attachmentName);
        restore();
        return;
    }
    if (type == GL_TEXTURE) {
        GLint name = parameter(GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME);
        GLint level = parameter(GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL);
        // This query gives 0 for a non-cube texture and otherwise the face target itself, which is
        // then used directly as the level target.
        GLint face = parameter(GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE);
        GLenum target = face ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        // The binding of the active unit is changed only when the attachment is not already bound
        // there, and is put back right after the queries.
        GLint saved = gl.Integer(face ? GL_TEXTURE_BINDING_CUBE_MAP : GL_TEXTURE_BINDING_2D);
        if (saved != name)
            gl.BindTexture(target, GLuint(name));
        GLenum levelTarget = face ? GLenum(face) : GL_TEXTURE_2D;
        GLint value = 0;
        gl.GetTexLevelParameteriv(levelTarget, level, GL_TEXTURE_WIDTH, &value);
        width = value;
        gl.GetTexLevelParameteriv(levelTarget, level, GL_TEXTURE_HEIGHT, &value);
        height = value;
        gl.GetTexLevelParameteriv(levelTarget, level, GL_TEXTURE_INTERNAL_FORMAT, &value);
        format = GLenum(value);
        if (saved != name)
            gl.BindTexture(target, GLuint(saved));
    } else if (type == GL_RENDERBUFFER) {
        GLint name = parameter(GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME);
        GLint saved = gl.Integer(GL_RENDERBUFFER_BINDING);
        if (saved != name)
            gl.BindRenderbuffer(GL_RENDERBUFFER, GLuint(name));
        GLint value = 0;
        gl.GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &value);
        // Any nonzero sample count counts as multisampled; the size and format queries still run
        // before the refusal so the binding is restored first.
        bool multisampled = value != 0;
        gl.GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &value);
        width = value;
        gl.GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &value);
        height = value;
        gl.GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &value);
        format = GLenum(value);
        if (saved != name)
            gl.BindRenderbuffer(GL_RENDERBUFFER, GLuint(saved));
        if (multisampled) {
            Console_Say("Renderbuffer %d is multisampled - dumping data from such is unhandled atm. Add it?", name);
            restore();
            return;
        }
    } else if (type == GLint(kConsoleGLFramebufferDefault)) {
        // For the screen, the format is assumed per data type, picking the read path below. RGBA8
        // sends colour to the Direct read, DEPTH_COMPONENT32F sends depth to the float read, and
        // DEPTH24_STENCIL8 sends stencil to the stencil read.
        ScreenSize(&width, &height);
        format = dataType == kReceiveColour  ? GL_RGBA8
                 : dataType == kReceiveDepth ? GL_DEPTH_COMPONENT32F
                                             : GL_DEPTH24_STENCIL8;
    } else {
        Console_Say("Unrecognized framebuffer attachment type: %d! Debug this.", type);
        restore();
        return;
    }

    std::string path = givenPath;
    FormatClass formatClass = ClassOf(format);
    const char* formatName = Console_FormatName(format);
    // Negative sizes clamp to 0, giving empty buffers, and SaveRGBA32ImageInTIFF then writes
    // nothing.
    int count = std::max(width, 0) * std::max(height, 0);
    Pixels pixels;
    bool read = false;
    {
        // The pack state is put back at the end of this block, before flipping and writing.
        PackStateGuard pack(gl);
        if (formatClass == FormatClass::Unhandled) {
            Console_Say("Unhandled internal texture format: %s (0x%x)!", formatName, format);
        } else if (dataType == kReceiveColour) {
            if (formatClass == FormatClass::Direct) {
                Console_SayUnlessInteractive("Framebuffer attachment %s has internal format %s. Receiving data "
                                             "directly.",
                                             attachmentName, formatName);
                pixels.resize(size_t(count) * 4);
                // On a little-endian machine, GL_UNSIGNED_INT_8_8_8_8_REV with GL_RGBA stores each
                // pixel's bytes in R, G, B, A order, which is the layout the TIFF writer takes.
                gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
                read = true;
            } else if (formatClass == FormatClass::FloatColour) {
                Console_SayUnlessInteractive("Framebuffer attachment %s has internal format %s. Receiving data as "
                                             "floats, with possibility of rescale.",
                                             attachmentName, formatName);
                std::vector<float> data(static_cast<size_t>(count) * 4);
                gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, data.data());
                FloatColourToPixels(data, format, count, &pixels, &path);
                read = true;
            } else if (formatClass == FormatClass::Depth) {
                Console_Say("Trying to receive color or stencil information from depth attachment!");
            } else {
                Console_Say("Trying to receive color information from depth stencil attachment!");
            }
        } else if (formatClass == FormatClass::Direct) {
            Console_Say("Trying to receive depth or stencil information from color attachment! Internal format: %s",
                        formatName);
        } else if (formatClass == FormatClass::FloatColour) {
            Console_Say("Trying to receive depth or stencil information from color attachment!");
        } else if (dataType == kReceiveStencil && formatClass == FormatClass::Depth) {
            Console_Say("Trying to receive color or stencil information from depth attachment!");
        } else if (dataType == kReceiveStencil) {
            Console_SayUnlessInteractive("Framebuffer attachment %s has internal depth stencil format %s. Receiving "
                                         "stencil data.",
                                         attachmentName, formatName);
            std::vector<std::uint8_t> data(static_cast<size_t>(count));
            gl.ReadPixels(0, 0, width, height, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, data.data());
            StencilToPixels(data, count, &pixels);
            read = true;
        } else {
            if (formatClass == FormatClass::Depth)
                Console_SayUnlessInteractive("Framebuffer attachment %s has internal depth format %s. Receiving data "
                                             "as floats and rescaling.",
                                             attachmentName, formatName);
            else
                Console_SayUnlessInteractive("Framebuffer attachment %s has internal depth stencil format %s. "
                                             "Receiving depth data as floats and rescaling.",
                                             attachmentName, formatName);
            std::vector<float> data(static_cast<size_t>(count));
            gl.ReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, data.data());
            DepthToPixels(data, count, &pixels, &path);
            read = true;
        }
    }
    // read stays false for every refused case, so no file is written.
    if (read) {
        if (flip)
            FlipRows(&pixels, width, height);
        SaveRGBA32ImageInTIFF(path, width, height, pixels);
    }
    restore();
}

} // namespace

// Dumps one level of the texture bound to target on the active unit, so the caller must bind it
// first; target may be a cube face. A compressed level goes to a DDS file unchanged. Any other
// level is read by its ClassOf path and written as a TIFF, flipped on request.
void DumpTextureDataTakenByTexImage(OpenGlDebugWriter& writer, const std::string& givenPath, GLenum target, int level,
                                    bool flip)
{
    const ConsoleGL& gl = Console_Functions();
    auto parameter = [&](GLenum name) {
        GLint value = 0;
        gl.GetTexLevelParameteriv(target, level, name, &value);
        return value;
    };
    if (parameter(GL_TEXTURE_SAMPLES) != 0) {
        Console_Say("Texture we try to get data for is multisampled! Add code to handle this when you need it.");
        return;
    }
    GLenum format = GLenum(parameter(GL_TEXTURE_INTERNAL_FORMAT));
    int width = parameter(GL_TEXTURE_WIDTH);
    int height = parameter(GL_TEXTURE_HEIGHT);
    int count = std::max(width, 0) * std::max(height, 0);
    std::string path = givenPath;
    // The guard lasts to the end of the function, so the DDS and TIFF writes also run with the
    // changed pack state.
    PackStateGuard pack(gl);
    if (parameter(GL_TEXTURE_COMPRESSED)) {
        GLint size = parameter(GL_TEXTURE_COMPRESSED_IMAGE_SIZE);
        // A negative size clamps to 0 and the read is skipped, but a header-only DDS is still
        // written.
        std::vector<std::uint8_t> data(static_cast<size_t>(std::max(size, 0)));
        if (!data.empty())
            gl.GetCompressedTexImage(target, level, data.data());
        SaveCompressedInDDS(writer, path, format, width, height, data);
        return;
    }
    const char* formatName = Console_FormatName(format);
    Pixels pixels;
    switch (ClassOf(format)) {
    case FormatClass::Direct:
        Console_SayUnlessInteractive("Texture image has internal format %s. Receiving data directly.", formatName);
        pixels.resize(size_t(count) * 4);
        gl.GetTexImage(target, level, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
        break;
    case FormatClass::FloatColour: {
        Console_SayUnlessInteractive("Texture image has internal format %s. Receiving data as floats, with possibility "
                                     "of rescale.",
                                     formatName);
        std::vector<float> data(static_cast<size_t>(count) * 4);
        gl.GetTexImage(target, level, GL_RGBA, GL_FLOAT, data.data());
        FloatColourToPixels(data, format, count, &pixels, &path);
        break;
    }
    case FormatClass::Depth:
    // A depth-stencil texture is read for depth only.
    case FormatClass::DepthStencil: {
        Console_SayUnlessInteractive("Texture image has internal format %s. Receiving data as floats, with possibility "
                                     "of rescale.",
                                     formatName);
        std::vector<float> data(static_cast<size_t>(count));
        gl.GetTexImage(target, level, GL_DEPTH_COMPONENT, GL_FLOAT, data.data());
        DepthToPixels(data, count, &pixels, &path);
        break;
    }
    // Returns before anything is written.
    case FormatClass::Unhandled: Console_Say("Unhandled internal texture format: %s!", formatName); return;
    }
    if (flip)
        FlipRows(&pixels, width, height);
    SaveRGBA32ImageInTIFF(path, width, height, pixels);
}

void OGLC_DumpTexture(int textureID, int level, int face, const char* path, int flip)
{
    if (!Console_RequireContext())
        return;
    OpenGlDebugWriter& writer = Console_LogTarget();
    // A null path is taken as empty text, so the dump is named by the root path alone.
    std::string full = Console_UnderRoot(path ? path : "");
    // Only the given name is removed. A rescaled or DDS dump is written under a different name and
    // replaces any older file there when it opens it.
    Console_RemoveFile(full);
    DumpTextureDataByIDBoundInTextureStages(writer, full, textureID, level, face, flip != 0);
}

// Dumps level 0, face 0 (positive X when the texture is a cube), flipped, to tex<ID>.tiff under
// the root, for example tex12.tiff.
void OGLC_DumpTex(int textureID)
{
    if (!Console_RequireContext())
        return;
    OpenGlDebugWriter& writer = Console_LogTarget();
    std::string full = Console_UnderRoot(Console_Format("tex%d.tiff", textureID));
    Console_RemoveFile(full);
    DumpTextureDataByIDBoundInTextureStages(writer, full, textureID, 0, 0, true);
}

namespace {

// The shared tail of the framebuffer commands: it resolves the name under the root, removes any
// older file and logs through the current log target.
void DumpAttachment(int framebufferID, unsigned long index, const std::string& relative, int dataType, bool flip)
{
    std::string full = Console_UnderRoot(relative);
    Console_RemoveFile(full);
    DumpFramebufferContent(Console_LogTarget(), index, framebufferID, full, dataType, flip);
}

} // namespace

void OGLC_DumpFramebufferColor(int framebufferID, unsigned long attachmentIndex, const char* path, int flip)
{
    if (Console_RequireContext())
        DumpAttachment(framebufferID, attachmentIndex, path ? path : "", kReceiveColour, flip != 0);
}

void OGLC_DumpFramebufferDepth(int framebufferID, const char* path, int flip)
{
    if (Console_RequireContext())
        DumpAttachment(framebufferID, 0, path ? path : "", kReceiveDepth, flip != 0);
}

void OGLC_DumpFramebufferStencil(int framebufferID, const char* path, int flip)
{
    if (Console_RequireContext())
        DumpAttachment(framebufferID, 0, path ? path : "", kReceiveStencil, flip != 0);
}

// Reads the framebuffer bound for drawing. An object gets colour slots 0..3 as fb0..fb3; the
// screen gets front and back as fb0 and fb1. Depth and stencil files follow. Rows are flipped only
// for a framebuffer object.
void OGLC_DumpFB()
{
    const ConsoleGL* gl = Console_RequireContext();
    if (!gl)
        return;
    // Called for its effect of creating the log target when none exists; DumpAttachment fetches it
    // again itself.
    Console_LogTarget();
    GLint framebuffer = gl->Integer(GL_DRAW_FRAMEBUFFER_BINDING);
    bool flip = framebuffer != 0;
    unsigned long colours = framebuffer ? 4 : 2;
    for (unsigned long i = 0; i < colours; ++i)
        DumpAttachment(framebuffer, i, Console_Format("fb%lu.tiff", i), kReceiveColour, flip);
    DumpAttachment(framebuffer, 0, "fbDepth.tiff", kReceiveDepth, flip);
    DumpAttachment(framebuffer, 0, "fbStencil.tiff", kReceiveStencil, flip);
}

// Always reads framebuffer 0, whatever is bound, and never flips.
void OGLC_DumpBB()
{
    if (!Console_RequireContext())
        return;
    Console_LogTarget();
    DumpAttachment(0, 0, "bbFront.tiff", kReceiveColour, false);
    DumpAttachment(0, 1, "bbBack.tiff", kReceiveColour, false);
    DumpAttachment(0, 0, "bbDepth.tiff", kReceiveDepth, false);
    DumpAttachment(0, 0, "bbStencil.tiff", kReceiveStencil, false);
}
