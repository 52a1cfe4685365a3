// The stream and checksum functions: the host's zlib, called with the
// game's arguments. Each is a function of our own so the stack is
// realigned on the way in and 32-bit Windows offsets widen to the host's.
// What the game reads through pointers zlib leaves it (a stream's message
// and state, the version and error texts, the CRC table) lies in low
// memory, as all memory the game sees.
#include "zlib1/zlib1.h"

#include "kernel32/memory/gameBlock.h"

#include <zlib.h>

#include <cstring>

static_assert(sizeof(z_stream) == 56, "the game's z_stream is handed to the host's zlib as it is");
static_assert(sizeof(gz_header) == 52, "the game's gz_header is handed to the host's zlib as it is");
static_assert(sizeof(uLong) == 4 && sizeof(uInt) == 4);

namespace {

// The game's stream for one call of zlib; after the call, a message zlib
// left in it (one of its own texts) is pointed at its low copy.
class GameStream {
public:
    explicit GameStream(ZStream stream) : mStream(static_cast<z_streamp>(stream)) {}
    GameStream(const GameStream&) = delete;
    GameStream& operator=(const GameStream&) = delete;
    ~GameStream()
    {
        if (mStream && mStream->msg)
            mStream->msg = const_cast<char*>(GameMemory_ConstantText(mStream->msg));
    }
    operator z_streamp() const { return mStream; }

private:
    z_streamp mStream;
};

GameStream Stream(ZStream stream)
{
    return GameStream(stream);
}

voidpf AllocateLow(voidpf, uInt items, uInt size)
{
    return GameMemory_Allocate(items, size);
}

void FreeLow(voidpf, voidpf block)
{
    GameMemory_Free(block);
}

// A stream the game starts without an allocator of its own keeps its state
// in low memory.
GameStream NewStream(ZStream stream)
{
    if (auto* game = static_cast<z_streamp>(stream)) {
        if (!game->zalloc)
            game->zalloc = AllocateLow;
        if (!game->zfree)
            game->zfree = FreeLow;
    }
    return GameStream(stream);
}

} // namespace

ULONG ZLIB1_CALL Qin_adler32(ULONG adler, const BYTE* buffer, UINT length)
{
    return adler32(adler, buffer, length);
}

ULONG ZLIB1_CALL Qin_adler32_combine(ULONG adler1, ULONG adler2, LONG length2)
{
    return adler32_combine(adler1, adler2, length2);
}

int ZLIB1_CALL Qin_compress(BYTE* dest, ULONG* destLength, const BYTE* source, ULONG sourceLength)
{
    return compress(dest, reinterpret_cast<uLongf*>(destLength), source, sourceLength);
}

int ZLIB1_CALL Qin_compress2(BYTE* dest, ULONG* destLength, const BYTE* source, ULONG sourceLength, int level)
{
    return compress2(dest, reinterpret_cast<uLongf*>(destLength), source, sourceLength, level);
}

ULONG ZLIB1_CALL Qin_compressBound(ULONG sourceLength)
{
    return compressBound(sourceLength);
}

ULONG ZLIB1_CALL Qin_crc32(ULONG crc, const BYTE* buffer, UINT length)
{
    return crc32(crc, buffer, length);
}

ULONG ZLIB1_CALL Qin_crc32_combine(ULONG crc1, ULONG crc2, LONG length2)
{
    return crc32_combine(crc1, crc2, length2);
}

int ZLIB1_CALL Qin_deflate(ZStream stream, int flush)
{
    return deflate(Stream(stream), flush);
}

ULONG ZLIB1_CALL Qin_deflateBound(ZStream stream, ULONG sourceLength)
{
    return deflateBound(Stream(stream), sourceLength);
}

int ZLIB1_CALL Qin_deflateCopy(ZStream dest, ZStream source)
{
    return deflateCopy(Stream(dest), Stream(source));
}

int ZLIB1_CALL Qin_deflateEnd(ZStream stream)
{
    return deflateEnd(Stream(stream));
}

int ZLIB1_CALL Qin_deflateInit2_(ZStream stream, int level, int method, int windowBits, int memLevel, int strategy,
                                 const char* version, int streamSize)
{
    return deflateInit2_(NewStream(stream), level, method, windowBits, memLevel, strategy, version, streamSize);
}

int ZLIB1_CALL Qin_deflateInit_(ZStream stream, int level, const char* version, int streamSize)
{
    return deflateInit_(NewStream(stream), level, version, streamSize);
}

int ZLIB1_CALL Qin_deflateParams(ZStream stream, int level, int strategy)
{
    return deflateParams(Stream(stream), level, strategy);
}

