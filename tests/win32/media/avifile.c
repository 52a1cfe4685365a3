/* AVI file access through avifil32: the file and stream records follow the
   movie (a 318-pixel movie is padded to 320), frames come bottom-up and
   match ffmpeg's own decode (narrow.bgra, every frame top-down), frame
   readers release what they hold, and files that are no movies fail
   cleanly with nothing handed out. */
#include "qintest.h"

#include <vfw.h>

/* MARKER prefills output pointers and counts so a check can tell an output that was cleared from
   one left untouched. */
#define MARKER 0xBAADF00Du

/* The movie is 318 pixels wide, but its decoded frames are 320 wide. kWidth is the reference's row
   width and kPadded the frame's. At 25 frames per second, 75 frames last 3 seconds. */
enum { kWidth = 318, kPadded = 320, kHeight = 240, kFrames = 75 };

/* gReference stays NULL when narrow.bgra is missing or has the wrong size. test_frames then fails
   reference-read instead of comparing. */
static BYTE *gReference;

/* No C runtime: FillMemory would want memset. */
static void fill(void *at, SIZE_T size, BYTE value)
{
    /* volatile keeps the loop from being turned back into a memset call. */
    volatile BYTE *bytes = at;
    for (SIZE_T i = 0; i < size; ++i)
        bytes[i] = value;
} /* frame n at n * kWidth * kHeight * 4 */

