// RIFF file access for reading: every mmio handle is a memory file (a file
// read whole through the game's file functions at open, so archived files
// and the redirection folder apply, or the game's own block). Chunks are
// walked header by header; a chunk's data never passes for a header.
#include "winmm/winmm.h"

#include "common/logging.h"
#include "common/winfile.h"
#include "common/winsync.h"
#include "kernel32/files/filesystem.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/strings/strings.h"
#include "kernel32/threads/handles.h"
#include "winmm/memoryReader.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Compared against Little32 of the file's bytes, so a match needs MakeFourCC to place the first
// character in the low byte.
constexpr FOURCC kRiff = MakeFourCC('R', 'I', 'F', 'F');
constexpr FOURCC kWave = MakeFourCC('W', 'A', 'V', 'E');
// mmioSeek origins as the game passes them; any other value, 0 included, seeks from the start.
constexpr int kSeekCur = 1;
constexpr int kSeekEnd = 2;
// The largest file read whole: positions are signed 32-bit.
constexpr DWORD kLargestFile = 0x7FFFFFFF;

// The handle is a QinMemoryReader value carried in the HMMIO pointer, and only its low 32 bits are
// kept.
DWORD HandleValue(HMMIO mmio)
{
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(mmio));
}

HMMIO FromValue(DWORD value)
{
    return reinterpret_cast<HMMIO>(static_cast<std::uintptr_t>(value));
}

// Reads four bytes as little-endian whatever the host's byte order; e.g. bytes 10 00 00 00 give
// 16.
DWORD Little32(const BYTE* p)
{
    return DWORD{p[0]} | DWORD{p[1]} << 8 | DWORD{p[2]} << 16 | DWORD{p[3]} << 24;
}

struct MemoryView {
    BYTE* data = nullptr;
    DWORD size = 0;
    DWORD position = 0;
};

// A snapshot taken under the reader's lock; another thread's read or seek can move the position
// after it returns.
bool View(HMMIO mmio, MemoryView* view)
{
    bool owns;
    return gMemoryReader.GetHandleData(HandleValue(mmio), &view->data, &view->size, &view->position, &owns);
}

