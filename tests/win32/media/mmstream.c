/* Multimedia streams as a game meets them: video samples on the game's own
   32-, 24- and 16-bit surfaces, on a smaller one and on the stream's own
   surface each match ffmpeg's decode (movie.bgra, small.bgra) at the
   sample's times; a 1,280 x 720 movie stays inside a 160 x 120 surface and
   a sample's rectangle; two samples share one movie; any release order
   holds; an 8-bit surface is refused; the end event, seeking and the clock;
   the end of a movie whose headers claim an hour for half a second of
   frames; the sound pulled into IAudioData buffers in their own format; calls out
   of order and null outputs in one table; every pointer below 2 GB. The fixtures are loose files beside the packs. */
#define COBJMACROS
#include "qintest.h"
#include "qincalls.h"

#include <initguid.h>
#include <ddraw.h>
#include <mmstream.h>
#include <amstream.h>
#include <ddstream.h>
#include <austream.h>

/* A non-null sentinel preset into output pointers, so a check can tell a call that wrote null from
   one that left its output alone. */
#define MARKER ((void *)0xBAADF00D)
/* The answer test_bad_calls expects from CreateSample on the 8-bit paletted surface, compared as a
   raw HRESULT. */
#define DDERR_INVALIDPIXELFORMAT_ ((HRESULT)0x88760091)
/* The answer test_bad_calls expects from AddMediaStream given a purpose id no stream has. */
#define MS_E_PURPOSEID_ ((HRESULT)0x80040402)

/* Times are STREAM_TIME units of 100 ns, so kFrameUnits is 40 ms a frame, 25 frames a second, and
   kFrames frames make 3 s of movie. One full reference frame is 320 × 240 × 4 = 307,200 bytes. */
enum { kWidth = 320, kHeight = 240, kSmallWidth = 160, kSmallHeight = 120, kFrames = 75, kFrameUnits = 400000 };

static const WCHAR kMovie[] = L"movie.mov";
/* Frame n begins at n × 307,200 bytes. The channels of each pixel are compared in B, G, R order,
   and alpha is never compared. */
static BYTE *gMovie; /* frame n at n * kWidth * kHeight * 4, BGRA top down */
static BYTE *gSmall; /* the same at 160 x 120 */
/* The one DirectDraw object that every surface is made on and every video stream is added with;
   entry creates and releases it. */
static IDirectDraw *gDD;
/* Counts the pointers low saw at or above 2 GB. entry checks it is zero after every test has run,
   so one high pointer fails the run without stopping it. */
static int gHigh;

static void low(const void *pointer)
{
    /* The pointer is cut to 32 bits, so this reads the address as a 32-bit process sees it; a null
       pointer counts as low. */
    if ((DWORD)pointer >= 0x80000000u)
        ++gHigh;
}

static BYTE *read_reference(const char *name, DWORD size)
{
    /* A missing file gives NULL, which entry records as a missing reference. */
    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return NULL;
    DWORD got = 0;
    BYTE *bytes = HeapAlloc(GetProcessHeap(), 0, size);
    /* The buffer is kept only if the read returned exactly `size` bytes and the file is exactly
       that long. A file longer or shorter than the frame count implies, e.g. other than 23,040,000
       bytes for movie.bgra, gives NULL. */
    if (bytes && (!ReadFile(file, bytes, size, &got, NULL) || got != size || GetFileSize(file, NULL) != size)) {
        HeapFree(GetProcessHeap(), 0, bytes);
        bytes = NULL;
    }
    CloseHandle(file);
    return bytes;
}

/* Makes a system-memory offscreen surface. 16 bits gets 5:6:5 masks, 24 and 32 bits get 8:8:8
   masks, and 8 bits is palette-indexed with no masks. A failure is recorded as a failed check and
   NULL is returned, so the caller must skip its test. */
static IDirectDrawSurface *surface_of(DWORD width, DWORD height, DWORD bits)
{
    DDSURFACEDESC desc;
    memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = width;
    desc.dwHeight = height;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    desc.ddpfPixelFormat.dwSize = sizeof desc.ddpfPixelFormat;
    /* Only 8 bits gets the palette flag, the format that test_bad_calls expects CreateSample to
       refuse. */
    desc.ddpfPixelFormat.dwFlags = DDPF_RGB | (bits == 8 ? DDPF_PALETTEINDEXED8 : 0);
    desc.ddpfPixelFormat.dwRGBBitCount = bits;
    if (bits == 16) {
        /* Red is in the top five bits, green in the middle six and blue in the low five;
           surface_matches unpacks pixels with this same layout. */
        desc.ddpfPixelFormat.dwRBitMask = 0xF800;
        desc.ddpfPixelFormat.dwGBitMask = 0x07E0;
        desc.ddpfPixelFormat.dwBBitMask = 0x001F;
    } else if (bits > 16) {
        desc.ddpfPixelFormat.dwRBitMask = 0xFF0000;
        desc.ddpfPixelFormat.dwGBitMask = 0x00FF00;
        desc.ddpfPixelFormat.dwBBitMask = 0x0000FF;
    }
    IDirectDrawSurface *surface = NULL;
    HRESULT result = IDirectDraw_CreateSurface(gDD, &desc, &surface, NULL);
    qintest_check(result == DD_OK && surface, "surface-made", "CreateSurface", (DWORD)result);
    low(surface);
    return result == DD_OK ? surface : NULL;
}

/* Every byte of the surface set to `value`. */
static void paint(IDirectDrawSurface *surface, BYTE value)
{
    DDSURFACEDESC desc;
    memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    if (IDirectDrawSurface_Lock(surface, NULL, &desc, DDLOCK_WAIT, NULL) != DD_OK)
        return;
    /* Pitch times height covers the padding at the end of each row too, so count_changed later
       sees a byte written anywhere in the locked memory. If Lock fails, the surface is left as it
       was and nothing is reported. */
    memset(desc.lpSurface, value, (SIZE_T)desc.lPitch * desc.dwHeight);
    IDirectDrawSurface_Unlock(surface, NULL);
}

/* Pixels of the rectangle that differ from `value` in any byte, and
   outside it. */
static void count_changed(IDirectDrawSurface *surface, const RECT *rect, BYTE value, DWORD *inside, DWORD *outside)
{
    DDSURFACEDESC desc;
    memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    *inside = *outside = 0;
    if (IDirectDrawSurface_Lock(surface, NULL, &desc, DDLOCK_WAIT, NULL) != DD_OK)
        return;
    /* Each differing byte adds one, not each pixel, so a 32-bit pixel whose four bytes all changed
       counts four times; the thresholds in test_bounds are in these units. */
    DWORD bytes = desc.ddpfPixelFormat.dwRGBBitCount / 8;
    for (DWORD y = 0; y < desc.dwHeight; ++y) {
        const BYTE *row = (const BYTE *)desc.lpSurface + (SIZE_T)y * desc.lPitch;
        /* The walk covers the whole pitch, padding included, so a byte written past the visible
           width is still found. */
        for (DWORD x = 0; x < (DWORD)desc.lPitch; ++x) {
            if (row[x] == value)
                continue;
            /* At 32 bits, for example, byte 203 of a row lies in pixel column 50. */
            DWORD px = x / bytes;
            int in = rect && (LONG)px >= rect->left && (LONG)px < rect->right && (LONG)y >= rect->top &&
                     (LONG)y < rect->bottom;
            /* With a rectangle, bytes of pixels inside it count as inside and all other bytes as
               outside. With no rectangle, bytes within the surface's width count as inside and
               padding bytes as outside. For rect {40,30,120,90}, byte 200 of row 50 (pixel 50) is
               inside, and byte 200 of row 20 is outside. */
            ++*(in || (!rect && px < desc.dwWidth) ? inside : outside);
        }
    }
    IDirectDrawSurface_Unlock(surface, NULL);
}

