/* ACM streams as games decode their sounds: each MS-ADPCM fixture (packed
   beside the program) goes through acmStreamOpen, acmStreamSize,
   acmStreamPrepareHeader, acmStreamConvert in pieces of seven blocks,
   acmStreamUnprepareHeader and acmStreamClose, and its PCM is written to a
   file that acm_check.sh compares byte for byte with ffmpeg's decoding.
   Then bad input: a destination too small for one block, closed and
   invented handles, MS-ADPCM formats that cannot be right, flags. */
#include "qintest.h"

#include <mmreg.h>
#include <msacm.h>

/* Each conversion call is fed seven whole blocks of the source, so the piece size is 7 times
   nBlockAlign (1792 bytes for a 256-byte block). */
#define PIECE_BLOCKS 7

static BYTE *read_file(const char *name, DWORD *size)
{
    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return NULL;
    *size = GetFileSize(file, NULL);
    BYTE *data = HeapAlloc(GetProcessHeap(), 0, *size);
    DWORD read = 0;
    if (!data || !ReadFile(file, data, *size, &read, NULL) || read != *size)
        data = NULL;
    CloseHandle(file);
    return data;
}

static DWORD little32(const BYTE *p)
{
    /* p[3] is widened to DWORD before the shift so that a top byte of 0x80 or more cannot land in
       the sign bit of an int. */
    return p[0] | p[1] << 8 | p[2] << 16 | (DWORD)p[3] << 24;
}

/* The fmt and data chunks of a RIFF WAVE file. */
static int find_chunks(BYTE *data, DWORD size, WAVEFORMATEX **format, BYTE **body, DWORD *bodySize)
{
    *format = NULL;
    *body = NULL;
    /* Walking starts at 12, past the RIFF id, the RIFF size and the WAVE id; each chunk is a
       4-byte id, a 4-byte little-endian length and its body, and the loop stops when fewer than 8
       header bytes remain. */
    for (DWORD at = 12; at + 8 <= size;) {
        DWORD length = little32(data + at + 4);
        /* Only the first three letters are compared, so any id beginning "fmt" is taken as the
           format; a later match replaces an earlier one, as with data. */
        if (data[at] == 'f' && data[at + 1] == 'm' && data[at + 2] == 't')
            *format = (WAVEFORMATEX *)(data + at + 8);
        if (data[at] == 'd' && data[at + 1] == 'a' && data[at + 2] == 't' && data[at + 3] == 'a') {
            *body = data + at + 8;
            *bodySize = length;
        }
        /* Odd-length chunks carry one pad byte: a 17-byte chunk at 36 puts the next header at 36 +
           8 + 18 = 62. */
        at += 8 + length + (length & 1);
    }
    return *format && *body;
}

static WAVEFORMATEX pcm16(WORD channels, DWORD rate)
{
    /* Fields in WAVEFORMATEX order; pcm16(2, 44100) gives 176400 bytes per second and a 4-byte
       frame. */
    WAVEFORMATEX format = {WAVE_FORMAT_PCM, channels, rate, rate * 2 * channels, (WORD)(2 * channels), 16, 0};
    return format;
}

