// gzip files over the game's file functions. gzopen opens through
// CreateFile, so the file layer's read rules, write redirection and
// copy-on-write apply as they do to the game's own files, and an archived
// .gz reads as its deciphered bytes. The host's zlib only compresses and
// decompresses.
#include "zlib1/zlib1.h"

#include "common/logging.h"
#include "common/winerror.h"
#include "common/winfile.h"
#include "common/winsync.h"
#include "kernel32/files/filesystem.h"
#include "kernel32/memory/gameBlock.h"
#include "kernel32/threads/handles.h"
#include "kernel32/threads/threads.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace {

constexpr DWORD kBufferSize = 32 * 1024;
// gzprintf's text is cut to one less than this.
constexpr size_t kPrintfSize = 2048;
// A gzip stream: deflate's window with the gzip header and trailer.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kMemoryLevel = 8;
constexpr int kSeekSet = 0;
constexpr int kSeekCur = 1;

// The first fields of zlib.h's gzFile_s, which its gzgetc macro reads in
// games built against it. `have` stays 0, so every character comes
// through gzgetc.
struct GzPublicHead {
    UINT have;
    BYTE* next;
    LONGLONG pos;
};
static_assert(offsetof(GzPublicHead, pos) == 8 && sizeof(GzPublicHead) == 16);

bool IsGzipMagic(const z_stream& stream)
{
    return stream.avail_in >= 2 && stream.next_in[0] == 0x1F && stream.next_in[1] == 0x8B;
}

} // namespace

struct GzFile {
    // The game reads the head through its gzgetc macro: the object lives in
    // low memory. A failed allocation makes the new-expression give null.
    static void* operator new(std::size_t bytes) noexcept { return GameMemory_Allocate(1, bytes); }
    static void operator delete(void* object) { GameMemory_Free(object); }

    GzPublicHead head{};

    HANDLE file = INVALID_HANDLE_VALUE;
    bool writing = false;
    // Writing uncompressed ('T' in the mode).
    bool transparent = false;
    int level = Z_DEFAULT_COMPRESSION;
    int strategy = Z_DEFAULT_STRATEGY;
    z_stream stream{};
    bool streamReady = false;
    std::vector<BYTE> in = std::vector<BYTE>(kBufferSize);
    std::vector<BYTE> out = std::vector<BYTE>(kBufferSize);
    // The uncompressed offset of the next byte read or written.
    LONGLONG position = 0;
    int error = Z_OK;
    const char* message = "";

    // Reading: whether the file holds gzip data or plain bytes (copied as
    // they are, as zlib does), decided by its first two bytes.
    enum class Source { Unknown, Gzip, Plain } source = Source::Unknown;
    bool fileDone = false;
    bool dataDone = false;
    // A read asked for more than was left (gzeof).
    bool pastEnd = false;
    BYTE* outNext = nullptr;
    DWORD outHave = 0;

    // Writing: a gzip member is begun and not yet finished.
    bool memberOpen = false;
    bool anyMember = false;
};