/* PSNR of at least 35 dB over the colour channels: the mean squared error
   at most 255^2 / 10^3.5 = 20.56. The surface's pixels are widened to 8
   bits per channel first. */
static int surface_matches(IDirectDrawSurface *surface, const BYTE *reference, int width, int height)
{
    DDSURFACEDESC desc;
    memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    if (IDirectDrawSurface_Lock(surface, NULL, &desc, DDLOCK_WAIT, NULL) != DD_OK)
        return 0;
    /* Bits per pixel decides how a pixel is read: 16 bits as a 5:6:5 word, anything else as bytes
       in B, G, R order at bits/8 bytes a pixel, so 24 and 32 bits share one path. */
    DWORD bits = desc.ddpfPixelFormat.dwRGBBitCount;
    ULONGLONG squares = 0;
    /* Only the reference's width × height pixels are compared, from the surface's top-left corner,
       so a larger surface is judged on that corner alone. */
    for (int y = 0; y < height; ++y) {
        const BYTE *row = (const BYTE *)desc.lpSurface + (SIZE_T)y * desc.lPitch;
        const BYTE *theirs = reference + (SIZE_T)y * width * 4;
        for (int x = 0; x < width; ++x) {
            int ours[3];
            if (bits == 16) {
                WORD p = ((const WORD *)row)[x];
                int r = p >> 11, g = (p >> 5) & 63, b = p & 31;
                /* Widening repeats the top bits in the gap: blue 31 becomes 248 | 7 = 255 and 0
                   stays 0, so full and empty channels match the 8-bit reference exactly. */
                ours[0] = (b << 3) | (b >> 2);
                /* Green has six bits, so 63 becomes 252 | 3 = 255. */
                ours[1] = (g << 2) | (g >> 4);
                ours[2] = (r << 3) | (r >> 2);
            } else {
                const BYTE *p = row + x * (bits / 8);
                ours[0] = p[0], ours[1] = p[1], ours[2] = p[2];
            }
            for (int c = 0; c < 3; ++c) {
                int d = ours[c] - theirs[x * 4 + c];
                /* d × d is at most 255² = 65,025, which fits an int; only the running sum needs 64
                   bits. */
                squares += (ULONGLONG)(d * d);
            }
        }
    }
    IDirectDrawSurface_Unlock(surface, NULL);
    /* A mean of at most 20.56 in whole numbers: squares / (w·h·3) ≤ 20.56 becomes squares·100 ≤
       w·h·3·2056. For 320 × 240 the right side is 473,702,400, which allows a sum of squares up to
       4,737,024. */
    return squares * 100 <= (ULONGLONG)width * height * 3 * 2056;
}

static int frame_at(STREAM_TIME start)
{
    /* Rounds to the nearest frame: start 400,000 gives 1, 599,999 gives 1 and 600,000 gives 2. A
       time left at its -1 preset gives (−1 + 200,000) / 400,000 = 0, i.e. frame 0. */
    return (int)((start + kFrameUnits / 2) / kFrameUnits);
}

/* A multimedia stream over its own graph with a video stream on the
   DirectDraw object and an audio stream added with `audioFlags`, the movie
   opened with `flags`. */
static IAMMultiMediaStream *open_stream_with(const WCHAR *name, DWORD flags, DWORD audioFlags,
                                            IDirectDrawMediaStream **video)
{
    /* The steps run in the order the object needs: Initialize for reading, video on gDD, audio,
       then OpenFile over both. A failing step is only recorded and the later steps still run, so
       the caller must test the stream and *video for null. The caller owns one reference on each. */
    IAMMultiMediaStream *stream = NULL;
    HRESULT result = CoCreateInstance(&CLSID_AMMultiMediaStream, NULL, CLSCTX_INPROC_SERVER,
                                      &IID_IAMMultiMediaStream, (void **)&stream);
    qintest_check(result == S_OK && stream, "stream-created", "CoCreateInstance", (DWORD)result);
    if (!stream)
        return NULL;
    low(stream);
    IMediaStream *media = NULL;
    CHECK_EQ(IAMMultiMediaStream_Initialize(stream, STREAMTYPE_READ, 0, NULL), S_OK, "initialize");
    CHECK_EQ(IAMMultiMediaStream_AddMediaStream(stream, (IUnknown *)gDD, &MSPID_PrimaryVideo, 0, NULL), S_OK,
             "add-video");
    CHECK_EQ(IAMMultiMediaStream_AddMediaStream(stream, NULL, &MSPID_PrimaryAudio, audioFlags, NULL), S_OK,
             "add-audio");
    /* Tests that take frames one by one at their own pace pass AMMSF_NOCLOCK; tests of the clock
       pass 0. */
    CHECK_EQ(IAMMultiMediaStream_OpenFile(stream, name, flags), S_OK, "open-file");
    CHECK_EQ(IAMMultiMediaStream_GetMediaStream(stream, &MSPID_PrimaryVideo, &media), S_OK, "get-video");
    *video = NULL;
    /* *video stays NULL when no video stream came back. The IMediaStream reference is dropped once
       the IDirectDrawMediaStream one is held. */
    if (media) {
        low(media);
        CHECK_EQ(IMediaStream_QueryInterface(media, &IID_IDirectDrawMediaStream, (void **)video), S_OK,
                 "video-interface");
        low(*video);
        IMediaStream_Release(media);
    }
    return stream;
}

static IAMMultiMediaStream *open_stream(const WCHAR *name, DWORD flags, IDirectDrawMediaStream **video)
{
    /* Audio is added with no flags, so no sound renderer joins the graph; only test_end_and_seek
       asks for one, through open_stream_with. */
    return open_stream_with(name, flags, 0, video);
}

/* Updates until the end: every frame once, each matching the reference at
   the sample's times. */
static void play_through(IDirectDrawStreamSample *sample, IDirectDrawSurface *surface, const BYTE *reference,
                         int width, int height, const char *name)
{
    /* inOrder starts true and loses it for good at the first sample that is not the next frame,
       lasts other than one frame, or reports a current time other than its start. */
    int frames = 0, matched = 0, inOrder = 1, previous = -1;
    HRESULT result;
    /* Update runs before the count is tested. A stream that never ends gets one Update past the
       76th frame and leaves with S_OK, which fails the end check. With 75 frames, the 76th Update
       answers MS_S_ENDOFSTREAM and frames stays 75. */
    while ((result = IDirectDrawStreamSample_Update(sample, 0, NULL, NULL, 0)) == S_OK && frames <= kFrames) {
        STREAM_TIME start = -1, end = -1, now = -1;
        IDirectDrawStreamSample_GetSampleTimes(sample, &start, &end, &now);
        int frame = frame_at(start);
        inOrder &= frame == previous + 1 && end - start == kFrameUnits && now == start;
        previous = frame;
        /* A frame outside 0 to 74 still counts in frames but can never match. */
        if (frame >= 0 && frame < kFrames)
            matched += surface_matches(surface, reference + (SIZE_T)frame * width * height * 4, width, height);
        ++frames;
    }
    qintest_check(result == MS_S_ENDOFSTREAM, name, "the end answers MS_S_ENDOFSTREAM", (DWORD)result);
    /* frames == kFrames together with inOrder means frames 0 through 74, each once. */
    qintest_check(frames == kFrames && inOrder, name, "every frame once, in order", (DWORD)frames);
    qintest_check(matched == kFrames, name, "frames matching the reference", (DWORD)matched);
}