// Files read whole live in virtual memory: mmioGetInfo hands the game
// pointers into them, and what the game reads lies below 2 GB.
BYTE* AllocateFileData(DWORD size)
{
    // A zero-byte file still gets a one-byte block, so a null result means only that the
    // allocation failed.
    return static_cast<BYTE*>(Qin_VirtualAlloc(nullptr, size ? size : 1, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void FreeFileData(BYTE* data)
{
    if (data)
        Qin_VirtualFree(data, 0, MEM_RELEASE);
}

// The whole file through the game's file functions; null when it cannot be
// opened or read whole.
BYTE* ReadWholeFile(const char* name, DWORD* size)
{
    HANDLE file = Qin_CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Qin_Log(QIN_LOG_WARNING, "mmioOpen() cannot open %s", name);
        return nullptr;
    }
    DWORD high = 0;
    DWORD low = Qin_GetFileSize(file, &high);
    // Files of 2 GB or more are refused so that every size and position fits the LONG values
    // mmioSeek and mmioGetInfo return.
    if (high || low > kLargestFile) {
        Qin_Log(QIN_LOG_WARNING, "mmioOpen() refuses %s: too large to read whole", name);
        Qin_CloseHandle(file);
        return nullptr;
    }
    BYTE* data = AllocateFileData(low);
    DWORD total = 0;
    // ReadFile may return fewer bytes than asked, so reading repeats until the whole size is in,
    // stopping on an error or a zero-byte read such as a file that shrank meanwhile.
    while (data && total < low) {
        DWORD read = 0;
        if (!Qin_ReadFile(file, data + total, low - total, &read, nullptr) || read == 0)
            break;
        total += read;
    }
    Qin_CloseHandle(file);
    // Any shortfall frees the block and fails, so the game never gets a partial file.
    if (!data || total != low) {
        Qin_Log(QIN_LOG_WARNING, "mmioOpen() could read only %u of the %u bytes of %s", total, low, name);
        FreeFileData(data);
        return nullptr;
    }
    *size = low;
    return data;
}

} // namespace

HMMIO WINAPI Qin_mmioOpenA(LPSTR name, MMIOINFO* info, DWORD flags)
{
    if (name) {
        // Named files are opened only when MMIO_ALLOCBUF is given.
        if (!(flags & MMIO_ALLOCBUF)) {
            Qin_Log(QIN_LOG_WARNING, "mmioOpenA(%s) without MMIO_ALLOCBUF", name);
            return nullptr;
        }
        DWORD size = 0;
        BYTE* data = ReadWholeFile(name, &size);
        if (!data)
            return nullptr;
        // The reader owns the block from here on; when no handle is left, the block is freed here
        // and the null handle goes back to the game.
        DWORD handle = gMemoryReader.Open(data, size, true);
        if (!handle)
            FreeFileData(data);
        return FromValue(handle);
    }
    if (!info) {
        Qin_Log(QIN_LOG_WARNING, "mmioOpen() with neither a name nor a memory block");
        return nullptr;
    }
    // Refuses a negative length, or a null buffer with a positive length; a null buffer of length
    // 0 opens an empty file.
    if (info->cchBuffer < 0 || (!info->pchBuffer && info->cchBuffer > 0)) {
        Qin_Log(QIN_LOG_WARNING, "mmioOpen() of a memory block %p of %d bytes", info->pchBuffer, info->cchBuffer);
        return nullptr;
    }
    // The block stays the game's (ownsData false): mmioClose will not free it, so it has to
    // outlive the handle.
    return FromValue(gMemoryReader.Open(reinterpret_cast<BYTE*>(info->pchBuffer),
                                        static_cast<DWORD>(info->cchBuffer), false));
}

HMMIO WINAPI Qin_mmioOpenW(LPWSTR name, MMIOINFO* info, DWORD flags)
{
    if (!name)
        return Qin_mmioOpenA(nullptr, info, flags);
    // The first call measures the narrow name with its terminator, and the second fills a buffer
    // of that size.
    int bytes = Qin_WideCharToMultiByte(0, 0, name, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return nullptr;
    std::vector<char> narrow(static_cast<std::size_t>(bytes));
    Qin_WideCharToMultiByte(0, 0, name, -1, narrow.data(), bytes, nullptr, nullptr);
    return Qin_mmioOpenA(narrow.data(), info, flags);
}

MMRESULT WINAPI Qin_mmioClose(HMMIO mmio, UINT)
{
    DWORD handle = HandleValue(mmio);
    if (!gMemoryReader.IsMemoryHandle(handle)) {
        Qin_Log(QIN_LOG_WARNING, "mmioClose(%p): not an mmio handle", mmio);
        return MMSYSERR_NODRIVER;
    }
    BYTE* data;
    DWORD size, position;
    bool owns = false;
    // The block and the owner flag have to be read before Close forgets the record; afterwards
    // nothing is left to free the block from.
    if (!gMemoryReader.GetHandleData(handle, &data, &size, &position, &owns))
        return MMSYSERR_ERROR;
    gMemoryReader.Close(handle);
    if (owns)
        FreeFileData(data);
    return MMSYSERR_NOERROR;
}

LONG WINAPI Qin_mmioRead(HMMIO mmio, char* buffer, LONG count)
{
    DWORD handle = HandleValue(mmio);
    // Returns 0 both for a bad handle and for nothing left to read.
    if (!gMemoryReader.IsMemoryHandle(handle) || count <= 0)
        return 0;
    DWORD read = 0;
    if (!gMemoryReader.Read(handle, buffer, static_cast<DWORD>(count), &read))
        return 0;
    return static_cast<LONG>(read);
}

LONG WINAPI Qin_mmioWrite(HMMIO, const char*, LONG)
{
    return 0;
}

LONG WINAPI Qin_mmioSeek(HMMIO mmio, LONG offset, int origin)
{
    DWORD handle = HandleValue(mmio);
    if (!gMemoryReader.IsMemoryHandle(handle))
        return 0;
    // Maps the game's origin values onto the reader's enum.
    QinMemoryReader::Origin from = origin == kSeekCur   ? QinMemoryReader::FromCurrent
                                   : origin == kSeekEnd ? QinMemoryReader::FromEnd
                                                        : QinMemoryReader::FromStart;
    return gMemoryReader.Seek(handle, offset, from);
}

MMRESULT WINAPI Qin_mmioDescend(HMMIO mmio, MMCKINFO* chunk, const MMCKINFO*, UINT flags)
{
    DWORD handle = HandleValue(mmio);
    MemoryView view;
    // Only flag 0 (the RIFF header at the position) and MMIO_FINDCHUNK are handled; the parent
    // argument is ignored, so a search runs to the end of the data, not to the end of the parent.
    if (!chunk || !gMemoryReader.IsMemoryHandle(handle) || !View(mmio, &view) ||
        (flags != 0 && flags != MMIO_FINDCHUNK)) {
        Qin_Log(QIN_LOG_WARNING, "Qin_mmioDescend() unsupported parameters add it!");
        return MMSYSERR_NODRIVER;
    }
    if (flags == 0) {
        // The id, size and form type together take 12 bytes at the position.
        if (view.size - view.position < 12) {
            Qin_Log(QIN_LOG_DEBUG, "Qin_mmioDescend() has failed to read file!");
            return MMIOERR_CHUNKNOTFOUND;
        }
        const BYTE* header = view.data + view.position;
        if (Little32(header) != kRiff || Little32(header + 8) != kWave) {
            Qin_Log(QIN_LOG_DEBUG, "Qin_mmioDescend() unknown file RIFF header");
            return MMIOERR_CHUNKNOTFOUND;
        }
        chunk->ckid = kRiff;
        chunk->cksize = Little32(header + 4);
        chunk->fccType = kWave;
        // The data offset points at the form type, 8 bytes past the header, and the position moves
        // past the form type to the first sub-chunk; e.g. a RIFF at 0 gives data offset 8 and
        // position 12.
        chunk->dwDataOffset = view.position + 8;
        chunk->dwFlags = 0;
        gMemoryReader.Seek(handle, static_cast<LONG>(view.position + 12), QinMemoryReader::FromStart);
        return MMSYSERR_NOERROR;
    }
    // Chunk by chunk from the position: ids inside other chunks' data are
    // never taken for a header.
    DWORD at = view.position;
    // Each step needs a whole 8-byte header; e.g. at 12, a chunk of size 16 puts the next header
    // at 12 + 8 + 16 = 36.
    while (view.size - at >= 8) {
        const BYTE* header = view.data + at;
        DWORD size = Little32(header + 4);
        if (Little32(header) == chunk->ckid) {
            chunk->cksize = size;
            chunk->dwDataOffset = at + 8;
            chunk->fccType = 0;
            chunk->dwFlags = 0;
            // Leaves the position at the start of the found chunk's data.
            gMemoryReader.Seek(handle, static_cast<LONG>(at + 8), QinMemoryReader::FromStart);
            return MMSYSERR_NOERROR;
        }
        // An odd size skips its pad byte, and the sum is taken in 64 bits so a huge size cannot
        // wrap to a small offset; a chunk that runs past the end stops the search.
        unsigned long long next = at + 8ull + size + (size & 1);
        if (next > view.size)
            break;
        at = static_cast<DWORD>(next);
    }
    return MMIOERR_CHUNKNOTFOUND;
}

MMRESULT WINAPI Qin_mmioAscend(HMMIO mmio, MMCKINFO* chunk, UINT)
{
    DWORD handle = HandleValue(mmio);
    MemoryView view;
    if (!chunk || !gMemoryReader.IsMemoryHandle(handle) || !View(mmio, &view)) {
        Qin_Log(QIN_LOG_WARNING, "mmioAscend() of an unknown handle or without a chunk");
        return MMIOERR_CANNOTSEEK;
    }
    // To the end of the chunk, past its pad byte when the file has one.
    unsigned long long end = static_cast<unsigned long long>(chunk->dwDataOffset) + chunk->cksize;
    if (end > view.size) {
        Qin_Log(QIN_LOG_WARNING, "mmioAscend(): the chunk ends at %llu, past the data's %u bytes", end, view.size);
        return MMIOERR_CANNOTSEEK;
    }
    // Pads to even only when the pad byte lies inside the data; e.g. offset 20 and size 5 give 25,
    // which becomes 26 only if the data is longer than 25 bytes.
    if ((end & 1) && end < view.size)
        ++end;
    gMemoryReader.Seek(handle, static_cast<LONG>(end), QinMemoryReader::FromStart);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_mmioGetInfo(HMMIO mmio, MMIOINFO* info, UINT)
{
    MemoryView view;
    if (!info || !gMemoryReader.IsMemoryHandle(HandleValue(mmio)) || !View(mmio, &view))
        return MMSYSERR_NODRIVER;
    // Only the buffer, next-byte and end-of-read pointers are filled; every other field reads 0.
    std::memset(info, 0, sizeof *info);
    // These pointers lead into the reader's block and stay usable until mmioClose frees an owned
    // block.
    info->pchBuffer = reinterpret_cast<char*>(view.data);
    info->cchBuffer = static_cast<LONG>(view.size);
    info->pchNext = reinterpret_cast<char*>(view.data + view.position);
    info->pchEndRead = reinterpret_cast<char*>(view.data + view.size);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_mmioSetInfo(HMMIO mmio, const MMIOINFO* info, UINT)
{
    MemoryView view;
    if (!info || !gMemoryReader.IsMemoryHandle(HandleValue(mmio)) || !View(mmio, &view))
        return MMSYSERR_NODRIVER;
    auto next = reinterpret_cast<std::uintptr_t>(info->pchNext);
    auto start = reinterpret_cast<std::uintptr_t>(view.data);
    // pchNext may lie anywhere from the block's start to one past its end; its offset becomes the
    // new position, so the game can read through the pointers and then hand back where it stopped.
    if (next < start || next - start > view.size) {
        Qin_Log(QIN_LOG_WARNING, "mmioSetInfo(): pchNext %p lies outside the data", info->pchNext);
        return MMSYSERR_NODRIVER;
    }
    gMemoryReader.Seek(HandleValue(mmio), static_cast<LONG>(next - start), QinMemoryReader::FromStart);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_mmioAdvance(HMMIO, MMIOINFO*, UINT)
{
    return MMSYSERR_NODRIVER;
}

MMRESULT WINAPI Qin_mmioCreateChunk(HMMIO, MMCKINFO*, UINT)
{
    return MMSYSERR_NODRIVER;
}