namespace {

// The files gzopen handed out, so a stale or repeated gzclose finds
// nothing instead of freed memory.
std::mutex gFilesGuard;
std::unordered_set<GzFile*>* gFiles = new std::unordered_set<GzFile*>;

bool IsOpen(GzFile* file)
{
    std::lock_guard<std::mutex> guard(gFilesGuard);
    return file && gFiles->count(file) != 0;
}

bool SetError(GzFile& f, int error, const char* message)
{
    f.error = error;
    f.message = message;
    Qin_Log(QIN_LOG_WARNING, "gzip file %p: %s", static_cast<void*>(&f), message);
    return false;
}

// Reading -----------------------------------------------------------------

// Appends what the file has next after the input still unused.
bool FillInput(GzFile& f)
{
    if (f.fileDone)
        return true;
    if (f.stream.avail_in && f.stream.next_in != f.in.data())
        std::memmove(f.in.data(), f.stream.next_in, f.stream.avail_in);
    f.stream.next_in = f.in.data();
    DWORD room = static_cast<DWORD>(f.in.size()) - f.stream.avail_in;
    DWORD got = 0;
    if (!Qin_ReadFile(f.file, f.in.data() + f.stream.avail_in, room, &got, nullptr))
        return SetError(f, Z_ERRNO, "read error");
    if (got == 0)
        f.fileDone = true;
    f.stream.avail_in += got;
    return true;
}

// Makes sure two bytes are at hand when the file has them.
bool FillTwo(GzFile& f)
{
    while (f.stream.avail_in < 2 && !f.fileDone)
        if (!FillInput(f))
            return false;
    return true;
}

bool Look(GzFile& f)
{
    if (!FillTwo(f))
        return false;
    if (IsGzipMagic(f.stream)) {
        if (inflateInit2(&f.stream, kGzipWindowBits) != Z_OK)
            return SetError(f, Z_MEM_ERROR, "out of memory");
        f.streamReady = true;
        f.source = GzFile::Source::Gzip;
    } else if (f.stream.avail_in == 0) {
        f.dataDone = true;
    } else {
        f.source = GzFile::Source::Plain;
    }
    return true;
}

// Refills the output with the next data; outHave stays 0 at the end.
// False on a read or data error.
bool Fetch(GzFile& f)
{
    f.outNext = f.out.data();
    f.outHave = 0;
    while (f.outHave == 0 && !f.dataDone) {
        if (f.source == GzFile::Source::Unknown) {
            if (!Look(f))
                return false;
            continue;
        }
        if (f.stream.avail_in == 0 && !FillInput(f))
            return false;
        if (f.source == GzFile::Source::Plain) {
            if (f.stream.avail_in == 0) {
                f.dataDone = true;
                break;
            }
            DWORD count = std::min<DWORD>(f.stream.avail_in, static_cast<DWORD>(f.out.size()));
            std::memcpy(f.out.data(), f.stream.next_in, count);
            f.stream.next_in += count;
            f.stream.avail_in -= count;
            f.outHave = count;
            continue;
        }
        f.stream.next_out = f.out.data();
        f.stream.avail_out = static_cast<uInt>(f.out.size());
        int result = inflate(&f.stream, Z_NO_FLUSH);
        f.outHave = static_cast<DWORD>(f.out.size()) - f.stream.avail_out;
        if (result == Z_STREAM_END) {
            // Another member may follow; anything else after the end is
            // ignored, as zlib does.
            if (!FillTwo(f))
                return false;
            if (IsGzipMagic(f.stream))
                inflateReset(&f.stream);
            else
                f.dataDone = true;
        } else if (result == Z_BUF_ERROR) {
            // No input left in the middle of a member: what came is kept.
            f.dataDone = true;
            SetError(f, Z_BUF_ERROR, "unexpected end of file");
        } else if (result != Z_OK) {
            return SetError(f, Z_DATA_ERROR, f.stream.msg ? f.stream.msg : "compressed data error");
        }
    }
    return true;
}

// Makes data available; false at the end (and marks the read as past it).
bool Available(GzFile& f, bool* failed)
{
    *failed = false;
    if (f.outHave == 0) {
        if (!f.dataDone && !Fetch(f)) {
            *failed = true;
            return false;
        }
        if (f.outHave == 0) {
            f.pastEnd = true;
            return false;
        }
    }
    return true;
}

// The count read, or -1 on an error.
LONGLONG ReadInto(GzFile& f, BYTE* buffer, DWORD length)
{
    DWORD done = 0;
    bool failed = false;
    while (done < length && Available(f, &failed)) {
        DWORD count = std::min(f.outHave, length - done);
        if (buffer)
            std::memcpy(buffer + done, f.outNext, count);
        f.outNext += count;
        f.outHave -= count;
        done += count;
    }
    f.position += done;
    return failed ? -1 : done;
}

bool Rewind(GzFile& f)
{
    if (Qin_SetFilePointer(f.file, 0, nullptr, FILE_BEGIN) != 0)
        return SetError(f, Z_ERRNO, "seek error");
    if (f.streamReady)
        inflateEnd(&f.stream);
    f.stream = z_stream{};
    f.streamReady = false;
    f.source = GzFile::Source::Unknown;
    f.fileDone = f.dataDone = f.pastEnd = false;
    f.outHave = 0;
    f.position = 0;
    f.error = Z_OK;
    f.message = "";
    return true;
}

bool CanRead(GzFile* file)
{
    return IsOpen(file) && !file->writing && (file->error == Z_OK || file->error == Z_BUF_ERROR);
}

// Writing -----------------------------------------------------------------

bool WriteOut(GzFile& f, const BYTE* data, DWORD size)
{
    DWORD written = 0;
    if (!Qin_WriteFile(f.file, data, size, &written, nullptr) || written != size)
        return SetError(f, Z_ERRNO, "write error");
    return true;
}

// Compresses `size` bytes with `flush`; a member is begun when there is
// data (or when `begin` asks for one) and finished by Z_FINISH.
bool Compress(GzFile& f, const BYTE* data, DWORD size, int flush, bool begin = false)
{
    if (f.transparent)
        return size == 0 || WriteOut(f, data, size);
    if (!f.memberOpen) {
        if (size == 0 && !begin)
            return true;
        if (!f.streamReady) {
            if (deflateInit2(&f.stream, f.level, Z_DEFLATED, kGzipWindowBits, kMemoryLevel, f.strategy) != Z_OK)
                return SetError(f, Z_MEM_ERROR, "out of memory");
            f.streamReady = true;
        } else {
            deflateReset(&f.stream);
        }
        f.memberOpen = f.anyMember = true;
    }
    f.stream.next_in = const_cast<BYTE*>(data);
    f.stream.avail_in = size;
    int result;
    do {
        f.stream.next_out = f.out.data();
        f.stream.avail_out = static_cast<uInt>(f.out.size());
        result = deflate(&f.stream, flush);
        if (result == Z_STREAM_ERROR)
            return SetError(f, Z_STREAM_ERROR, "internal error: deflate stream corrupt");
        DWORD produced = static_cast<DWORD>(f.out.size()) - f.stream.avail_out;
        if (produced && !WriteOut(f, f.out.data(), produced))
            return false;
    } while (flush == Z_FINISH ? result != Z_STREAM_END : (f.stream.avail_in > 0 || f.stream.avail_out == 0));
    if (flush == Z_FINISH)
        f.memberOpen = false;
    return true;
}

bool CanWrite(GzFile* file)
{
    return IsOpen(file) && file->writing && file->error == Z_OK;
}

// The count written, or 0 on an error, as gzwrite answers.
int Write(GzFile& f, const void* data, UINT length)
{
    if (length > static_cast<UINT>(INT_MAX)) {
        SetError(f, Z_DATA_ERROR, "requested length does not fit in int");
        return 0;
    }
    if (length == 0 || !Compress(f, static_cast<const BYTE*>(data), length, Z_NO_FLUSH))
        return 0;
    f.position += length;
    return static_cast<int>(length);
}

// Forward in a file being written: zeros up to the place.
bool WriteZeros(GzFile& f, LONGLONG count)
{
    std::vector<BYTE> zeros(std::min<LONGLONG>(count, kBufferSize));
    while (count > 0) {
        DWORD piece = static_cast<DWORD>(std::min<LONGLONG>(count, zeros.size()));
        if (Write(f, zeros.data(), piece) != static_cast<int>(piece))
            return false;
        count -= piece;
    }
    return true;
}

struct Mode {
    char kind = 0; // 'r', 'w' or 'a'
    int level = Z_DEFAULT_COMPRESSION;
    int strategy = Z_DEFAULT_STRATEGY;
    bool exclusive = false;
    bool transparent = false;
};

// zlib's mode letters; false for a mode zlib refuses.
bool ParseMode(const char* text, Mode* mode)
{
    for (const char* c = text; *c; ++c) {
        if (*c >= '0' && *c <= '9')
            mode->level = *c - '0';
        else if (*c == 'r' || *c == 'w' || *c == 'a')
            mode->kind = *c;
        else if (*c == '+')
            return false;
        else if (*c == 'x')
            mode->exclusive = true;
        else if (*c == 'f')
            mode->strategy = Z_FILTERED;
        else if (*c == 'h')
            mode->strategy = Z_HUFFMAN_ONLY;
        else if (*c == 'R')
            mode->strategy = Z_RLE;
        else if (*c == 'F')
            mode->strategy = Z_FIXED;
        else if (*c == 'T')
            mode->transparent = true;
    }
    return mode->kind != 0;
}

} // namespace