static void test_surfaces(void)
{
    static const struct {
        const char *name;
        DWORD bits, width, height;
    } kCases[] = {
        {"frames-32", 32, kWidth, kHeight},
        {"frames-24", 24, kWidth, kHeight},
        {"frames-16", 16, kWidth, kHeight},
        {"frames-small", 32, kSmallWidth, kSmallHeight},
    };
    /* Each case opens its own stream, so each plays from frame 0. The small case is compared
       against small.bgra, the others against movie.bgra. */
    for (int i = 0; i < (int)(sizeof kCases / sizeof kCases[0]); ++i) {
        IDirectDrawMediaStream *video = NULL;
        IAMMultiMediaStream *stream = open_stream(kMovie, AMMSF_NOCLOCK, &video);
        IDirectDrawSurface *surface = surface_of(kCases[i].width, kCases[i].height, kCases[i].bits);
        IDirectDrawStreamSample *sample = MARKER;
        /* A case whose stream, video stream or surface failed is skipped; open_stream or
           surface_of has already recorded that failure. */
        if (!stream || !video || !surface)
            continue;
        HRESULT result = IDirectDrawMediaStream_CreateSample(video, surface, NULL, 0, &sample);
        /* A sample still holding MARKER after S_OK would mean the call never wrote its output. */
        qintest_check(result == S_OK && sample != MARKER, kCases[i].name, "CreateSample", (DWORD)result);
        if (result == S_OK) {
            low(sample);
            CHECK_EQ(IAMMultiMediaStream_SetState(stream, STREAMSTATE_RUN), S_OK, "run");
            play_through(sample, surface, kCases[i].width == kWidth ? gMovie : gSmall, kCases[i].width,
                         kCases[i].height, kCases[i].name);
            IDirectDrawStreamSample_Release(sample);
        }
        IDirectDrawSurface_Release(surface);
        IDirectDrawMediaStream_Release(video);
        IAMMultiMediaStream_Release(stream);
    }

    /* The stream's own surface: 32-bit, the movie's size. */
    IDirectDrawMediaStream *video = NULL;
    /* A fresh stream is opened, since the loop's streams were played to their end and released. */
    IAMMultiMediaStream *stream = open_stream(kMovie, AMMSF_NOCLOCK, &video);
    IDirectDrawStreamSample *sample = NULL;
    if (!stream || !video)
        return;
    DDSURFACEDESC format;
    memset(&format, 0, sizeof format);
    format.dwSize = sizeof format;
    /* Only the description is asked for; the three NULLs skip the other outputs. */
    CHECK_EQ(IDirectDrawMediaStream_GetFormat(video, &format, NULL, NULL, NULL), S_OK, "format");
    CHECK(format.dwWidth == kWidth && format.dwHeight == kHeight && format.ddpfPixelFormat.dwRGBBitCount == 32,
          "format-movie-size");
    /* A NULL surface asks the stream to make its own, expected to be the movie's 320 × 240 at 32
       bits. */
    CHECK_EQ(IDirectDrawMediaStream_CreateSample(video, NULL, NULL, 0, &sample), S_OK, "own-surface-sample");
    if (sample) {
        IDirectDrawSurface *surface = NULL;
        /* Preset to -1, so a rectangle that was never written fails the check. */
        RECT rect = {-1, -1, -1, -1};
        low(sample);
        CHECK_EQ(IDirectDrawStreamSample_GetSurface(sample, &surface, &rect), S_OK, "own-surface");
        CHECK(rect.left == 0 && rect.top == 0 && rect.right == kWidth && rect.bottom == kHeight, "own-surface-rect");
        if (surface) {
            DDSURFACEDESC desc;
            memset(&desc, 0, sizeof desc);
            desc.dwSize = sizeof desc;
            low(surface);
            /* The surface is locked only to check the address of its pixel memory as well; the
               description filled by Lock supplies the shape checked next. */
            if (IDirectDrawSurface_Lock(surface, NULL, &desc, DDLOCK_WAIT, NULL) == DD_OK) {
                low(desc.lpSurface);
                IDirectDrawSurface_Unlock(surface, NULL);
            }
            CHECK(desc.dwWidth == kWidth && desc.dwHeight == kHeight && desc.ddpfPixelFormat.dwRGBBitCount == 32,
                  "own-surface-shape");
            play_through(sample, surface, gMovie, kWidth, kHeight, "frames-own-surface");
            IDirectDrawSurface_Release(surface);
        }
        IDirectDrawStreamSample_Release(sample);
    }
    IDirectDrawMediaStream_Release(video);
    IAMMultiMediaStream_Release(stream);
}

/* The 1,280 x 720 movie scaled into a 160 x 120 surface and into a
   sample's rectangle: nothing beyond either changes. */
static void test_bounds(void)
{
    IDirectDrawMediaStream *video = NULL;
    /* big.mov is 1,280 × 720, so every frame is scaled down into the 160 × 120 target. */
    IAMMultiMediaStream *stream = open_stream(L"big.mov", AMMSF_NOCLOCK, &video);
    IDirectDrawSurface *target = surface_of(kSmallWidth, kSmallHeight, 32);
    /* guard has the same size and paint as target but is never handed to the stream; any change in
       it is a write that landed outside target. */
    IDirectDrawSurface *guard = surface_of(kSmallWidth, kSmallHeight, 32);
    IDirectDrawStreamSample *sample = NULL, *framed = NULL;
    RECT inner = {40, 30, 120, 90};
    if (!stream || !video || !target || !guard)
        return;
    paint(target, 0x5A);
    paint(guard, 0x5A);
    CHECK_EQ(IDirectDrawMediaStream_CreateSample(video, target, NULL, 0, &sample), S_OK, "big-sample");
    int updates = 0;
    /* The cap of 100 stops a stream that never ends; the check expects exactly 10 frames before
       Update stops answering S_OK. */
    while (sample && IDirectDrawStreamSample_Update(sample, 0, NULL, NULL, 0) == S_OK && updates < 100)
        ++updates;
    DWORD inside = 0, outside = 0;
    count_changed(target, NULL, 0x5A, &inside, &outside);
    /* inside counts changed bytes within the width, so more than 9,600 means a large share of the
       76,800 bytes of a frame was written. */
    CHECK(updates == 10 && inside > kSmallWidth * kSmallHeight / 2, "big-frames-written");
    count_changed(guard, NULL, 0x5A, &inside, &outside);
    /* For guard, inside and outside together cover every byte, so both must be zero. */
    CHECK(inside == 0 && outside == 0, "big-guard-untouched");

    /* A rectangle of a surface: the frame lands inside it alone. */
    paint(target, 0x5A);
    /* The movie is at its end after the loop, and seeking to 0 gives the framed sample a frame to
       take. */
    CHECK_EQ(IAMMultiMediaStream_Seek(stream, 0), S_OK, "big-seek");
    /* inner is 80 × 60 pixels, centred in the 160 × 120 surface. */
    CHECK_EQ(IDirectDrawMediaStream_CreateSample(video, target, &inner, 0, &framed), S_OK, "rect-sample");
    if (framed)
        CHECK_EQ(IDirectDrawStreamSample_Update(framed, 0, NULL, NULL, 0), S_OK, "rect-update");
    count_changed(target, &inner, 0x5A, &inside, &outside);
    /* More than half of 80 × 60, i.e. more than 2,400 changed bytes, must lie inside the rectangle
       and none outside it, padding included. */
    CHECK(inside > 80 * 60 / 2 && outside == 0, "rect-only-inside");
    /* past runs to 200, beyond the 160 × 120 surface, so it must be refused. got is zeroed to
       catch a rectangle that is never written. */
    RECT past = {100, 100, 200, 200}, got = {0};
    IDirectDrawStreamSample *refused = MARKER;
    CHECK_EQ(IDirectDrawMediaStream_CreateSample(video, target, &past, 0, &refused), E_INVALIDARG, "rect-past-edge");
    CHECK(refused == NULL, "rect-past-edge-null");
    if (framed) {
        CHECK_EQ(IDirectDrawStreamSample_SetRect(framed, &past), E_INVALIDARG, "set-rect-past-edge");
        /* A NULL rectangle means the whole surface. GetSurface with a NULL surface pointer then
           returns only the rectangle. */
        CHECK_EQ(IDirectDrawStreamSample_SetRect(framed, NULL), S_OK, "set-rect-whole");
        IDirectDrawStreamSample_GetSurface(framed, NULL, &got);
        CHECK(got.right == kSmallWidth && got.bottom == kSmallHeight, "set-rect-whole-surface");
        IDirectDrawStreamSample_Release(framed);
    }
    if (sample)
        IDirectDrawStreamSample_Release(sample);
    IDirectDrawSurface_Release(guard);
    IDirectDrawSurface_Release(target);
    IDirectDrawMediaStream_Release(video);
    IAMMultiMediaStream_Release(stream);
}

