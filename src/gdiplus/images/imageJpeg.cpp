// JPEG through libjpeg's 6b interface (libjpeg-turbo), three components,
// delivered blue, green, red.
#include "common/logging.h"
#include "gdiplus/images/imageReaders.h"
#include "host/library.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
#include <new>
#include <utility>

namespace {

// This is the number of bytes handed to libjpeg on each refill.
constexpr std::uint32_t kSourceBufferSize = 4096;

// libjpeg is loaded by the first JPEG, not at start-up. jpeg_create_decompress
// is its header's macro over jpeg_CreateDecompress.
#define QIN_JPEG_FUNCTIONS(F)      \
    F(jpeg_CreateDecompress)       \
    F(jpeg_calc_output_dimensions) \
    F(jpeg_destroy_decompress)     \
    F(jpeg_finish_decompress)      \
    F(jpeg_read_header)            \
    F(jpeg_read_scanlines)         \
    F(jpeg_resync_to_restart)      \
    F(jpeg_start_decompress)       \
    F(jpeg_std_error)

// There is one function pointer per entry of QIN_JPEG_FUNCTIONS, each typed from libjpeg's own
// declaration, so a signature mismatch fails to compile.
struct JpegLibrary {
#define QIN_DECLARE_JPEG(name) decltype(&::name) name = nullptr;
    QIN_JPEG_FUNCTIONS(QIN_DECLARE_JPEG)
#undef QIN_DECLARE_JPEG
};

// Loaded once; null without libjpeg.
const JpegLibrary* Jpeg()
{
    // The lambda runs once as a function-local static initializer. The library is opened once, and
    // a failure is logged once and never retried.
    static const JpegLibrary* const sLoaded = []() -> const JpegLibrary* {
        static JpegLibrary table;
        void* library = host::OpenLibrary(QIN_SONAME_JPEG);
        bool complete = true;
// complete comes after the call in the &&, so every function is still resolved after one is found
// missing.
#define QIN_LOAD_JPEG(name) complete = host::ResolveFunction(library, #name, table.name) && complete;
        QIN_JPEG_FUNCTIONS(QIN_LOAD_JPEG)
#undef QIN_LOAD_JPEG
        if (complete)
            return &table;
        Qin_Log(QIN_LOG_ERROR, "JPEG images cannot be read: %s is missing or incomplete", QIN_SONAME_JPEG);
        return nullptr;
    }();
    return sLoaded;
}

// The error state of one decode: libjpeg's error exit jumps back to the
// decode that raised it, so two threads decoding at once never see each
// other's errors.
struct ErrorExit {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// This replaces libjpeg's error_exit, which by default ends the process. It logs the message and
// longjmps back to the setjmp in ImageReader_JPEG.
void LeaveDecode(j_common_ptr jpeg)
{
    char message[JMSG_LENGTH_MAX];
    jpeg->err->format_message(jpeg, message);
    Qin_Log(QIN_LOG_DEBUG, "libjpeg: %s", message);
    // The cast holds because manager is ErrorExit's first member and jpeg->err points at it.
    std::longjmp(reinterpret_cast<ErrorExit*>(jpeg->err)->jump, 1);
}

// Warnings and trace messages go to the debug log rather than to stderr.
void LogMessage(j_common_ptr jpeg)
{
    char message[JMSG_LENGTH_MAX];
    jpeg->err->format_message(jpeg, message);
    Qin_Log(QIN_LOG_DEBUG, "libjpeg: %s", message);
}

// The source manager: a 4,096-byte buffer refilled from the read method.
struct Source {
    jpeg_source_mgr manager;
    Qin_ReadMethod* reader;
    bool started;
    JOCTET buffer[kSourceBufferSize];
};

void InitSource(j_decompress_ptr jpeg)
{
    reinterpret_cast<Source*>(jpeg->src)->started = false;
}

// libjpeg calls this whenever its buffer runs dry. It never suspends: it always returns with at
// least two bytes or leaves through an error exit.
boolean FillBuffer(j_decompress_ptr jpeg)
{
    auto* source = reinterpret_cast<Source*>(jpeg->src);
    std::uint32_t read = source->reader->Read(reinterpret_cast<char*>(source->buffer), kSourceBufferSize);
    if (read == 0) {
        // An empty source at the very start is an error and jumps out. Running empty later means a
        // truncated file.
        if (!source->started)
            ERREXIT(jpeg, JERR_INPUT_EMPTY);
        WARNMS(jpeg, JWRN_JPEG_EOF);
        // A fake end-of-image marker ends the decode with what arrived.
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        read = 2;
    }
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = read;
    source->started = true;
    return TRUE;
}

void SkipInput(j_decompress_ptr jpeg, long count)
{
    auto* source = reinterpret_cast<Source*>(jpeg->src);
    if (count <= 0)
        return;
    // The skip spans refills. With 100 bytes buffered and a skip of 5000, whole buffers are
    // dropped until the rest of the skip lies within the current one.
    while (count > long(source->manager.bytes_in_buffer)) {
        count -= long(source->manager.bytes_in_buffer);
        FillBuffer(jpeg);
    }
    source->manager.next_input_byte += count;
    source->manager.bytes_in_buffer -= std::size_t(count);
}

void TermSource(j_decompress_ptr) {}

// Owns the decompressor for one decode.
struct JpegRead {
    const JpegLibrary* library = nullptr;
    jpeg_decompress_struct jpeg{};
    ErrorExit errors{};
    Source source{};
    // The decompressor is destroyed only if it was created, so an exit before
    // jpeg_CreateDecompress destroys nothing.
    bool created = false;
    ~JpegRead()
    {
        if (created)
            library->jpeg_destroy_decompress(&jpeg);
    }
};

} // namespace

std::int32_t ImageReader_JPEG(Qin_ReadMethod* source, Qin_ImageDataStorage* storage, D3DXIMAGE_INFO* info)
{
    // The start-of-image marker and the first of any segment's marker: a
    // JFIF (APP0) and an Exif (APP1) file alike.
    unsigned char marker[3];
    if (!source->ReadAll(marker, 3) || marker[0] != 0xFF || marker[1] != 0xD8 || marker[2] != 0xFF)
        return D3DXERR_INVALIDDATA;
    // The source is rewound so that libjpeg sees the markers that were just checked.
    source->SetPositionInData(0);
    const JpegLibrary* library = Jpeg();
    if (!library)
        return kImageInvalidCall;

    auto* read = new (std::nothrow) JpegRead;
    if (!read)
        return kImageInvalidCall;
    read->library = library;
    // Owner deletes the decode on every return, including the one after a longjmp back to setjmp.
    // JpegRead's destructor then destroys the decompressor.
    struct Owner {
        JpegRead* read;
        ~Owner() { delete read; }
    } owner{read};
    jpeg_decompress_struct& jpeg = read->jpeg;
    // The error manager must be in place before jpeg_CreateDecompress, which can already report
    // errors.
    jpeg.err = library->jpeg_std_error(&read->errors.manager);
    read->errors.manager.error_exit = LeaveDecode;
    read->errors.manager.output_message = LogMessage;
    // Every later libjpeg error lands here with a nonzero value. A surface already made is dropped
    // by Qin_Int_LoadImage, which clears the store after any result other than kImageOk.
    if (setjmp(read->errors.jump))
        return kImageInvalidCall;
    library->jpeg_CreateDecompress(&jpeg, JPEG_LIB_VERSION, sizeof jpeg);
    read->created = true;
    read->source.reader = source;
    read->source.manager.init_source = InitSource;
    read->source.manager.fill_input_buffer = FillBuffer;
    read->source.manager.skip_input_data = SkipInput;
    read->source.manager.resync_to_restart = library->jpeg_resync_to_restart;
    read->source.manager.term_source = TermSource;
    jpeg.src = &read->source.manager;

    library->jpeg_read_header(&jpeg, TRUE);
    // Only three-component images are read; grayscale and CMYK have other counts.
    if (jpeg.num_components != 3) {
        Qin_Log(QIN_LOG_WARNING, "JPEG with %d components not supported", jpeg.num_components);
        return kImageInvalidCall;
    }
#ifdef JCS_EXTENSIONS
    // libjpeg-turbo's extension writes blue, green, red directly. Without it the output is RGB and
    // is swapped below.
    jpeg.out_color_space = JCS_EXT_BGR;
#else
    jpeg.out_color_space = JCS_RGB;
#endif
    // The output size is computed before decoding so that the surface can be made from it.
    library->jpeg_calc_output_dimensions(&jpeg);
    std::uint32_t width = jpeg.output_width;
    std::uint32_t height = jpeg.output_height;
    if (!ImageSidesAllowed(width, height)) {
        Qin_Log(QIN_LOG_WARNING, "JPEG of %u x %u pixels refused", width, height);
        return kImageInvalidCall;
    }
    ImageDescribe(info, width, height, kImageFormatR8G8B8, D3DXIFF_JPG);
    if (!storage)
        return kImageOk;

    // Pixels are 3 bytes each and rows are packed with no padding, so a 100-pixel row is 300
    // bytes.
    std::uint64_t pitch = std::uint64_t(width) * 3;
    unsigned char* pixels = storage->CreateSurfaceFor(0, width, height, std::uint32_t(pitch), pitch * height, 0);
    if (!pixels)
        return kImageInvalidCall;
    library->jpeg_start_decompress(&jpeg);
    while (jpeg.output_scanline < jpeg.output_height) {
        // Each scanline is written in place at its own row, top row first, one row per call.
        JSAMPROW row = pixels + pitch * jpeg.output_scanline;
        library->jpeg_read_scanlines(&jpeg, &row, 1);
    }
#ifndef JCS_EXTENSIONS
    // This swaps the first and third byte of every pixel, turning RGB into BGR.
    for (std::uint64_t at = 0; at < pitch * height; at += 3)
        std::swap(pixels[at], pixels[at + 2]);
#endif
    library->jpeg_finish_decompress(&jpeg);
    return kImageOk;
}