int ZLIB1_CALL Qin_deflatePrime(ZStream stream, int bits, int value)
{
    return deflatePrime(Stream(stream), bits, value);
}

int ZLIB1_CALL Qin_deflateReset(ZStream stream)
{
    return deflateReset(Stream(stream));
}

int ZLIB1_CALL Qin_deflateSetDictionary(ZStream stream, const BYTE* dictionary, UINT length)
{
    return deflateSetDictionary(Stream(stream), dictionary, length);
}

int ZLIB1_CALL Qin_deflateSetHeader(ZStream stream, GzHeader header)
{
    return deflateSetHeader(Stream(stream), static_cast<gz_headerp>(header));
}

int ZLIB1_CALL Qin_deflateTune(ZStream stream, int goodLength, int maxLazy, int niceLength, int maxChain)
{
    return deflateTune(Stream(stream), goodLength, maxLazy, niceLength, maxChain);
}

const DWORD* ZLIB1_CALL Qin_get_crc_table()
{
    constexpr std::size_t kEntries = 256;
    static const DWORD* table = [] {
        auto* copy = static_cast<DWORD*>(GameMemory_Allocate(kEntries, sizeof(DWORD)));
        if (copy)
            std::memcpy(copy, get_crc_table(), kEntries * sizeof(DWORD));
        return copy;
    }();
    return table;
}

int ZLIB1_CALL Qin_inflate(ZStream stream, int flush)
{
    return inflate(Stream(stream), flush);
}

// The game's callbacks use the C calling convention, as the host's zlib
// calls them.
int ZLIB1_CALL Qin_inflateBack(ZStream stream, void* in, void* inDescriptor, void* out, void* outDescriptor)
{
    return inflateBack(Stream(stream), reinterpret_cast<in_func>(in), inDescriptor, reinterpret_cast<out_func>(out),
                       outDescriptor);
}

int ZLIB1_CALL Qin_inflateBackEnd(ZStream stream)
{
    return inflateBackEnd(Stream(stream));
}

int ZLIB1_CALL Qin_inflateBackInit_(ZStream stream, int windowBits, BYTE* window, const char* version,
                                    int streamSize)
{
    return inflateBackInit_(NewStream(stream), windowBits, window, version, streamSize);
}

int ZLIB1_CALL Qin_inflateCopy(ZStream dest, ZStream source)
{
    return inflateCopy(Stream(dest), Stream(source));
}

int ZLIB1_CALL Qin_inflateEnd(ZStream stream)
{
    return inflateEnd(Stream(stream));
}

int ZLIB1_CALL Qin_inflateGetHeader(ZStream stream, GzHeader header)
{
    return inflateGetHeader(Stream(stream), static_cast<gz_headerp>(header));
}

int ZLIB1_CALL Qin_inflateInit2_(ZStream stream, int windowBits, const char* version, int streamSize)
{
    return inflateInit2_(NewStream(stream), windowBits, version, streamSize);
}

int ZLIB1_CALL Qin_inflateInit_(ZStream stream, const char* version, int streamSize)
{
    return inflateInit_(NewStream(stream), version, streamSize);
}

int ZLIB1_CALL Qin_inflatePrime(ZStream stream, int bits, int value)
{
    return inflatePrime(Stream(stream), bits, value);
}

int ZLIB1_CALL Qin_inflateReset(ZStream stream)
{
    return inflateReset(Stream(stream));
}

int ZLIB1_CALL Qin_inflateSetDictionary(ZStream stream, const BYTE* dictionary, UINT length)
{
    return inflateSetDictionary(Stream(stream), dictionary, length);
}

int ZLIB1_CALL Qin_inflateSync(ZStream stream)
{
    return inflateSync(Stream(stream));
}

int ZLIB1_CALL Qin_inflateSyncPoint(ZStream stream)
{
    return inflateSyncPoint(Stream(stream));
}

int ZLIB1_CALL Qin_uncompress(BYTE* dest, ULONG* destLength, const BYTE* source, ULONG sourceLength)
{
    return uncompress(dest, reinterpret_cast<uLongf*>(destLength), source, sourceLength);
}

const char* ZLIB1_CALL Qin_zError(int error)
{
    return GameMemory_ConstantText(zError(error));
}

// Bits 6 and 7 give the size of z_off_t: the game's is 32 bits, whatever
// the host's is.
ULONG ZLIB1_CALL Qin_zlibCompileFlags()
{
    return (zlibCompileFlags() & ~0xC0ul) | 0x40ul;
}

const char* ZLIB1_CALL Qin_zlibVersion()
{
    return GameMemory_ConstantText(zlibVersion());
}