/* Two samples on one movie take turns, each getting its own frames in its
   own surface; released in creation order, and a sample outliving its
   multimedia stream answers without it. */
static void test_two_samples(void)
{
    IDirectDrawMediaStream *video = NULL;
    IAMMultiMediaStream *stream = open_stream(kMovie, AMMSF_NOCLOCK, &video);
    IDirectDrawSurface *surfaces[2] = {surface_of(kWidth, kHeight, 32), surface_of(kWidth, kHeight, 32)};
    IDirectDrawStreamSample *samples[2] = {NULL, NULL};
    if (!stream || !video || !surfaces[0] || !surfaces[1])
        return;
    for (int i = 0; i < 2; ++i)
        CHECK_EQ(IDirectDrawMediaStream_CreateSample(video, surfaces[i], NULL, 0, &samples[i]), S_OK, "two-create");
    if (!samples[0] || !samples[1])
        return;
    int good = 0;
    /* Even turns update sample 0 and odd turns sample 1. The movie moves one frame for each
       Update, whichever sample asks, so turn t must put frame t into surfaces[t & 1]. */
    for (int turn = 0; turn < 10; ++turn) {
        int i = turn & 1;
        STREAM_TIME start = -1, end, now;
        CHECK_EQ(IDirectDrawStreamSample_Update(samples[i], 0, NULL, NULL, 0), S_OK, "two-update");
        IDirectDrawStreamSample_GetSampleTimes(samples[i], &start, &end, &now);
        /* A turn counts only when both the sample's time and its picture are right. */
        good += frame_at(start) == turn &&
                surface_matches(surfaces[i], gMovie + (SIZE_T)turn * kWidth * kHeight * 4, kWidth, kHeight);
    }
    CHECK_EQ(good, 10, "two-samples-own-frames");
    /* The first surface still holds frame 8, the second frame 9. */
    CHECK(surface_matches(surfaces[0], gMovie + (SIZE_T)8 * kWidth * kHeight * 4, kWidth, kHeight), "two-kept-0");
    CHECK(surface_matches(surfaces[1], gMovie + (SIZE_T)9 * kWidth * kHeight * 4, kWidth, kHeight), "two-kept-1");

    /* Releasing the first sample must leave the second working on the same stream. */
    IDirectDrawStreamSample_Release(samples[0]);
    CHECK_EQ(IDirectDrawStreamSample_Update(samples[1], 0, NULL, NULL, 0), S_OK, "first-released-second-updates");
    /* The test drops its own references to the video and multimedia streams while it still holds
       samples[1]. */
    IDirectDrawMediaStream_Release(video);
    IAMMultiMediaStream_Release(stream);
    /* Once its multimedia stream is gone, the sample still answers, but Update fails with
       E_UNEXPECTED. */
    CHECK_EQ(IDirectDrawStreamSample_Update(samples[1], 0, NULL, NULL, 0), E_UNEXPECTED, "orphan-update");
    IMediaStream *owner = MARKER;
    /* owner is preset to MARKER, so an unwritten output is never released. */
    CHECK_EQ(IDirectDrawStreamSample_GetMediaStream(samples[1], &owner), S_OK, "orphan-stream");
    if (owner && owner != MARKER) {
        IMultiMediaStream *gone = MARKER;
        CHECK_EQ(IMediaStream_GetMultiMediaStream(owner, &gone), S_OK, "orphan-owner");
        /* The media stream must report no multimedia stream once that stream has gone. */
        CHECK(gone == NULL, "orphan-owner-null");
        IMediaStream_Release(owner);
    }
    IDirectDrawStreamSample_Release(samples[1]);
    IDirectDrawSurface_Release(surfaces[0]);
    IDirectDrawSurface_Release(surfaces[1]);
}

/* The end event is set at the end, seeking moves the movie and clears it,
   and on the movie's clock each Update brings a later frame. */
