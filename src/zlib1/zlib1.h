// zlib1.dll: the host's zlib for the stream and checksum functions, and
// gzip files of our own over the file layer. zlib1.dll uses the C calling
// convention. Types are the 32-bit Windows ones (uLong and z_off_t are 32
// bits); the game's z_stream and gz_header are passed through unchanged,
// their layout being the same on both sides.
#pragma once

#include "common/wintypes.h"

// Every export uses the C calling convention, so the caller pops the arguments, which the variadic
// Qin_gzprintf needs; force_align_arg_pointer realigns the stack on entry, as the host's code may
// need more alignment than the game's caller keeps.
#define ZLIB1_CALL __attribute__((cdecl, force_align_arg_pointer))

// Incomplete in this header, so callers can only pass GzFile pointers along.
struct GzFile;
using ZStream = void*;
using GzHeader = void*;

ULONG ZLIB1_CALL Qin_adler32(ULONG adler, const BYTE* buffer, UINT length);
ULONG ZLIB1_CALL Qin_adler32_combine(ULONG adler1, ULONG adler2, LONG length2);
// destLength is read as the capacity of dest and written back with the bytes produced; it is
// handed to zlib as uLongf*, which holds only because uLong is 32 bits.
int ZLIB1_CALL Qin_compress(BYTE* dest, ULONG* destLength, const BYTE* source, ULONG sourceLength);
int ZLIB1_CALL Qin_compress2(BYTE* dest, ULONG* destLength, const BYTE* source, ULONG sourceLength, int level);
ULONG ZLIB1_CALL Qin_compressBound(ULONG sourceLength);
ULONG ZLIB1_CALL Qin_crc32(ULONG crc, const BYTE* buffer, UINT length);
// length2 is a 32-bit LONG, the game's z_off_t, widened to the host's type on the call.
ULONG ZLIB1_CALL Qin_crc32_combine(ULONG crc1, ULONG crc2, LONG length2);
int ZLIB1_CALL Qin_deflate(ZStream stream, int flush);
ULONG ZLIB1_CALL Qin_deflateBound(ZStream stream, ULONG sourceLength);
int ZLIB1_CALL Qin_deflateCopy(ZStream dest, ZStream source);
int ZLIB1_CALL Qin_deflateEnd(ZStream stream);
// The init functions give a stream without zalloc or zfree the low-memory allocator, so zlib's
// state for it stays readable by the game; the other stream calls use whatever allocator the
// stream already holds.
int ZLIB1_CALL Qin_deflateInit2_(ZStream stream, int level, int method, int windowBits, int memLevel, int strategy,
                                 const char* version, int streamSize);
int ZLIB1_CALL Qin_deflateInit_(ZStream stream, int level, const char* version, int streamSize);
int ZLIB1_CALL Qin_deflateParams(ZStream stream, int level, int strategy);
int ZLIB1_CALL Qin_deflatePrime(ZStream stream, int bits, int value);
int ZLIB1_CALL Qin_deflateReset(ZStream stream);
int ZLIB1_CALL Qin_deflateSetDictionary(ZStream stream, const BYTE* dictionary, UINT length);
int ZLIB1_CALL Qin_deflateSetHeader(ZStream stream, GzHeader header);
int ZLIB1_CALL Qin_deflateTune(ZStream stream, int goodLength, int maxLazy, int niceLength, int maxChain);
// Returns one low-memory copy of the 256-entry table, made on the first call and shared
// afterwards; if that allocation fails, every call returns null.
const DWORD* ZLIB1_CALL Qin_get_crc_table();
int ZLIB1_CALL Qin_inflate(ZStream stream, int flush);
// in and out are the game's callbacks, cast to zlib's function types and called by the host's zlib
// with the C convention.
int ZLIB1_CALL Qin_inflateBack(ZStream stream, void* in, void* inDescriptor, void* out, void* outDescriptor);
int ZLIB1_CALL Qin_inflateBackEnd(ZStream stream);
int ZLIB1_CALL Qin_inflateBackInit_(ZStream stream, int windowBits, BYTE* window, const char* version,
                                    int streamSize);
int ZLIB1_CALL Qin_inflateCopy(ZStream dest, ZStream source);
int ZLIB1_CALL Qin_inflateEnd(ZStream stream);
int ZLIB1_CALL Qin_inflateGetHeader(ZStream stream, GzHeader header);
int ZLIB1_CALL Qin_inflateInit2_(ZStream stream, int windowBits, const char* version, int streamSize);
int ZLIB1_CALL Qin_inflateInit_(ZStream stream, const char* version, int streamSize);
int ZLIB1_CALL Qin_inflatePrime(ZStream stream, int bits, int value);
int ZLIB1_CALL Qin_inflateReset(ZStream stream);
int ZLIB1_CALL Qin_inflateSetDictionary(ZStream stream, const BYTE* dictionary, UINT length);
int ZLIB1_CALL Qin_inflateSync(ZStream stream);
int ZLIB1_CALL Qin_inflateSyncPoint(ZStream stream);
int ZLIB1_CALL Qin_uncompress(BYTE* dest, ULONG* destLength, const BYTE* source, ULONG sourceLength);
const char* ZLIB1_CALL Qin_zError(int error);
// Bits 6 and 7 are forced to 01 whatever the host reports: host flags 0xA9 give (0xA9 & ~0xC0) |
// 0x40 = 0x69.
ULONG ZLIB1_CALL Qin_zlibCompileFlags();
const char* ZLIB1_CALL Qin_zlibVersion();

// gzip files, read and written through the game's file functions.
void ZLIB1_CALL Qin_gzclearerr(GzFile* file);
int ZLIB1_CALL Qin_gzclose(GzFile* file);
int ZLIB1_CALL Qin_gzdirect(GzFile* file);
GzFile* ZLIB1_CALL Qin_gzdopen(int descriptor, const char* mode);
int ZLIB1_CALL Qin_gzeof(GzFile* file);
const char* ZLIB1_CALL Qin_gzerror(GzFile* file, int* error);
int ZLIB1_CALL Qin_gzflush(GzFile* file, int flush);
int ZLIB1_CALL Qin_gzgetc(GzFile* file);
char* ZLIB1_CALL Qin_gzgets(GzFile* file, char* buffer, int length);
GzFile* ZLIB1_CALL Qin_gzopen(const char* path, const char* mode);
int ZLIB1_CALL Qin_gzprintf(GzFile* file, const char* format, ...);
int ZLIB1_CALL Qin_gzputc(GzFile* file, int c);
int ZLIB1_CALL Qin_gzputs(GzFile* file, const char* text);
int ZLIB1_CALL Qin_gzread(GzFile* file, void* buffer, UINT length);
int ZLIB1_CALL Qin_gzrewind(GzFile* file);
// Offsets and the result are 32-bit LONG values, matching the game's z_off_t.
LONG ZLIB1_CALL Qin_gzseek(GzFile* file, LONG offset, int whence);
int ZLIB1_CALL Qin_gzsetparams(GzFile* file, int level, int strategy);
LONG ZLIB1_CALL Qin_gztell(GzFile* file);
int ZLIB1_CALL Qin_gzungetc(int c, GzFile* file);
int ZLIB1_CALL Qin_gzwrite(GzFile* file, const void* buffer, UINT length);
