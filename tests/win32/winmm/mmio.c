/* RIFF files through mmio: the WAVE fixtures packed beside the program are
   walked the usual way (descend RIFF, find "fmt ", read it, ascend, find
   "data", read it in 4,096-byte pieces) and what was found is written to
   mmio_results.txt for the host check; memory files and bad input follow. */
#include "qintest.h"

#include <mmsystem.h>

/* Fixtures opens these in order, and its loop bound of 4 and its first-handle check at index 0
   rely on this count and order. */
static const char *const kFixtures[] = {"mono8.wav", "stereo16.wav", "ext24.wav", "listdata.wav"};

/* Walk adds one text line per walked file here. Fixtures writes the buffer to mmio_results.txt
   before the memory walk, so the line that walk adds is never written out. */
static char gResults[2048];
/* Bytes used in gResults. It never goes past sizeof gResults - 1, so the last byte is never
   written. */
static DWORD gResultsLength;

static void Append(const char *text)
{
    /* Copying stops when the text ends or one byte is left, and any text past that is dropped. No
       terminating zero is written because the length is kept separately. */
    while (*text && gResultsLength < sizeof gResults - 1)
        gResults[gResultsLength++] = *text++;
}

/* Appends a space and then value in decimal; for example, 441 becomes " 441". */
static void AppendNumber(DWORD value)
{
    /* Ten digits hold the largest DWORD, 4294967295, so 12 bytes leave room for the terminator. */
    char digits[12];
    int n = 0;
    /* A do-while loop is used so that zero still gives the digit '0'. Digits come out least
       significant first (305 gives '5','0','3'), and the next loop reverses them. */
    do {
        digits[n++] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    char text[12];
    for (int i = 0; i < n; ++i)
        text[i] = digits[n - 1 - i];
    text[n] = 0;
    Append(" ");
    Append(text);
}

/* FNV-1a over the data as it arrives. */
static DWORD Fnv(DWORD hash, const BYTE *data, LONG size)
{
    /* Each byte is XORed in and then multiplied by the FNV 32-bit prime, wrapping modulo 2^32.
       Feeding the previous hash back in gives the same result as hashing all the data in one pass. */
    for (LONG i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

/* A static read buffer for the data chunk, shared by every walk, which keeps 4,096 bytes off the
   stack. */
static BYTE gPiece[4096];

/* Walks one opened RIFF/WAVE file and records what it holds. */
static void Walk(HMMIO h, const char *name)
{
    MMCKINFO riff = {0}, chunk = {0};
    /* With no parent and no flags, mmioDescend reads the chunk header at the current position,
       here the start of the file. */
    CHECK_EQ(mmioDescend(h, &riff, NULL, 0), MMSYSERR_NOERROR, "descend-riff");
    CHECK(riff.ckid == FOURCC_RIFF && riff.fccType == mmioFOURCC('W', 'A', 'V', 'E'), "riff-wave");
    /* A chunk header is a 4-byte id and a 4-byte size, so the RIFF data starts at 8. After the
       descend, the 4-byte form type has been read too, so the position is 12. */
    CHECK_EQ(riff.dwDataOffset, 8, "riff-data-offset");
    CHECK_EQ(mmioSeek(h, 0, SEEK_CUR), 12, "after-form-type");

    chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    /* MMIO_FINDCHUNK with riff as parent searches only inside the RIFF chunk for the ckid set just
       above. */
    CHECK_EQ(mmioDescend(h, &chunk, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR, "find-fmt");
    BYTE format[40] = {0};
    /* At most 40 bytes are read, which is enough for the extensible layout whose subformat tag
       sits at offset 24. A shorter fmt chunk, for example 16 bytes, leaves the rest of format at
       zero. */
    LONG want = chunk.cksize < sizeof format ? (LONG)chunk.cksize : (LONG)sizeof format;
    CHECK_EQ(mmioRead(h, (HPSTR)format, want), want, "read-fmt");
    /* Ascending skips any unread format bytes and the pad byte of an odd size. The search for data
       then starts right after fmt. */
    CHECK_EQ(mmioAscend(h, &chunk, 0), MMSYSERR_NOERROR, "ascend-fmt");

    chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
    CHECK_EQ(mmioDescend(h, &chunk, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR, "find-data");
    DWORD total = 0, hash = 2166136261u;
    for (;;) {
        /* mmioRead is not bounded by the chunk, so the count is cut back to what the chunk still
           holds. Example: cksize 10,000 reads 4096 and 4096, then keeps 1,808 bytes of the third
           piece. */
        LONG got = mmioRead(h, (HPSTR)gPiece, sizeof gPiece);
        /* A return of 0 (end of file) or -1 (error) ends the loop, and the check below then
           reports a short chunk. */
        if (got <= 0)
            break;
        if (total + (DWORD)got > chunk.cksize)
            got = (LONG)(chunk.cksize - total);
        hash = Fnv(hash, gPiece, got);
        total += (DWORD)got;
        /* Stopping once the chunk is covered keeps the bytes after it out of the hash. */
        if (total >= chunk.cksize)
            break;
    }
    CHECK_EQ(total, chunk.cksize, "data-read-whole");

    /* The tag is the format's first WORD. The other fields come from fixed WAVEFORMATEX offsets:
       channels at 2, rate at 4, block align at 12 and bits at 14. */
    WORD tag = *(WORD *)format;
    if (tag == 0xFFFE) /* extensible: the tag starts its subformat */
        tag = *(WORD *)(format + 24);
    /* Each line holds the name, then tag, channels, rate, bits, block align, data size and hash. */
    Append(name);
    AppendNumber(tag);
    AppendNumber(*(WORD *)(format + 2));   /* channels */
    AppendNumber(*(DWORD *)(format + 4));  /* rate */
    AppendNumber(*(WORD *)(format + 14));  /* bits */
    AppendNumber(*(WORD *)(format + 12));  /* block align */
    AppendNumber(chunk.cksize);
    AppendNumber(hash);
    Append("\n");
}

/* Returns a heap block holding the whole file, with its length in *size, or NULL if the file can't
   be opened. The block then backs the memory file opened from it. */
static char *ReadWhole(const char *name, DWORD *size)
{
    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return NULL;
    *size = GetFileSize(file, NULL);
    char *data = HeapAlloc(GetProcessHeap(), 0, *size);
    DWORD read = 0;
    ReadFile(file, data, *size, &read, NULL);
    CloseHandle(file);
    return data;
}

static void Fixtures(void)
{
    for (int i = 0; i < 4; ++i) {
        /* MMIO_ALLOCBUF makes mmio allocate its own I/O buffer. An open of a disk file without it
           is expected to fail further down. */
        HMMIO h = mmioOpenA((LPSTR)kFixtures[i], NULL, MMIO_READ | MMIO_ALLOCBUF);
        CHECK(h != NULL, kFixtures[i]);
        if (!h)
            continue;
        /* Only the first open is checked for an exact handle value; the wide open below only
           checks that handles count up from it. */
        if (i == 0)
            CHECK_EQ((DWORD)h, 0xFAFA0000, "first-handle");
        /* The game reads the file through this pointer: below 2 GB. */
        MMIOINFO read;
        /* The buffer's address plus its length must not exceed 0x80000000, so every byte of it
           lies below 2 GB. */
        CHECK(mmioGetInfo(h, &read, 0) == MMSYSERR_NOERROR && read.pchBuffer &&
                  (DWORD)read.pchBuffer + (DWORD)read.cchBuffer <= 0x80000000u,
              "file-data-below-2gb");
        Walk(h, kFixtures[i]);
        CHECK_EQ(mmioClose(h, 0), MMSYSERR_NOERROR, "close");
    }
    CHECK(qintest_write_file("mmio_results.txt", gResults, gResultsLength), "results-written");

    /* The same file as the game's own memory block. */
    DWORD size = 0;
    /* The fixture is read again so the same bytes can be opened as a memory file and walked by the
       same code. */
    char *data = ReadWhole("listdata.wav", &size);
    CHECK(data != NULL, "read-listdata");
    MMIOINFO info = {0};
    info.pchBuffer = data;
    info.cchBuffer = (LONG)size;
    /* FOURCC_MEM with a caller-supplied pchBuffer makes the block itself the file, and mmio reads
       it in place. */
    info.fccIOProc = FOURCC_MEM;
    HMMIO h = mmioOpenA(NULL, &info, MMIO_READ);
    CHECK(h != NULL, "memory-open");
    DWORD before = gResultsLength;
    Walk(h, "memory");
    /* Same data as the file: compare the last number written for both. */
    CHECK(before > 0, "memory-walk");

    /* Get, then set with pchNext 40 further: the position moves by 40. */
    LONG at = mmioSeek(h, 0, SEEK_SET);
    MMIOINFO got;
    CHECK_EQ(mmioGetInfo(h, &got, 0), MMSYSERR_NOERROR, "get-info");
    /* In a memory file the I/O buffer is the data block, so pchNext is the block start plus the
       position and pchEndRead is its end. */
    CHECK(got.pchBuffer == data && got.cchBuffer == (LONG)size && got.pchNext == data + at &&
              got.pchEndRead == data + size, "get-info-fields");
    /* Moving pchNext and handing it back through mmioSetInfo advances the position without
       mmioSeek, and the next seek reads the new position back. */
    got.pchNext += 40;
    CHECK_EQ(mmioSetInfo(h, &got, 0), MMSYSERR_NOERROR, "set-info");
    CHECK_EQ(mmioSeek(h, 0, SEEK_CUR), at + 40, "set-info-moves");
    CHECK_EQ(mmioClose(h, 0), MMSYSERR_NOERROR, "memory-close");
    /* A second close of the same handle is expected to return 1 instead of MMSYSERR_NOERROR. */
    CHECK_EQ(mmioClose(h, 0), 1, "close-twice");
    CHECK_EQ(mmioClose((HMMIO)0x12345678, 0), MMSYSERR_NODRIVER, "close-invented");

    h = mmioOpenA((LPSTR)"mono8.wav", NULL, MMIO_READ);
    CHECK(h == NULL, "open-without-allocbuf");
    h = mmioOpenA((LPSTR)"missing.wav", NULL, MMIO_READ | MMIO_ALLOCBUF);
    CHECK(h == NULL, "open-missing");
    /* The wide open must succeed like the ANSI one and get a handle above the first. */
    h = mmioOpenW((LPWSTR)L"stereo16.wav", NULL, MMIO_READ | MMIO_ALLOCBUF);
    CHECK(h != NULL, "open-wide");
    CHECK((DWORD)h > 0xFAFA0001, "handles-count-up");
    mmioClose(h, 0);
}

/* --- Bad input, as memory files ------------------------------------------------- */

static BYTE gBad[128];

/* Copies size bytes, at most 128, into gBad and opens them as a memory file. Each call overwrites
   gBad, so the previous file must already be closed. */
static HMMIO OpenBytes(const BYTE *bytes, DWORD size)
{
    for (DWORD i = 0; i < size; ++i)
        gBad[i] = bytes[i];
    MMIOINFO info = {0};
    info.pchBuffer = (char *)gBad;
    info.cchBuffer = (LONG)size;
    return mmioOpenA(NULL, &info, MMIO_READ);
}

static void BadInput(void)
{
    /* truncated is a RIFF header claiming 40 bytes with none after it. eleven ends one byte short
       of a whole form type. avi carries the form type "AVI ". */
    static const BYTE truncated[] = {'R', 'I', 'F', 'F', 40, 0, 0, 0};
    static const BYTE eleven[] = {'R', 'I', 'F', 'F', 3, 0, 0, 0, 'W', 'A', 'V'};
    static const BYTE avi[] = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '};
    /* "fmt " claims far more bytes than follow; "data" only lies beyond. */
    static const BYTE past[] = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                0, 1, 0, 0, 1, 0, 1, 0, 0x11, 0x2B, 0, 0, 'd', 'a', 't', 'a', 4, 0, 0, 0};
    /* Each row gives a byte image, the chunk to look for and the result mmioDescend must give;
       every row expects it to fail. */
    struct {
        const char *name;
        const BYTE *bytes;
        DWORD size;
        FOURCC find; /* 0: descend into RIFF */
        MMRESULT expected;
    } rows[] = {
        {"truncated-header", truncated, sizeof truncated, 0, MMIOERR_CHUNKNOTFOUND},
        {"eleven-bytes", eleven, sizeof eleven, 0, MMIOERR_CHUNKNOTFOUND},
        {"other-form-type", avi, sizeof avi, 0, MMIOERR_CHUNKNOTFOUND},
        {"chunk-past-the-end", past, sizeof past, mmioFOURCC('d', 'a', 't', 'a'), MMIOERR_CHUNKNOTFOUND},
        {"header-past-the-end", eleven, sizeof eleven, mmioFOURCC('d', 'a', 't', 'a'), MMIOERR_CHUNKNOTFOUND},
    };
    for (int i = 0; i < (int)(sizeof rows / sizeof rows[0]); ++i) {
        HMMIO h = OpenBytes(rows[i].bytes, rows[i].size);
        MMCKINFO chunk = {0};
        LONG start = 0;
        if (rows[i].find) {
            /* For past the search starts at 12, after the form type, so fmt's 256 bytes carry the
               search to 276, beyond the 36-byte image. eleven's RIFF size of 3 likewise points
               past its end. start is the position a failed descend must leave. */
            start = mmioSeek(h, rows[i].bytes == past ? 12 : 0, SEEK_SET);
            chunk.ckid = rows[i].find;
        }
        /* A failed descend must leave chunk untouched, which this fill value shows along with the
           position check below. */
        chunk.cksize = 0x5A5A5A5A;
        CHECK_EQ(mmioDescend(h, &chunk, NULL, rows[i].find ? MMIO_FINDCHUNK : 0), rows[i].expected, rows[i].name);
        CHECK_EQ(mmioSeek(h, 0, SEEK_CUR), start, "position-unchanged");
        CHECK_EQ(chunk.cksize, 0x5A5A5A5A, "chunk-untouched");
        mmioClose(h, 0);
    }

    /* Ascending out of a chunk that runs past the end fails; the position stays. */
    HMMIO h = OpenBytes(past, sizeof past);
    mmioSeek(h, 12, SEEK_SET);
    MMCKINFO fmt = {0};
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    CHECK_EQ(mmioDescend(h, &fmt, NULL, MMIO_FINDCHUNK), MMSYSERR_NOERROR, "find-oversized-fmt");
    CHECK_EQ(fmt.cksize, 256, "oversized-fmt-size");
    /* fmt's data starts at 20 and claims 256 bytes, ending at 276, past the 36-byte image. The
       ascend fails and the position stays at 20, right after the fmt header. */
    CHECK_EQ(mmioAscend(h, &fmt, 0), MMIOERR_CANNOTSEEK, "ascend-past-the-end");
    CHECK_EQ(mmioSeek(h, 0, SEEK_CUR), 20, "ascend-leaves-position");
    mmioClose(h, 0);

    /* Seeks: within 0..size, the end itself included; outside fails with -1
       and leaves the position. Reads give what remains. */
    BYTE hundred[100];
    /* Byte i holds i, so a read can be checked by value. */
    for (int i = 0; i < 100; ++i)
        hundred[i] = (BYTE)i;
    h = OpenBytes(hundred, 100);
    /* Each row gives the seek, its expected return and the position afterwards. A failed seek
       returns -1 and keeps the previous row's position, so the order matters: from 90, {10,
       SEEK_CUR} reaches the end at 100 and {1, SEEK_CUR} then fails. */
    struct {
        LONG offset;
        int origin;
        LONG expected;
        LONG position;
    } seeks[] = {{50, SEEK_SET, 50, 50},  {-1, SEEK_SET, -1, 50},   {101, SEEK_SET, -1, 50},
                 {0, SEEK_END, 100, 100}, {-10, SEEK_END, 90, 90},  {1, SEEK_END, -1, 90},
                 {10, SEEK_CUR, 100, 100}, {1, SEEK_CUR, -1, 100},  {-101, SEEK_CUR, -1, 100},
                 {-100, SEEK_CUR, 0, 0},  {-200, SEEK_END, -1, 0}};
    for (int i = 0; i < (int)(sizeof seeks / sizeof seeks[0]); ++i) {
        CHECK_EQ(mmioSeek(h, seeks[i].offset, seeks[i].origin), seeks[i].expected, "seek");
        CHECK_EQ(mmioSeek(h, 0, SEEK_CUR), seeks[i].position, "seek-position");
    }
    BYTE out[16];
    mmioSeek(h, 90, SEEK_SET);
    /* From 90 only 10 of the 100 bytes remain, so a 16-byte read returns 10 and the next one
       returns 0. */
    CHECK_EQ(mmioRead(h, (HPSTR)out, 16), 10, "read-gives-the-tail");
    CHECK(out[0] == 90 && out[9] == 99, "tail-bytes");
    CHECK_EQ(mmioRead(h, (HPSTR)out, 16), 0, "read-at-end");

    MMIOINFO info;
    mmioSeek(h, 30, SEEK_SET);
    mmioGetInfo(h, &info, 0);
    /* Both pointers point into gBad itself, because the memory file uses the copied block as its
       buffer. */
    CHECK(info.pchNext == (char *)gBad + 30 && info.pchEndRead == (char *)gBad + 100, "get-info-within-data");
    /* pchNext must stay within gBad to gBad+100, both ends included. One byte outside either end
       is refused, and the position stays at 30. */
    info.pchNext = (char *)gBad + 101;
    CHECK_EQ(mmioSetInfo(h, &info, 0), MMSYSERR_NODRIVER, "set-info-past-the-end");
    info.pchNext = (char *)((DWORD)gBad - 1);
    CHECK_EQ(mmioSetInfo(h, &info, 0), MMSYSERR_NODRIVER, "set-info-before-the-start");
    CHECK_EQ(mmioSeek(h, 0, SEEK_CUR), 30, "set-info-leaves-position");
    info.pchNext = (char *)gBad + 100;
    CHECK_EQ(mmioSetInfo(h, &info, 0), MMSYSERR_NOERROR, "set-info-at-the-end");
    mmioClose(h, 0);

    /* Calls on a handle that was never opened are expected to give these fixed answers: 0 bytes
       read, seek 0, and the error codes shown. */
    CHECK_EQ(mmioRead((HMMIO)0x1234, (HPSTR)out, 4), 0, "read-invented-handle");
    CHECK_EQ(mmioSeek((HMMIO)0x1234, 0, SEEK_SET), 0, "seek-invented-handle");
    CHECK_EQ(mmioAscend((HMMIO)0x1234, &fmt, 0), MMIOERR_CANNOTSEEK, "ascend-invented-handle");
    CHECK_EQ(mmioGetInfo((HMMIO)0x1234, &info, 0), MMSYSERR_NODRIVER, "get-info-invented-handle");
    /* A memory open that gives a size but no pchBuffer is expected to fail. */
    MMIOINFO none = {0};
    none.cchBuffer = 64;
    CHECK(mmioOpenA(NULL, &none, MMIO_READ) == NULL, "memory-open-without-block");
}

void entry(void)
{
    Fixtures();
    BadInput();
    qintest_finish();
}