static void test_end_and_seek(void)
{
    IDirectDrawMediaStream *video = NULL;
    IAMMultiMediaStream *stream = open_stream(kMovie, AMMSF_NOCLOCK, &video);
    IDirectDrawSurface *surface = surface_of(kWidth, kHeight, 32);
    IDirectDrawStreamSample *sample = NULL;
    HANDLE end = NULL;
    if (!stream || !video || !surface)
        return;
    CHECK_EQ(IAMMultiMediaStream_GetEndOfStreamEventHandle(stream, &end), S_OK, "end-event");
    CHECK_EQ(IDirectDrawMediaStream_CreateSample(video, surface, NULL, 0, &sample), S_OK, "end-sample");
    if (!end || !sample)
        return;
    STREAM_TIME duration = 0, start = -1, stop, now;
    CHECK_EQ(IAMMultiMediaStream_GetDuration(stream, &duration), S_OK, "duration");
    /* 29,000,000 to 31,000,000 units is 2.9 s to 3.1 s, around the 3 s of 75 frames. */
    CHECK(duration >= 29000000 && duration <= 31000000, "duration-3s");
    /* The end event is only polled, with a timeout of 0, at each stage: clear at the start, set at
       the end, clear again after the seek. */
    CHECK_EQ(WaitForSingleObject(end, 0), WAIT_TIMEOUT, "end-event-clear-at-start");
    int updates = 0;
    /* Asynchronous Updates are called until one answers other than MS_S_PENDING. 75 pending
       answers are expected, and the bound of kFrames ends a loop that answers pending forever. */
    while (IDirectDrawStreamSample_Update(sample, SSUPDATE_ASYNC, NULL, NULL, 0) == MS_S_PENDING && updates <= kFrames)
        ++updates;
    CHECK_EQ(updates, kFrames, "async-updates-pending");
    /* Waits without limit for the outstanding update, which must report the end; the end event
       must then already be set. */
    CHECK_EQ(IDirectDrawStreamSample_CompletionStatus(sample, COMPSTAT_WAIT, INFINITE), MS_S_ENDOFSTREAM,
             "completion-end");
    CHECK_EQ(WaitForSingleObject(end, 0), WAIT_OBJECT_0, "end-event-set");

    /* 15,000,000 units is 1.5 s, or 37.5 frames, halfway between frames 37 and 38, so either is
       accepted below. */
    CHECK_EQ(IAMMultiMediaStream_Seek(stream, 15000000), S_OK, "seek");
    CHECK_EQ(WaitForSingleObject(end, 0), WAIT_TIMEOUT, "seek-clears-end");
    CHECK_EQ(IDirectDrawStreamSample_Update(sample, 0, NULL, NULL, 0), S_OK, "seek-update");
    /* Flags of 0 ask for the status without waiting, and a finished synchronous Update gives S_OK. */
    CHECK_EQ(IDirectDrawStreamSample_CompletionStatus(sample, 0, 0), S_OK, "completion-ok");
    IDirectDrawStreamSample_GetSampleTimes(sample, &start, &stop, &now);
    CHECK(frame_at(start) == 37 || frame_at(start) == 38, "seek-frame");
    CHECK(surface_matches(surface, gMovie + (SIZE_T)frame_at(start) * kWidth * kHeight * 4, kWidth, kHeight),
          "seek-frame-matches");
    IDirectDrawStreamSample_Release(sample);
    IDirectDrawMediaStream_Release(video);
    IAMMultiMediaStream_Release(stream);

    /* Taken one by one, frames wait for the game however long it takes,
       with a sound renderer in the graph too. */
    stream = open_stream_with(kMovie, AMMSF_NOCLOCK | AMMSF_RUN, AMMSF_ADDDEFAULTRENDERER, &video);
    sample = NULL;
    if (stream && video)
        IDirectDrawMediaStream_CreateSample(video, surface, NULL, 0, &sample);
    if (sample) {
        int waited = 1;
        STREAM_STATE state = STREAMSTATE_STOP;
        /* AMMSF_RUN passed to OpenFile must leave the stream running without a SetState call. */
        IAMMultiMediaStream_GetState(stream, &state);
        CHECK_EQ(state, STREAMSTATE_RUN, "open-file-runs");
        /* Three frames are taken 150 ms apart. 450 ms is more than 11 frames of movie time, so a
           stream keeping to a clock would skip ahead, while this one must give frames 0, 1 and 2
           in turn. */
        for (int i = 0; i < 3; ++i) {
            IDirectDrawStreamSample_Update(sample, 0, NULL, NULL, 0);
            IDirectDrawStreamSample_GetSampleTimes(sample, &start, &stop, &now);
            waited &= frame_at(start) == i;
            Sleep(150);
        }
        CHECK(waited, "no-clock-frames-wait");
        IDirectDrawStreamSample_Release(sample);
    }
    if (video)
        IDirectDrawMediaStream_Release(video);
    if (stream)
        IAMMultiMediaStream_Release(stream);
    /* The surface from the first part served both earlier streams; a new one is made for the
       clocked part. */
    IDirectDrawSurface_Release(surface);

    /* On the clock: frames come later and later, each the picture of its
       time, and the end event is set when the movie has played. */
    stream = open_stream(kMovie, 0, &video);
    surface = surface_of(kWidth, kHeight, 32);
    sample = NULL;
    if (!stream || !video || !surface)
        return;
    /* This stream was opened with flags 0, so it keeps to its clock. */
    CHECK_EQ(IAMMultiMediaStream_GetEndOfStreamEventHandle(stream, &end), S_OK, "clock-end-event");
    CHECK_EQ(IDirectDrawMediaStream_CreateSample(video, surface, NULL, 0, &sample), S_OK, "clock-sample");
    CHECK_EQ(IAMMultiMediaStream_SetState(stream, STREAMSTATE_RUN), S_OK, "clock-run");
    int later = 0, matched = 0;
    STREAM_TIME previous = -1;
    for (int i = 0; sample && i < 5; ++i) {
        CHECK_EQ(IDirectDrawStreamSample_Update(sample, 0, NULL, NULL, 0), S_OK, "clock-update");
        IDirectDrawStreamSample_GetSampleTimes(sample, &start, &stop, &now);
        /* later counts samples that start after the previous one; previous starts at -1, so a
           first frame at 0 counts. */
        later += start > previous;
        previous = start;
        /* A frame past the end is skipped rather than read beyond the reference. */
        if (frame_at(start) < kFrames)
            matched += surface_matches(surface, gMovie + (SIZE_T)frame_at(start) * kWidth * kHeight * 4, kWidth,
                                       kHeight);
    }
    CHECK(later == 5 && matched == 5, "clock-frames-later");
    /* A wait of 20 s only guards against a hang on a 3 s movie. */
    CHECK_EQ(WaitForSingleObject(end, 20000), WAIT_OBJECT_0, "clock-end-event-set");
    if (sample) {
        HRESULT result;
        int more = 0;
        /* After the end event, Update may still hand over frames that were already decoded. The
           loop takes them until the end answer, bounded at kFrames + 1 rounds. */
        while ((result = IDirectDrawStreamSample_Update(sample, 0, NULL, NULL, 0)) == S_OK && more <= kFrames)
            ++more;
        CHECK_EQ(result, MS_S_ENDOFSTREAM, "clock-update-after-end");
        IDirectDrawStreamSample_Release(sample);
    }
    IDirectDrawMediaStream_Release(video);
    IAMMultiMediaStream_Release(stream);
    IDirectDrawSurface_Release(surface);
}

/* Half a second of frames whose headers claim an hour ends with its frames:
   on the clock the end event comes without an update, and updates then
   reach the end; taken one by one, the five frames are all there are. */
static void test_claimed_length(void)
{
    IDirectDrawMediaStream *video = NULL;
    /* claimed.avi is opened with flags 0, so the first part keeps to the clock. */
    IAMMultiMediaStream *stream = open_stream(L"claimed.avi", 0, &video);
    IDirectDrawSurface *surface = surface_of(64, 48, 32);
    IDirectDrawStreamSample *sample = NULL;
    HANDLE end = NULL;
    if (!stream || !video || !surface)
        return;
    IAMMultiMediaStream_GetEndOfStreamEventHandle(stream, &end);
    CHECK_EQ(IDirectDrawMediaStream_CreateSample(video, surface, NULL, 0, &sample), S_OK, "claimed-sample");
    if (end && sample) {
        STREAM_TIME duration = 0;
        IAMMultiMediaStream_GetDuration(stream, &duration);
        /* 3,600 s is 36,000,000,000 units; the duration reports what the headers claim, not the
           frames. */
        CHECK(duration >= 3600 * 10000000LL, "claimed-duration-as-claimed");
        CHECK_EQ(IAMMultiMediaStream_SetState(stream, STREAMSTATE_RUN), S_OK, "claimed-run");
        /* A hang guard only: the frames end after half a second. */
        CHECK_EQ(WaitForSingleObject(end, 60000), WAIT_OBJECT_0, "claimed-clock-end-event");
        /* The last frame, not yet had, then the end. */
        HRESULT result;
        int more = 0;
        /* Capped at six rounds, since half a second holds five frames. */
        while ((result = IDirectDrawStreamSample_Update(sample, 0, NULL, NULL, 0)) == S_OK && more <= 5)
            ++more;
        CHECK_EQ(result, MS_S_ENDOFSTREAM, "claimed-clock-end");
        IDirectDrawStreamSample_Release(sample);
    }
    IDirectDrawMediaStream_Release(video);
    IAMMultiMediaStream_Release(stream);

    /* The movie is reopened without the clock, reusing the 64 × 48 surface. */
    stream = open_stream(L"claimed.avi", AMMSF_NOCLOCK, &video);
    sample = NULL;
    if (stream && video)
        IDirectDrawMediaStream_CreateSample(video, surface, NULL, 0, &sample);
    if (sample) {
        int frames = 0;
        HRESULT result;
        /* The cap of ten rounds stops a stream that runs on into its claimed hour. */
        while ((result = IDirectDrawStreamSample_Update(sample, 0, NULL, NULL, 0)) == S_OK && frames <= 10)
            ++frames;
        CHECK_EQ(result, MS_S_ENDOFSTREAM, "claimed-stepped-end");
        /* Exactly five S_OK Updates must come before the end. */
        CHECK_EQ(frames, 5, "claimed-stepped-frames");
        IDirectDrawStreamSample_Release(sample);
    }
    if (video)
        IDirectDrawMediaStream_Release(video);
    if (stream)
        IAMMultiMediaStream_Release(stream);
    IDirectDrawSurface_Release(surface);
}

static IAudioMediaStream *audio_of(IAMMultiMediaStream *stream)
{
    /* Returns NULL on any failure; the caller owns the reference returned. */
    IMediaStream *media = NULL;
    IAudioMediaStream *audio = NULL;
    CHECK_EQ(IAMMultiMediaStream_GetMediaStream(stream, &MSPID_PrimaryAudio, &media), S_OK, "get-audio");
    if (media) {
        CHECK_EQ(IMediaStream_QueryInterface(media, &IID_IAudioMediaStream, (void **)&audio), S_OK,
                 "audio-interface");
        low(audio);
        IMediaStream_Release(media);
    }
    return audio;
}