GzFile* ZLIB1_CALL Qin_gzopen(const char* path, const char* modeText)
{
    Mode mode;
    if (!path || !modeText || !ParseMode(modeText, &mode)) {
        Qin_Log(QIN_LOG_WARNING, "gzopen() refuses mode '%s'", modeText ? modeText : "(null)");
        return nullptr;
    }
    bool writing = mode.kind != 'r';
    DWORD access = writing ? GENERIC_WRITE : GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    if (mode.kind == 'w')
        disposition = mode.exclusive ? CREATE_NEW : CREATE_ALWAYS;
    else if (mode.kind == 'a')
        disposition = OPEN_ALWAYS;
    HANDLE handle = Qin_CreateFileA(path, access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        Qin_Log(QIN_LOG_WARNING, "gzopen() cannot open '%s' (error %u)", path, Qin_GetLastError());
        return nullptr;
    }
    if (mode.kind == 'a' && Qin_SetFilePointer(handle, 0, nullptr, FILE_END) == 0xFFFFFFFFu) {
        Qin_Log(QIN_LOG_WARNING, "gzopen() cannot append to '%s'", path);
        Qin_CloseHandle(handle);
        return nullptr;
    }
    auto* file = new GzFile;
    if (!file) {
        Qin_Log(QIN_LOG_ERROR, "gzopen() has no memory for '%s'", path);
        Qin_CloseHandle(handle);
        return nullptr;
    }
    file->file = handle;
    file->writing = writing;
    file->transparent = writing && mode.transparent;
    file->level = mode.level;
    file->strategy = mode.strategy;
    std::lock_guard<std::mutex> guard(gFilesGuard);
    gFiles->insert(file);
    return file;
}