static BYTE *read_reference(void)
{
    HANDLE file = CreateFileA("narrow.bgra", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return NULL;
    DWORD size = GetFileSize(file, NULL), got = 0;
    BYTE *bytes = HeapAlloc(GetProcessHeap(), 0, size);
    /* The file must be exactly 75 * 318 * 240 * 4 = 22,896,000 bytes. A short read or any other
       size frees the buffer and returns NULL. */
    if (bytes && (!ReadFile(file, bytes, size, &got, NULL) || got != size || size != (DWORD)kFrames * kWidth * kHeight * 4)) {
        HeapFree(GetProcessHeap(), 0, bytes);
        bytes = NULL;
    }
    CloseHandle(file);
    return bytes;
}

/* PSNR of at least 35 dB over the movie's own columns: the mean squared
   error at most 255^2 / 10^3.5 = 20.56. */
static int frame_matches(const BITMAPINFOHEADER *header, int frame)
{
    /* Pixels start right after the header, in rows of kPadded pixels stored bottom-up. So
       reference row y is frame row kHeight - 1 - y, for example row 0 against row 239. */
    const BYTE *rows = (const BYTE *)(header + 1);
    const BYTE *reference = gReference + (SIZE_T)frame * kWidth * kHeight * 4;
    ULONGLONG squares = 0;
    for (int y = 0; y < kHeight; ++y) {
        const BYTE *ours = rows + (SIZE_T)(kHeight - 1 - y) * kPadded * 4;
        const BYTE *theirs = reference + (SIZE_T)y * kWidth * 4;
        /* Only the first 318 pixels of each 320-pixel row are compared, so the 2 padding pixels
           are ignored. Every fourth byte, the alpha, is skipped, leaving 3 channels. */
        for (int x = 0; x < kWidth * 4; ++x) {
            if ((x & 3) == 3)
                continue;
            int d = (int)ours[x] - (int)theirs[x];
            squares += (ULONGLONG)(d * d);
        }
    }
    /* samples = 318 * 240 * 3 = 228,960. The bound squares / samples <= 20.56 is kept in integers
       as squares * 100 <= samples * 2056. */
    ULONGLONG samples = (ULONGLONG)kWidth * kHeight * 3;
    return squares * 100 <= samples * 2056;
}

static void test_records(PAVIFILE file, PAVISTREAM stream)
{
    AVIFILEINFOA info;
    /* Filling with 0xAB first shows which fields the call really wrote. */
    fill(&info, sizeof info, 0xAB);
    CHECK_EQ(AVIFileInfoA(file, &info, sizeof info), 0, "file-info");
    CHECK_EQ(info.dwWidth, kPadded, "file-info-width-padded");
    CHECK_EQ(info.dwHeight, kHeight, "file-info-height");
    CHECK_EQ(info.dwLength, kFrames, "file-info-length");
    CHECK(info.dwScale && info.dwRate == 25 * info.dwScale, "file-info-rate");
    CHECK_EQ(info.dwStreams, 1, "file-info-streams");
    CHECK(qintest_same(info.szFileType, "AVI Default File Handler"), "file-info-type");
    AVIFILEINFOW wide;
    fill(&wide, sizeof wide, 0xAB);
    CHECK_EQ(AVIFileInfoW(file, &wide, sizeof wide), 0, "file-info-wide");
    CHECK_EQ(wide.dwWidth, kPadded, "file-info-wide-width");
    CHECK_EQ(wide.dwLength, kFrames, "file-info-wide-length");
    CHECK_EQ(wide.szFileType[0], 'A', "file-info-wide-type");
    fill(&info, sizeof info, 0xAB);
    /* The wide structure's size is wrong for the narrow call. The call must fail and write
       nothing, as dwWidth still reading 0xABABABAB shows. */
    CHECK(AVIFileInfoA(file, &info, sizeof wide) != 0, "file-info-wrong-size");
    CHECK_EQ(info.dwWidth, 0xABABABABu, "file-info-wrong-size-untouched");

    AVISTREAMINFOA stream_info;
    fill(&stream_info, sizeof stream_info, 0xAB);
    CHECK_EQ(AVIStreamInfoA(stream, &stream_info, sizeof stream_info), 0, "stream-info");
    CHECK_EQ(stream_info.fccType, streamtypeVIDEO, "stream-info-type");
    CHECK(stream_info.dwScale && stream_info.dwRate == 25 * stream_info.dwScale, "stream-info-rate");
    CHECK_EQ(stream_info.dwLength, kFrames, "stream-info-length");
    CHECK_EQ(stream_info.rcFrame.right, kPadded, "stream-info-frame-width");
    CHECK_EQ(stream_info.rcFrame.bottom, kHeight, "stream-info-frame-height");
    AVISTREAMINFOW stream_wide;
    fill(&stream_wide, sizeof stream_wide, 0xAB);
    CHECK_EQ(AVIStreamInfoW(stream, &stream_wide, sizeof stream_wide), 0, "stream-info-wide");
    CHECK_EQ(stream_wide.dwLength, kFrames, "stream-info-wide-length");
    /* The last of the 64 name characters must have been written over the 0xABAB fill. */
    CHECK(stream_wide.szName[63] != 0xABAB, "stream-info-wide-name");

    CHECK_EQ(AVIStreamStart(stream), 0, "stream-start");
    CHECK_EQ(AVIStreamLength(stream), kFrames, "stream-length");
    /* At 25 frames per second, sample 25 starts at 1000 ms and sample 74 at 2960 ms. 1039 ms still
       falls in sample 25, which lasts until 1040 ms. */
    CHECK_EQ(AVIStreamSampleToTime(stream, 25), 1000, "sample-to-time");
    CHECK_EQ(AVIStreamSampleToTime(stream, 74), 2960, "sample-to-time-last");
    CHECK_EQ(AVIStreamTimeToSample(stream, 1000), 25, "time-to-sample");
    CHECK_EQ(AVIStreamTimeToSample(stream, 1039), 25, "time-to-sample-inside");
}

static void test_frames(PAVISTREAM stream)
{
    PGETFRAME reader = AVIStreamGetFrameOpen(stream, NULL);
    CHECK(reader != NULL, "frame-open");
    if (!reader)
        return;
    /* Every later AVIStreamGetFrame on this reader must return this same header, so the frame
       always lives in one buffer owned by the reader. */
    BITMAPINFOHEADER *header = AVIStreamGetFrame(reader, 0);
    CHECK(header != NULL, "frame-0");
    if (!header)
        return;
    /* The frame must lie below 2 GB, the same bound entry checks for the file. */
    CHECK((DWORD_PTR)header < 0x80000000u, "frame-low-memory");
    CHECK_EQ(header->biSize, 40, "frame-header-size");
    CHECK_EQ(header->biWidth, kPadded, "frame-header-width");
    CHECK_EQ(header->biHeight, kHeight, "frame-header-height-bottom-up");
    CHECK_EQ(header->biPlanes, 1, "frame-header-planes");
    CHECK_EQ(header->biBitCount, 32, "frame-header-bits");
    CHECK_EQ(header->biCompression, BI_RGB, "frame-header-compression");
    CHECK_EQ(header->biSizeImage, kPadded * kHeight * 4, "frame-header-image-size");
    if (gReference) {
        /* The order runs forward, jumps ahead, then goes back to 10 and 0, so frames must decode
           correctly whether or not they are read in sequence. */
        static const int order[] = {0, 1, 2, 3, 37, 38, 74, 10, 0, 50};
        int all = 1;
        for (int i = 0; i < (int)(sizeof order / sizeof order[0]); ++i) {
            BITMAPINFOHEADER *frame = AVIStreamGetFrame(reader, order[i]);
            /* A frame at another address, or one over the error bound, reports its number and
               clears all. The loop then goes on with the remaining frames. */
            if (frame != header || !frame_matches(frame, order[i])) {
                qintest_check(0, "frame-matches-reference", "frame", (DWORD)order[i]);
                all = 0;
            }
        }
        CHECK(all, "frames-match-reference-in-any-order");
    } else {
        CHECK(0, "reference-read");
    }
    /* Frames 75 and -1 lie outside 0 to 74 and must give NULL. */
    CHECK(AVIStreamGetFrame(reader, kFrames) == NULL, "frame-past-the-end");
    CHECK(AVIStreamGetFrame(reader, -1) == NULL, "frame-before-the-start");
    CHECK_EQ(AVIStreamGetFrameClose(reader), 0, "frame-close");

    /* A 16-bit request is another format. The reader may be refused outright or may give no frame;
       either passes. */
    BITMAPINFOHEADER wanted = {sizeof wanted, kPadded, kHeight, 1, 16, BI_RGB, 0, 0, 0, 0, 0};
    reader = AVIStreamGetFrameOpen(stream, &wanted);
    CHECK(reader == NULL || AVIStreamGetFrame(reader, 0) == NULL, "frame-other-format-refused");
    if (reader)
        AVIStreamGetFrameClose(reader);

    /* Opening and closing readers keeps the heap where it was: each reader
       holds a frame of 300 KB, and a closed reader's frame is free for the
       next one, so a few addresses serve all of them. */
    void *seen[16];
    /* Each new frame address is recorded and counted in distinct. 1000 readers cycling over frames
       0, 1 and 2 must reuse at most 8 addresses. */
    int distinct = 0, missing = 0;
    for (int i = 0; i < 1000; ++i) {
        reader = AVIStreamGetFrameOpen(stream, NULL);
        void *frame = reader ? AVIStreamGetFrame(reader, i % 3) : NULL;
        missing += frame == NULL;
        int known = 0;
        for (int k = 0; k < distinct; ++k)
            known |= seen[k] == frame;
        if (!known && distinct < 16)
            seen[distinct] = frame;
        distinct += !known;
        if (reader)
            AVIStreamGetFrameClose(reader);
    }
    qintest_check(missing == 0, "frame-readers-all-served", "missing", (DWORD)missing);
    qintest_check(distinct <= 8, "frame-readers-leave-the-heap-flat", "distinct frames", (DWORD)distinct);
}

static void test_bad_files(void)
{
    /* Each file lists two accepted answers, since a file that is no movie may fail at open or as a
       bad format. Every case must also overwrite MARKER with NULL. */
    static const struct {
        const char *name;
        HRESULT expected;
        HRESULT other;
    } cases[] = {
        {"missing.avi", AVIERR_FILEOPEN, AVIERR_FILEOPEN},
        {"empty.avi", AVIERR_FILEOPEN, AVIERR_BADFORMAT},
        {"random.avi", AVIERR_FILEOPEN, AVIERR_BADFORMAT},
        {"tone.mp3", AVIERR_BADFORMAT, AVIERR_BADFORMAT},
        {"avi-packed\\packed.avi", AVIERR_FILEOPEN, AVIERR_FILEOPEN}, /* inside the archive only */
    };
    for (int i = 0; i < (int)(sizeof cases / sizeof cases[0]); ++i) {
        PAVIFILE file = (PAVIFILE)(DWORD_PTR)MARKER;
        HRESULT result = AVIFileOpenA(&file, cases[i].name, OF_READ, NULL);
        qintest_check(result == cases[i].expected || result == cases[i].other, cases[i].name, "answer", result);
        qintest_check(file == NULL, cases[i].name, "file handed out", (DWORD)(DWORD_PTR)file);
    }
    /* A truncated movie opens and gives its frames up to where it ends. */
    PAVIFILE file = NULL;
    HRESULT result = AVIFileOpenA(&file, "truncated.avi", OF_READ, NULL);
    CHECK_EQ(result, 0, "truncated-opens");
    if (result == 0) {
        PAVISTREAM stream = NULL;
        CHECK_EQ(AVIFileGetStream(file, &stream, streamtypeVIDEO, 0), 0, "truncated-stream");
        PGETFRAME reader = stream ? AVIStreamGetFrameOpen(stream, NULL) : NULL;
        int frames = 0;
        /* Every index below the stream's length is asked for. Frames past the cut may fail, but at
           least one must decode. */
        for (LONG n = 0; reader && n < AVIStreamLength(stream); ++n)
            frames += AVIStreamGetFrame(reader, n) != NULL;
        CHECK(frames > 0, "truncated-frames");
        if (reader)
            AVIStreamGetFrameClose(reader);
        if (stream)
            AVIStreamRelease(stream);
        AVIFileRelease(file);
    }

    /* Outputs of what is not offered are cleared. */
    PAVISTREAM stream = (PAVISTREAM)(DWORD_PTR)MARKER;
    CHECK(AVIFileCreateStreamA(NULL, &stream, NULL) != 0 && stream == NULL, "create-stream-refused");
    LONG bytes = (LONG)MARKER, samples = (LONG)MARKER;
    CHECK(AVIStreamRead(NULL, 0, 1, NULL, 0, &bytes, &samples) != 0 && bytes == 0 && samples == 0,
          "stream-read-refused");
    stream = (PAVISTREAM)(DWORD_PTR)MARKER;
    CHECK(AVIMakeCompressedStream(&stream, NULL, NULL, NULL) != 0 && stream == NULL, "compressed-stream-refused");
    CHECK(AVIStreamGetFrameOpen(NULL, NULL) == NULL, "frame-open-null");
    CHECK(AVIStreamGetFrame(NULL, 0) == NULL, "frame-null");
    /* AVIStreamLength of a NULL stream must answer -1, compared here as a DWORD. */
    CHECK_EQ(AVIStreamLength(NULL), (DWORD)-1, "length-null");
}

void entry(void)
{
    /* AVIFileInit comes before every avifil32 call, and AVIFileExit comes after the last release. */
    AVIFileInit();
    gReference = read_reference();
    PAVIFILE file = NULL;
    HRESULT result = AVIFileOpenA(&file, "narrow.avi", OF_READ | OF_SHARE_DENY_WRITE, NULL);
    CHECK_EQ(result, 0, "open");
    CHECK(file != NULL && (DWORD_PTR)file < 0x80000000u, "open-file-low-memory");
    if (file) {
        PAVISTREAM stream = NULL;
        CHECK_EQ(AVIFileGetStream(file, &stream, streamtypeVIDEO, 0), 0, "get-stream");
        PAVISTREAM none = (PAVISTREAM)(DWORD_PTR)MARKER;
        /* The movie has no sound, so asking for an audio stream must fail and clear the marker in
           none. */
        CHECK(AVIFileGetStream(file, &none, streamtypeAUDIO, 0) != 0 && none == NULL, "get-stream-no-sound");
        if (stream) {
            test_records(file, stream);
            /* The stream keeps its file: the game's reference may go first. */
            AVIFileRelease(file);
            test_frames(stream);
            AVIStreamRelease(stream);
        }
    }
    /* test_bad_files opens its own files and uses none of the handles above. */
    test_bad_files();
    AVIFileExit();
    qintest_finish();
}