static IAudioData *audio_data(WORD channels, DWORD rate, WORD bits)
{
    IAudioData *data = NULL;
    HRESULT result = CoCreateInstance(&CLSID_AMAudioData, NULL, CLSCTX_INPROC_SERVER, &IID_IAudioData,
                                      (void **)&data);
    qintest_check(result == S_OK && data, "audio-data-created", "CoCreateInstance", (DWORD)result);
    if (!data)
        return NULL;
    low(data);
    /* The fields in order are tag, channels, rate, bytes a second, block size, bits and extra
       size. 22,050 Hz 8-bit mono gives 22,050 bytes a second and 1-byte blocks; 44,100 Hz 16-bit
       stereo gives 176,400 and 4. */
    WAVEFORMATEX format = {WAVE_FORMAT_PCM, channels, rate, rate * channels * bits / 8, channels * bits / 8, bits, 0};
    CHECK_EQ(IAudioData_SetFormat(data, &format), S_OK, "audio-data-format");
    return data;
}

/* kToneBuffer, 2,205 bytes, is a tenth of a second of one-byte frames at 22,050 Hz. kStereoBuffer,
   4,003 bytes, is 1,000 four-byte frames plus 3 bytes. kGuard bytes after a buffer are preset so
   that writes past its end show up. */
enum { kGuard = 16, kToneRate = 22050, kToneBuffer = kToneRate / 10, kStereoBuffer = 4003 };

/* The movie's sound pulled as 22,050 Hz 8-bit mono: 3 s of a 1 kHz tone
   (two zero crossings a millisecond), never past the buffer; a buffer of
   no whole number of blocks filled with the whole blocks alone; order and
   format errors. */
static void test_audio(void)
{
    IDirectDrawMediaStream *video = NULL;
    IAMMultiMediaStream *stream = open_stream(kMovie, AMMSF_NOCLOCK, &video);
    IAudioMediaStream *audio = stream ? audio_of(stream) : NULL;
    IAudioData *data = audio_data(1, kToneRate, 8);
    IAudioStreamSample *sample = NULL;
    if (!audio || !data)
        return;
    WAVEFORMATEX movieFormat;
    memset(&movieFormat, 0, sizeof movieFormat);
    CHECK_EQ(IAudioMediaStream_GetFormat(audio, &movieFormat), S_OK, "audio-format");
    /* The movie's own sound is 44,100 Hz 16-bit mono, so the 22,050 Hz 8-bit buffers below need
       conversion. */
    CHECK(movieFormat.wFormatTag == WAVE_FORMAT_PCM && movieFormat.nSamplesPerSec == 44100 &&
          movieFormat.nChannels == 1 && movieFormat.wBitsPerSample == 16 && movieFormat.nBlockAlign == 2,
          "audio-format-movie");

    /* Sized for the larger stereo buffer plus its guard, 4,019 bytes, and shared by every buffer
       in this test. */
    BYTE *buffer = HeapAlloc(GetProcessHeap(), 0, kStereoBuffer + kGuard);
    /* Room for 4 s at 22,050 bytes a second, 88,200 bytes, more than the 3 s expected; the copy
       below stops at that size. */
    BYTE *all = HeapAlloc(GetProcessHeap(), 0, 4 * kToneRate);
    if (!buffer || !all)
        return;
    /* Fills the 2,205-byte buffer and the 16 guard bytes after it. */
    memset(buffer, 0xA5, kToneBuffer + kGuard);
    CHECK_EQ(IAudioData_SetBuffer(data, kToneBuffer, buffer, 0), S_OK, "audio-buffer");
    CHECK_EQ(IAudioMediaStream_CreateSample(audio, data, 0, &sample), S_OK, "audio-sample");
    if (!sample)
        return;
    low(sample);
    IAudioData *given = NULL;
    CHECK_EQ(IAudioStreamSample_GetAudioData(sample, &given), S_OK, "audio-sample-data");
    CHECK(given == data, "audio-sample-data-same");
    if (given)
        IAudioData_Release(given);
    /* An audio sample must refuse continuous updates. */
    CHECK_EQ(IAudioStreamSample_Update(sample, SSUPDATE_CONTINUOUS, NULL, NULL, 0), E_ABORT, "audio-continuous");

    DWORD total = 0, updates = 0, timed = 0;
    HRESULT result;
    /* The body also runs for the Update that answers the end, copying whatever length GetInfo then
       reports. 100 rounds cap a stream that never ends; 3 s take about 30 rounds. */
    do {
        DWORD actual = 0;
        result = IAudioStreamSample_Update(sample, 0, NULL, NULL, 0);
        IAudioData_GetInfo(data, NULL, NULL, &actual);
        STREAM_TIME start = 0, end = 0, now = 0;
        IAudioStreamSample_GetSampleTimes(sample, &start, &end, &now);
        /* A full buffer is a tenth of a second. */
        timed += actual == kToneBuffer && end - start >= 999000 && end - start <= 1001000;
        /* actual can be less than a full buffer at the end; total stops at 88,200 bytes in any
           case. */
        for (DWORD i = 0; i < actual && total < 4 * kToneRate; ++i)
            all[total++] = buffer[i];
        ++updates;
    } while (result == S_OK && updates < 100);
    CHECK_EQ(result, MS_S_ENDOFSTREAM, "audio-end");
    /* 3 s is 66,150 bytes, and a hundredth of a second either way is 220 bytes. */
    CHECK(total >= 3 * kToneRate - kToneRate / 100 && total <= 3 * kToneRate + kToneRate / 100, "audio-length");
    /* All updates but two must be full, correctly timed buffers; the short last buffer and the
       update that ends need not be. */
    CHECK(timed + 1 >= updates - 1, "audio-sample-times");
    /* 8-bit PCM is unsigned with its middle at 128, so a byte of 128 or more is the upper half of
       the wave, and each change of half is one crossing. */
    int crossings = 0, positive = all[0] >= 128;
    for (DWORD i = 1; i < total; ++i) {
        int now = all[i] >= 128;
        crossings += now != positive;
        positive = now;
    }
    /* 1 kHz within 1 %. */
    DWORD expected = total * 2000 / kToneRate;
    qintest_check(crossings * 100 >= (int)expected * 99 && crossings * 100 <= (int)expected * 101, "audio-tone",
                  "zero crossings", (DWORD)crossings);
    int guardKept = 1;
    /* The 16 bytes after the 2,205-byte buffer must still hold 0xA5. */
    for (int i = 0; i < kGuard; ++i)
        guardKept &= buffer[kToneBuffer + i] == 0xA5;
    CHECK(guardKept, "audio-guard-kept");

    /* 16-bit stereo, four bytes a frame: 4,003 bytes take 1,000 frames. */
    IAudioData *stereo = audio_data(2, 44100, 16);
    IAudioStreamSample *stereoSample = NULL;
    if (stereo) {
        memset(buffer, 0xA5, kStereoBuffer + kGuard);
        IAudioData_SetBuffer(stereo, kStereoBuffer, buffer, 0);
        /* Rewinds, so the stereo sample starts at the beginning of the sound. */
        CHECK_EQ(IAMMultiMediaStream_Seek(stream, 0), S_OK, "audio-seek");
        CHECK_EQ(IAudioMediaStream_CreateSample(audio, stereo, 0, &stereoSample), S_OK, "stereo-sample");
        if (stereoSample) {
            DWORD actual = 0;
            /* Expected to answer S_OK rather than MS_S_PENDING, so GetInfo right after it reads
               the filled length. */
            CHECK_EQ(IAudioStreamSample_Update(stereoSample, SSUPDATE_ASYNC, NULL, NULL, 0), S_OK, "stereo-update");
            IAudioData_GetInfo(stereo, NULL, NULL, &actual);
            CHECK_EQ(actual, 4000, "stereo-whole-blocks");
            int untouched = 1;
            /* Bytes 4,000 to 4,018, the three left over plus the guard, must be untouched. */
            for (int i = 4000; i < kStereoBuffer + kGuard; ++i)
                untouched &= buffer[i] == 0xA5;
            CHECK(untouched, "stereo-partial-unwritten");
            const short *samples = (const short *)buffer;
            int same = 1, loud = 0;
            /* The first 1,000 frames are read as left/right pairs. Both channels must be equal,
               the mono sound copied to each, and at least one value must lie beyond ±2,000 so the
               sound is not silence. */
            for (int i = 0; i < 2000; i += 2) {
                same &= samples[i] == samples[i + 1];
                loud |= samples[i] > 2000 || samples[i] < -2000;
            }
            CHECK(same && loud, "stereo-both-channels");
            IAudioStreamSample_Release(stereoSample);
        }
        IAudioData_Release(stereo);
    }

    /* An audio data with no format set. */
    IAudioData *bare = NULL;
    /* Made without SetFormat, so an Update on it has no format to convert to. */
    CoCreateInstance(&CLSID_AMAudioData, NULL, CLSCTX_INPROC_SERVER, &IID_IAudioData, (void **)&bare);
    if (bare) {
        IAudioStreamSample *bareSample = NULL;
        IAudioData_SetBuffer(bare, 64, buffer, 0);
        IAudioMediaStream_CreateSample(audio, bare, 0, &bareSample);
        if (bareSample) {
            CHECK_EQ(IAudioStreamSample_Update(bareSample, 0, NULL, NULL, 0), E_UNEXPECTED, "audio-no-format");
            IAudioStreamSample_Release(bareSample);
        }
        IAudioData_Release(bare);
    }
    IAudioStreamSample *flagged = MARKER;
    /* Flags of 1 are refused, and the preset output must be nulled. */
    CHECK_EQ(IAudioMediaStream_CreateSample(audio, data, 1, &flagged), E_INVALIDARG, "audio-sample-flags");
    CHECK(flagged == NULL, "audio-sample-flags-null");
    CHECK_EQ(IAudioMediaStream_CreateSample(audio, NULL, 0, &flagged), E_POINTER, "audio-sample-no-data");

    IAudioStreamSample_Release(sample);
    IAudioData_Release(data);
    IAudioMediaStream_Release(audio);
    IDirectDrawMediaStream_Release(video);
    IAMMultiMediaStream_Release(stream);

    /* A movie without sound. */
    stream = open_stream(L"big.mov", AMMSF_NOCLOCK, &video);
    /* open_stream adds an audio stream before OpenFile, so big.mov gets an audio stream with no
       sound behind it. */
    audio = stream ? audio_of(stream) : NULL;
    data = audio_data(1, kToneRate, 8);
    if (audio && data) {
        WAVEFORMATEX none;
        /* GetFormat answers MS_E_NOSTREAM, and `none` is never read. */
        CHECK_EQ(IAudioMediaStream_GetFormat(audio, &none), MS_E_NOSTREAM, "silent-format");
        IAudioData_SetBuffer(data, kToneBuffer, buffer, 0);
        sample = NULL;
        IAudioMediaStream_CreateSample(audio, data, 0, &sample);
        if (sample) {
            CHECK_EQ(IAudioStreamSample_Update(sample, 0, NULL, NULL, 0), E_UNEXPECTED, "silent-update");
            IAudioStreamSample_Release(sample);
        }
    }
    if (data)
        IAudioData_Release(data);
    if (audio)
        IAudioMediaStream_Release(audio);
    if (video)
        IDirectDrawMediaStream_Release(video);
    if (stream)
        IAMMultiMediaStream_Release(stream);
    HeapFree(GetProcessHeap(), 0, all);
    HeapFree(GetProcessHeap(), 0, buffer);
}