// The game's C runtime descriptors are not the runtime's: there is nothing
// to open.
GzFile* ZLIB1_CALL Qin_gzdopen(int descriptor, const char*)
{
    Qin_Log(QIN_LOG_WARNING, "gzdopen() descriptor %d: C runtime descriptors are not offered", descriptor);
    return nullptr;
}

int ZLIB1_CALL Qin_gzclose(GzFile* file)
{
    {
        std::lock_guard<std::mutex> guard(gFilesGuard);
        if (!file || gFiles->erase(file) == 0) {
            Qin_Log(QIN_LOG_WARNING, "gzclose() %p is not an open gzip file", static_cast<void*>(file));
            return Z_STREAM_ERROR;
        }
    }
    int result = Z_OK;
    if (file->writing) {
        // Every file written is a whole gzip stream, an empty one included.
        if (file->error == Z_OK && (file->memberOpen || !file->anyMember))
            Compress(*file, nullptr, 0, Z_FINISH, true);
        if (file->streamReady)
            deflateEnd(&file->stream);
        result = file->error == Z_OK ? Z_OK : Z_ERRNO;
    } else if (file->streamReady) {
        inflateEnd(&file->stream);
    }
    Qin_CloseHandle(file->file);
    delete file;
    return result;
}

int ZLIB1_CALL Qin_gzread(GzFile* file, void* buffer, UINT length)
{
    if (!CanRead(file) || (!buffer && length))
        return -1;
    if (length > static_cast<UINT>(INT_MAX)) {
        SetError(*file, Z_DATA_ERROR, "requested length does not fit in int");
        return -1;
    }
    return static_cast<int>(ReadInto(*file, static_cast<BYTE*>(buffer), length));
}

int ZLIB1_CALL Qin_gzgetc(GzFile* file)
{
    BYTE c;
    if (!CanRead(file) || ReadInto(*file, &c, 1) != 1)
        return -1;
    return c;
}

char* ZLIB1_CALL Qin_gzgets(GzFile* file, char* buffer, int length)
{
    if (!CanRead(file) || !buffer || length < 1)
        return nullptr;
    GzFile& f = *file;
    DWORD left = static_cast<DWORD>(length) - 1;
    DWORD done = 0;
    bool failed = false;
    bool line = false;
    while (left > 0 && !line && Available(f, &failed)) {
        DWORD count = std::min(f.outHave, left);
        const void* newline = std::memchr(f.outNext, '\n', count);
        if (newline) {
            count = static_cast<DWORD>(static_cast<const BYTE*>(newline) - f.outNext) + 1;
            line = true;
        }
        std::memcpy(buffer + done, f.outNext, count);
        f.outNext += count;
        f.outHave -= count;
        done += count;
        left -= count;
    }
    f.position += done;
    if (failed || done == 0)
        return nullptr;
    buffer[done] = '\0';
    return buffer;
}

int ZLIB1_CALL Qin_gzungetc(int c, GzFile* file)
{
    if (!CanRead(file) || c < 0)
        return -1;
    GzFile& f = *file;
    if (f.outHave == 0)
        f.outNext = f.out.data() + f.out.size();
    if (f.outNext == f.out.data()) {
        if (f.outHave == f.out.size()) {
            SetError(f, Z_DATA_ERROR, "out of room to push characters");
            return -1;
        }
        std::memmove(f.out.data() + 1, f.outNext, f.outHave);
        ++f.outNext;
    }
    *--f.outNext = static_cast<BYTE>(c);
    ++f.outHave;
    --f.position;
    f.pastEnd = false;
    return c & 0xFF;
}

int ZLIB1_CALL Qin_gzwrite(GzFile* file, const void* buffer, UINT length)
{
    if (!CanWrite(file) || (!buffer && length))
        return 0;
    return Write(*file, buffer, length);
}

int ZLIB1_CALL Qin_gzputc(GzFile* file, int c)
{
    BYTE byte = static_cast<BYTE>(c);
    if (!CanWrite(file) || Write(*file, &byte, 1) != 1)
        return -1;
    return byte;
}