static void decode(const char *name, const char *output)
{
    DWORD size = 0;
    BYTE *file = read_file(name, &size);
    WAVEFORMATEX *source;
    BYTE *body;
    DWORD bodySize = 0;
    if (!file || !find_chunks(file, size, &source, &body, &bodySize)) {
        qintest_check(0, name, "the fixture could not be read", 0);
        return;
    }
    WAVEFORMATEX target = {0};
    target.wFormatTag = WAVE_FORMAT_PCM;
    /* ACM_FORMATSUGGESTF_WFORMATTAG keeps the suggestion to the PCM tag set above and lets the
       driver fill in the rest of target. */
    qintest_check_eq(acmFormatSuggest(NULL, source, &target, sizeof target, ACM_FORMATSUGGESTF_WFORMATTAG), 0, name,
                     "acmFormatSuggest");
    HACMSTREAM stream = NULL;
    qintest_check_eq(acmStreamOpen(&stream, NULL, source, &target, NULL, 0, 0, ACM_STREAMOPENF_NONREALTIME), 0,
                     name, "acmStreamOpen");
    /* acmStreamSize turns one piece's source bytes into the destination bytes it needs: for mono
       with 256-byte blocks, 1792 bytes give 7 × 500 samples × 2 = 7000. */
    DWORD block = source->nBlockAlign, pieceBytes = PIECE_BLOCKS * block, outBytes = 0;
    qintest_check_eq(acmStreamSize(stream, pieceBytes, &outBytes, ACM_STREAMSIZEF_SOURCE), 0, name,
                     "acmStreamSize");
    BYTE *piece = HeapAlloc(GetProcessHeap(), 0, pieceBytes);
    BYTE *out = HeapAlloc(GetProcessHeap(), 0, outBytes);
    /* outBytes / 7 is one block's output; the body's block count plus one, times that, plus one
       more piece's output, gives `all` room for every piece, the short last one included. */
    DWORD totalOut = (bodySize / block + 1) * (outBytes / PIECE_BLOCKS) + outBytes;
    BYTE *all = HeapAlloc(GetProcessHeap(), 0, totalOut);
    ACMSTREAMHEADER header = {0};
    header.cbStruct = sizeof header;
    header.pbSrc = piece;
    header.cbSrcLength = pieceBytes;
    header.pbDst = out;
    header.cbDstLength = outBytes;
    /* The header is prepared once with the largest lengths, and only cbSrcLength changes between
       pieces. */
    qintest_check_eq(acmStreamPrepareHeader(stream, &header, 0), 0, name, "acmStreamPrepareHeader");
    DWORD written = 0, failures = 0;
    for (DWORD at = 0; at < bodySize; at += pieceBytes) {
        /* The last piece takes whatever is left of the body, which can be less than seven blocks. */
        DWORD length = bodySize - at < pieceBytes ? bodySize - at : pieceBytes;
        for (DWORD i = 0; i < length; ++i)
            piece[i] = body[at + i];
        header.cbSrcLength = length;
        /* Any nonzero result, source bytes not consumed, or a header without the DONE bit adds to
           failures; the loop goes on so every piece's output is still gathered. */
        failures += acmStreamConvert(stream, &header, ACM_STREAMCONVERTF_BLOCKALIGN) != 0;
        failures += header.cbSrcLengthUsed != length;
        failures += !(header.fdwStatus & ACMSTREAMHEADER_STATUSF_DONE);
        for (DWORD i = 0; i < header.cbDstLengthUsed; ++i)
            all[written + i] = out[i];
        written += header.cbDstLengthUsed;
    }
    qintest_check_eq(failures, 0, name, "a conversion failed, left source behind or was not marked done");
    /* The source length goes back to the prepared size before unpreparing, since the loop left it
       at the last piece's length. */
    header.cbSrcLength = pieceBytes;
    qintest_check_eq(acmStreamUnprepareHeader(stream, &header, 0), 0, name, "acmStreamUnprepareHeader");
    qintest_check_eq(acmStreamClose(stream, 0), 0, name, "acmStreamClose");
    qintest_check(qintest_write_file(output, all, written), name, "the PCM was not written", written);
}

/* 50 bytes hold the 18-byte WAVEFORMATEX, samples per block at 18, the coefficient count at 20,
   and seven coefficient pairs from 22 to 49: 32 bytes of extension. */
static BYTE gAdpcm[50];

/* A standard MS-ADPCM format of `block` bytes, with its extension. */
static WAVEFORMATEX *adpcm_format(WORD channels, WORD block, WORD extension)
{
    static const short kCoefficients[14] = {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232};
    WAVEFORMATEX *format = (WAVEFORMATEX *)gAdpcm;
    format->wFormatTag = WAVE_FORMAT_ADPCM;
    format->nChannels = channels;
    format->nSamplesPerSec = 22050;
    format->nBlockAlign = block;
    format->wBitsPerSample = 4;
    format->cbSize = extension;
    /* Each channel's 7-byte header holds two samples and each further byte two nibbles: mono 256
       gives (256 − 7) × 2 + 2 = 500; blocks below 7 bytes per channel or zero channels fall back
       to 2. */
    WORD samples = (WORD)(channels && block >= 7 * channels ? (block - 7 * channels) * 2 / channels + 2 : 2);
    /* For mono 256 this is 22050 × 256 / 500 = 11289 bytes per second. */
    format->nAvgBytesPerSec = 22050 * block / samples;
    gAdpcm[18] = (BYTE)samples;
    gAdpcm[19] = (BYTE)(samples >> 8);
    gAdpcm[20] = 7;
    gAdpcm[21] = 0;
    for (int i = 0; i < 14; ++i) {
        gAdpcm[22 + 2 * i] = (BYTE)kCoefficients[i];
        /* The cast to WORD first makes a negative coefficient store its two's-complement high
           byte: −256 becomes 0x00, 0xFF. */
        gAdpcm[23 + 2 * i] = (BYTE)((WORD)kCoefficients[i] >> 8);
    }
    return format;
}