/* Calls out of order, bad input and null outputs: the answer, and outputs
   preset to a marker written. */
static void test_bad_calls(void)
{
    IAMMultiMediaStream *fresh = NULL;
    /* fresh is never initialised, so each call on it in the table below expects an out-of-order
       answer. */
    CoCreateInstance(&CLSID_AMMultiMediaStream, NULL, CLSCTX_INPROC_SERVER, &IID_IAMMultiMediaStream, (void **)&fresh);
    IDirectDrawMediaStream *video = NULL;
    IAMMultiMediaStream *opened = open_stream(kMovie, AMMSF_NOCLOCK, &video);
    IDirectDrawSurface *paletted = surface_of(kWidth, kHeight, 8);
    IDirectDrawSurface *plain = surface_of(kWidth, kHeight, 32);
    if (!fresh || !opened || !video || !paletted || !plain)
        return;
    low(fresh);

    /* A stream initialised with streams but no movie yet. */
    IAMMultiMediaStream *unopened = NULL;
    IMediaStream *media = NULL, *audioMedia = NULL;
    IDirectDrawMediaStream *unopenedVideo = NULL;
    IAudioMediaStream *unopenedAudio = NULL;
    /* unopened gets Initialize and both streams, with no DirectDraw object for its video, but
       never OpenFile. */
    CoCreateInstance(&CLSID_AMMultiMediaStream, NULL, CLSCTX_INPROC_SERVER, &IID_IAMMultiMediaStream,
                     (void **)&unopened);
    if (!unopened)
        return;
    IAMMultiMediaStream_Initialize(unopened, STREAMTYPE_READ, 0, NULL);
    IAMMultiMediaStream_AddMediaStream(unopened, NULL, &MSPID_PrimaryVideo, 0, &media);
    IAMMultiMediaStream_AddMediaStream(unopened, NULL, &MSPID_PrimaryAudio, 0, &audioMedia);
    if (media)
        IMediaStream_QueryInterface(media, &IID_IDirectDrawMediaStream, (void **)&unopenedVideo);
    if (audioMedia)
        IMediaStream_QueryInterface(audioMedia, &IID_IAudioMediaStream, (void **)&unopenedAudio);
    if (!unopenedVideo || !unopenedAudio)
        return;

    /* Each table call that has an output gets its own slot preset to MARKER; slots 0 to 5 are read
       after the table is built. */
    void *out[16];
    for (int i = 0; i < 16; ++i)
        out[i] = MARKER;
    /* Preset so an unwritten time can be recognised; it is also the output for the calls that are
       expected to fail. */
    STREAM_TIME time = 0x1234;
    DDSURFACEDESC desc;
    memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    WAVEFORMATEX wave;
    /* A purpose id that no stream has. */
    GUID none = {0x12345678, 0, 0, {0}};
    /* Every call in the initialisers runs while the array is built, before any result is checked.
       C leaves their order among themselves unspecified, so no case may depend on another having
       run first. */
    struct {
        const char *name;
        HRESULT actual, expected;
    } cases[] = {
        {"fresh-open-file", IAMMultiMediaStream_OpenFile(fresh, kMovie, 0), E_UNEXPECTED},
        {"fresh-get-time", IAMMultiMediaStream_GetTime(fresh, &time), E_UNEXPECTED},
        {"fresh-set-state", IAMMultiMediaStream_SetState(fresh, STREAMSTATE_RUN), E_UNEXPECTED},
        {"fresh-seek", IAMMultiMediaStream_Seek(fresh, 0), E_UNEXPECTED},
        {"fresh-get-filter", IAMMultiMediaStream_GetFilter(fresh, (IMediaStreamFilter **)&out[0]),
         E_UNEXPECTED},
        {"fresh-no-video", IAMMultiMediaStream_GetMediaStream(fresh, &MSPID_PrimaryVideo, (IMediaStream **)&out[1]),
         MS_E_NOSTREAM},
        {"second-initialize", IAMMultiMediaStream_Initialize(opened, STREAMTYPE_READ, 0, NULL), E_UNEXPECTED},
        {"open-null-name", IAMMultiMediaStream_OpenFile(opened, NULL, 0), E_POINTER},
        {"unopened-format", IDirectDrawMediaStream_GetFormat(unopenedVideo, &desc, NULL, NULL, NULL), E_UNEXPECTED},
        {"unopened-create-sample",
         IDirectDrawMediaStream_CreateSample(unopenedVideo, plain, NULL, 0, (IDirectDrawStreamSample **)&out[2]),
         E_UNEXPECTED},
        {"unopened-audio-format", IAudioMediaStream_GetFormat(unopenedAudio, &wave), E_UNEXPECTED},
        {"unopened-audio-sample",
         IAudioMediaStream_CreateSample(unopenedAudio, (IAudioData *)plain, 0, (IAudioStreamSample **)&out[3]),
         E_UNEXPECTED},
        {"unopened-duration", IAMMultiMediaStream_GetDuration(unopened, &time), E_UNEXPECTED},
        {"paletted-refused",
         IDirectDrawMediaStream_CreateSample(video, paletted, NULL, 0, (IDirectDrawStreamSample **)&out[4]),
         DDERR_INVALIDPIXELFORMAT_},
        {"unknown-purpose", IAMMultiMediaStream_AddMediaStream(opened, NULL, &none, 0, (IMediaStream **)&out[5]),
         MS_E_PURPOSEID_},
        {"get-unknown-purpose", IAMMultiMediaStream_GetMediaStream(opened, &none, (IMediaStream **)&out[6]),
         MS_E_NOSTREAM},
        {"null-state", IAMMultiMediaStream_GetState(opened, NULL), E_POINTER},
        {"null-time", IAMMultiMediaStream_GetTime(opened, NULL), E_POINTER},
        {"null-duration", IAMMultiMediaStream_GetDuration(opened, NULL), E_POINTER},
        {"null-stream", IAMMultiMediaStream_GetMediaStream(opened, &MSPID_PrimaryVideo, NULL), E_POINTER},
        {"null-end-event", IAMMultiMediaStream_GetEndOfStreamEventHandle(opened, NULL), E_POINTER},
        {"null-graph", IAMMultiMediaStream_GetFilterGraph(opened, NULL), E_POINTER},
        {"null-sample", IDirectDrawMediaStream_CreateSample(video, plain, NULL, 0, NULL), E_POINTER},
        {"null-time-per-frame", IDirectDrawMediaStream_GetTimePerFrame(video, NULL), E_POINTER},
        {"null-direct-draw", IDirectDrawMediaStream_GetDirectDraw(video, NULL), E_POINTER},
        {"bad-state", IAMMultiMediaStream_SetState(opened, 7), E_INVALIDARG},
    };
    /* Each answer is compared with the expected one, and a mismatch is recorded with the actual
       value. */
    for (int i = 0; i < (int)(sizeof cases / sizeof cases[0]); ++i)
        qintest_check(cases[i].actual == cases[i].expected, cases[i].name, "answer", (DWORD)cases[i].actual);
    /* Failures with an output write null there. */
    for (int i = 0; i < 6; ++i) {
        /* Slots 0 and 2 to 5 must be NULL; slot 1, from GetMediaStream on the fresh stream, is not
           checked. */
        if (i != 1)
            qintest_check(out[i] == NULL, "failure-output-null", "output left unwritten", (DWORD)i);
    }

    /* The stream answers from what exists. */
    STREAM_TIME perFrame = 0;
    CHECK_EQ(IDirectDrawMediaStream_GetTimePerFrame(video, &perFrame), S_OK, "time-per-frame");
    /* 400,000 units a frame, i.e. 25 frames a second. */
    CHECK_EQ(perFrame, kFrameUnits, "time-per-frame-25");
    IMediaStream *listed = NULL;
    CHECK_EQ(IAMMultiMediaStream_EnumMediaStreams(opened, 0, &listed), S_OK, "enum-0");
    if (listed)
        IMediaStream_Release(listed);
    /* open_stream added two streams, so index 2 is past the end: the answer is S_FALSE and the
       output NULL. */
    CHECK_EQ(IAMMultiMediaStream_EnumMediaStreams(opened, 2, &listed), S_FALSE, "enum-past-end");
    CHECK(listed == NULL, "enum-past-end-null");
    IDirectDraw *dd = NULL;
    CHECK_EQ(IDirectDrawMediaStream_GetDirectDraw(video, &dd), S_OK, "direct-draw");
    CHECK(dd != NULL, "direct-draw-kept");
    if (dd)
        IDirectDraw_Release(dd);
    IDirectDrawStreamSample *sample = NULL;
    IDirectDrawMediaStream_CreateSample(video, plain, NULL, 0, &sample);
    if (sample) {
        /* A non-null value passed only to see Update refuse an APC. */
        void *apc = (void *)1;
        HANDLE event = CreateEventA(NULL, TRUE, FALSE, NULL);
        /* A video sample must refuse continuous updates, completion events and APCs, each with
           E_INVALIDARG. */
        CHECK_EQ(IDirectDrawStreamSample_Update(sample, SSUPDATE_CONTINUOUS, NULL, NULL, 0), E_INVALIDARG,
                 "continuous-refused");
        CHECK_EQ(IDirectDrawStreamSample_Update(sample, 0, event, NULL, 0), E_INVALIDARG, "event-refused");
        CHECK_EQ(IDirectDrawStreamSample_Update(sample, 0, NULL, (PAPCFUNC)apc, 0), E_INVALIDARG, "apc-refused");
        /* A null start pointer is refused even when the other two pointers are given. */
        CHECK_EQ(IDirectDrawStreamSample_GetSampleTimes(sample, NULL, &time, &time), E_POINTER, "null-times");
        IStreamSample *base = NULL;
        CHECK_EQ(IDirectDrawStreamSample_QueryInterface(sample, &IID_IStreamSample, (void **)&base), S_OK,
                 "sample-interface");
        if (base)
            IStreamSample_Release(base);
        CloseHandle(event);
        IDirectDrawStreamSample_Release(sample);
    }

    /* Releases everything in the reverse of the order it was made. */
    IAudioMediaStream_Release(unopenedAudio);
    IDirectDrawMediaStream_Release(unopenedVideo);
    IMediaStream_Release(audioMedia);
    IMediaStream_Release(media);
    IAMMultiMediaStream_Release(unopened);
    IDirectDrawSurface_Release(plain);
    IDirectDrawSurface_Release(paletted);
    IDirectDrawMediaStream_Release(video);
    IAMMultiMediaStream_Release(opened);
    IAMMultiMediaStream_Release(fresh);
}