int ZLIB1_CALL Qin_gzputs(GzFile* file, const char* text)
{
    if (!CanWrite(file) || !text)
        return -1;
    UINT length = static_cast<UINT>(std::strlen(text));
    if (length == 0)
        return 0;
    return Write(*file, text, length) == static_cast<int>(length) ? static_cast<int>(length) : -1;
}

// The text is formatted here and written as it is: a percent sign in the
// output stays one.
int ZLIB1_CALL Qin_gzprintf(GzFile* file, const char* format, ...)
{
    if (!CanWrite(file) || !format)
        return Z_STREAM_ERROR;
    char text[kPrintfSize];
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (length < 0)
        return Z_STREAM_ERROR;
    UINT count = std::min<UINT>(static_cast<UINT>(length), kPrintfSize - 1);
    if (count == 0)
        return 0;
    return Write(*file, text, count) == static_cast<int>(count) ? static_cast<int>(count) : file->error;
}

int ZLIB1_CALL Qin_gzflush(GzFile* file, int flush)
{
    if (!CanWrite(file) || flush < Z_NO_FLUSH || flush > Z_BLOCK)
        return Z_STREAM_ERROR;
    return Compress(*file, nullptr, 0, flush) ? Z_OK : file->error;
}

int ZLIB1_CALL Qin_gzsetparams(GzFile* file, int level, int strategy)
{
    if (!CanWrite(file))
        return Z_STREAM_ERROR;
    GzFile& f = *file;
    if (level == f.level && strategy == f.strategy)
        return Z_OK;
    if (f.memberOpen && !f.transparent) {
        // What was written so far is compressed with the old parameters.
        if (!Compress(f, nullptr, 0, Z_BLOCK))
            return f.error;
        f.stream.next_out = f.out.data();
        f.stream.avail_out = static_cast<uInt>(f.out.size());
        int result = deflateParams(&f.stream, level, strategy);
        DWORD produced = static_cast<DWORD>(f.out.size()) - f.stream.avail_out;
        if (produced && !WriteOut(f, f.out.data(), produced))
            return f.error;
        if (result != Z_OK)
            return result;
    } else if (f.streamReady && deflateParams(&f.stream, level, strategy) != Z_OK) {
        return Z_STREAM_ERROR;
    }
    f.level = level;
    f.strategy = strategy;
    return Z_OK;
}

LONG ZLIB1_CALL Qin_gzseek(GzFile* file, LONG offset, int whence)
{
    if (!IsOpen(file) || (whence != kSeekSet && whence != kSeekCur))
        return -1;
    GzFile& f = *file;
    LONGLONG target = whence == kSeekCur ? f.position + offset : offset;
    if (target < 0 || target > LONG_MAX)
        return -1;
    if (f.writing) {
        if (f.error != Z_OK || target < f.position || !WriteZeros(f, target - f.position))
            return -1;
        return static_cast<LONG>(f.position);
    }
    if (target < f.position && !Rewind(f))
        return -1;
    if (!CanRead(file) || ReadInto(f, nullptr, static_cast<DWORD>(target - f.position)) < 0)
        return -1;
    return static_cast<LONG>(f.position);
}

int ZLIB1_CALL Qin_gzrewind(GzFile* file)
{
    if (!IsOpen(file) || file->writing)
        return -1;
    return Rewind(*file) ? 0 : -1;
}

LONG ZLIB1_CALL Qin_gztell(GzFile* file)
{
    if (!IsOpen(file))
        return -1;
    return static_cast<LONG>(file->position);
}

int ZLIB1_CALL Qin_gzeof(GzFile* file)
{
    if (!IsOpen(file) || file->writing)
        return 0;
    return file->pastEnd ? 1 : 0;
}

int ZLIB1_CALL Qin_gzdirect(GzFile* file)
{
    if (!IsOpen(file))
        return 0;
    if (file->writing)
        return file->transparent ? 1 : 0;
    if (file->source == GzFile::Source::Unknown && !file->dataDone)
        Look(*file);
    return file->source == GzFile::Source::Plain ? 1 : 0;
}

const char* ZLIB1_CALL Qin_gzerror(GzFile* file, int* error)
{
    if (!IsOpen(file))
        return nullptr;
    if (error)
        *error = file->error;
    return GameMemory_ConstantText(file->message);
}

void ZLIB1_CALL Qin_gzclearerr(GzFile* file)
{
    if (!IsOpen(file))
        return;
    if (!file->writing)
        file->pastEnd = false;
    file->error = Z_OK;
    file->message = "";
}