static void bad_input(void)
{
    WAVEFORMATEX target = pcm16(1, 22050);
    HACMSTREAM stream = NULL;
    /* Each row builds a format with adpcm_format and gives the result a query open must return:
       only the 256-byte mono block with its full 32-byte extension is expected to pass. */
    static const struct {
        const char *name;
        WORD channels, block, extension;
        MMRESULT expected;
    } kFormats[] = {
        {"adpcm-good", 1, 256, 32, 0},
        {"adpcm-block-6", 1, 6, 32, ACMERR_NOTPOSSIBLE},
        {"adpcm-3-channels", 3, 256, 32, ACMERR_NOTPOSSIBLE},
        {"adpcm-short-extension", 1, 256, 20, ACMERR_NOTPOSSIBLE},
    };
    for (DWORD i = 0; i < sizeof kFormats / sizeof kFormats[0]; ++i) {
        WAVEFORMATEX *source = adpcm_format(kFormats[i].channels, kFormats[i].block, kFormats[i].extension);
        MMRESULT query = acmStreamOpen(NULL, NULL, source, &target, NULL, 0, 0, ACM_STREAMOPENF_QUERY);
        qintest_check_eq(query, kFormats[i].expected, kFormats[i].name, "the query answered");
    }
    /* Samples per block that do not match the block. */
    WAVEFORMATEX *skewed = adpcm_format(1, 256, 32);
    /* Only the low byte changes: 500 is 0x01F4, so the stored count becomes 0x0164 = 356, no
       longer the 500 a 256-byte mono block holds. */
    gAdpcm[18] = 100;
    CHECK_EQ(acmStreamOpen(NULL, NULL, skewed, &target, NULL, 0, 0, ACM_STREAMOPENF_QUERY), ACMERR_NOTPOSSIBLE,
             "adpcm-samples-per-block");

    /* Flags 0 open a stream; a callback is not offered. */
    WAVEFORMATEX *source = adpcm_format(1, 256, 32);
    /* This stream stays open for the small-destination checks below and is closed at the end of
       this function. */
    CHECK_EQ(acmStreamOpen(&stream, NULL, source, &target, NULL, 0, 0, 0), 0, "open-flags-0");
    CHECK(stream != NULL, "open-flags-0-stream");
    /* other starts nonzero, so the checks that follow only look at the returned code, not at what
       is left in the handle. */
    HACMSTREAM other = (HACMSTREAM)1;
    CHECK_EQ(acmStreamOpen(&other, NULL, source, &target, NULL, 0x1234, 0, CALLBACK_FUNCTION),
             MMSYSERR_NOTSUPPORTED, "open-callback");
    /* Source and target swapped asks for PCM to MS-ADPCM encoding, which is expected to be
       refused. */
    CHECK_EQ(acmStreamOpen(&other, NULL, &target, source, NULL, 0, 0, 0), ACMERR_NOTPOSSIBLE, "open-encode");

    /* 8-bit mono 11,025 Hz becomes 16-bit stereo 44,100 Hz: 16 times the bytes. */
    WAVEFORMATEX low = {WAVE_FORMAT_PCM, 1, 11025, 11025, 1, 8, 0};
    WAVEFORMATEX high = pcm16(2, 44100);
    HACMSTREAM widen = NULL;
    DWORD size = 0;
    CHECK_EQ(acmStreamOpen(&widen, NULL, &low, &high, NULL, 0, 0, 0), 0, "open-pcm-widen");
    CHECK_EQ(acmStreamSize(widen, 1000, &size, ACM_STREAMSIZEF_SOURCE), 0, "size-widen");
    /* 1000 one-byte mono samples at 11025 Hz become 4000 frames at 44100 Hz, each 4 bytes: 16000. */
    CHECK_EQ(size, 16000, "size-widen-bytes");
    CHECK_EQ(acmStreamSize(widen, 16000, &size, ACM_STREAMSIZEF_DESTINATION), 0, "size-widen-back");
    CHECK_EQ(size, 1000, "size-widen-back-bytes");
    /* 2 is neither the source nor the destination size flag. */
    CHECK_EQ(acmStreamSize(widen, 1000, &size, 2), MMSYSERR_INVALFLAG, "size-bad-flag");
    acmStreamClose(widen, 0);

    /* A destination smaller than one block's output: nothing converted,
       nothing written past its length. */
    static BYTE src[256], dst[600];
    /* The 0xCC pattern shows afterwards whether anything was written past the 500-byte length. */
    for (int i = 0; i < 600; ++i)
        dst[i] = 0xCC;
    ACMSTREAMHEADER header = {0};
    header.cbStruct = sizeof header;
    header.pbSrc = src;
    header.cbSrcLength = 256;
    header.pbDst = dst;
    header.cbDstLength = 500; /* one block is 500 samples of 2 bytes */
    /* src is one zeroed 256-byte block, whose 500 samples need 1000 bytes, twice what the
       destination offers. */
    CHECK_EQ(acmStreamPrepareHeader(stream, &header, 0), 0, "small-prepare");
    CHECK_EQ(acmStreamConvert(stream, &header, 0), 0, "small-convert");
    CHECK(header.cbSrcLengthUsed == 0 && header.cbDstLengthUsed == 0, "small-converts-nothing");
    int untouched = 1;
    for (int i = 500; i < 600; ++i)
        untouched &= dst[i] == 0xCC;
    CHECK(untouched, "small-nothing-past-length");
    CHECK_EQ(acmStreamConvert(stream, &header, 0x40), MMSYSERR_INVALFLAG, "convert-bad-flag");
    /* A header still prepared keeps the stream open, so the later unprepare and close still work
       on it. */
    CHECK_EQ(acmStreamClose(stream, 0), ACMERR_BUSY, "close-while-prepared");
    /* Even a conversion that produced nothing marks the header done, while it stays prepared. */
    CHECK(header.fdwStatus == (ACMSTREAMHEADER_STATUSF_PREPARED | ACMSTREAMHEADER_STATUSF_DONE),
          "done-and-prepared");
    CHECK_EQ(acmStreamUnprepareHeader(stream, &header, 0), 0, "unprepare-done-header");
    CHECK_EQ(acmStreamUnprepareHeader(stream, &header, 0), ACMERR_UNPREPARED, "unprepare-twice");
    CHECK_EQ(acmStreamClose(stream, 0), 0, "close");
    /* Once closed, the same handle value is refused by close, size and convert alike. */
    CHECK_EQ(acmStreamClose(stream, 0), MMSYSERR_INVALHANDLE, "closed-handle-close");
    CHECK_EQ(acmStreamSize(stream, 100, &size, 0), MMSYSERR_INVALHANDLE, "closed-handle-size");
    CHECK_EQ(acmStreamConvert(stream, &header, 0), MMSYSERR_INVALHANDLE, "closed-handle-convert");
    CHECK_EQ(acmStreamSize((HACMSTREAM)0x12345678, 100, &size, 0), MMSYSERR_INVALHANDLE, "invented-handle");
    /* The address of a live structure that is not a stream is refused like an invented number. */
    CHECK_EQ(acmStreamPrepareHeader((HACMSTREAM)&header, &header, 0), MMSYSERR_INVALHANDLE, "pointer-as-handle");
}

/* The four fixtures are decoded first, each to its own PCM file, then the bad-input checks run
   before the results are finished. */
void entry(void)
{
    decode("mono256.wav", "mono256.pcm");
    decode("mono1024.wav", "mono1024.pcm");
    decode("stereo256.wav", "stereo256.pcm");
    decode("stereo1024.wav", "stereo1024.pcm");
    bad_input();
    qintest_finish();
}