void entry(void)
{
    /* COM must be started before any CoCreateInstance call. */
    CoInitialize(NULL);
    /* 75 × 320 × 240 × 4 = 23,040,000 bytes; small.bgra is 75 × 160 × 120 × 4 = 5,760,000 bytes. */
    gMovie = read_reference("movie.bgra", kFrames * kWidth * kHeight * 4);
    gSmall = read_reference("small.bgra", kFrames * kSmallWidth * kSmallHeight * 4);
    qintest_check(gMovie && gSmall, "references", "movie.bgra and small.bgra", 0);
    HRESULT made = DirectDrawCreate(NULL, &gDD, NULL);
    qintest_check(made == DD_OK && gDD, "direct-draw-made", "DirectDrawCreate", (DWORD)made);
    if (gMovie && gSmall && gDD) {
        /* No window is given; every surface made here is an offscreen system-memory one. */
        IDirectDraw_SetCooperativeLevel(gDD, NULL, DDSCL_NORMAL);
        /* The tests share gDD and the references, and each opens its own streams and surfaces. */
        test_surfaces();
        test_bounds();
        test_two_samples();
        test_end_and_seek();
        test_claimed_length();
        test_audio();
        test_bad_calls();
        IDirectDraw_Release(gDD);
    }
    /* Checked even when the tests were skipped, so pointers from setup alone still count. */
    CHECK_EQ(gHigh, 0, "pointers-below-2gb");
    CoUninitialize();
    qintest_finish();
}
