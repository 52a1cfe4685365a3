/* The multimedia-stream side of movie_bench: movie.mov (beside the pack)
   decoded frame by frame through a video sample into the program's own
   640 x 480 32-bit system-memory DirectDraw surface, each Update one frame,
   until the end of the stream. Prints "frames" and "decode_us", the
   microseconds of the decode loop alone, or "failed" and a step. */
#define COBJMACROS
#include "qincalls.h"

#include <ddraw.h>
#include <mmstream.h>
#include <amstream.h>
#include <ddstream.h>

#include "../benchSay.h"

enum { kWidth = 640, kHeight = 480 };

/* Prints "failed ", the step's name and its HRESULT as a number, then returns 1, which entry turns
   into the exit code; movie_bench quotes the log text that follows "failed" when no figures
   arrive. */
static int fail(const char *step, HRESULT result)
{
    say("failed ");
    say(step);
    say("\n");
    say_number("result", (DWORD)result);
    return 1;
}

/* Asks for a 640 x 480 offscreen plain surface in system memory, 32 bits per pixel with red in
   bits 16-23, green in 8-15 and blue in 0-7. On failure the HRESULT is dropped and NULL returned,
   so the caller reports CreateSurface with result 0. */
static IDirectDrawSurface *make_surface(IDirectDraw *dd)
{
    DDSURFACEDESC desc;
    ZeroMemory(&desc, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = kWidth;
    desc.dwHeight = kHeight;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    desc.ddpfPixelFormat.dwSize = sizeof desc.ddpfPixelFormat;
    desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
    desc.ddpfPixelFormat.dwRGBBitCount = 32;
    desc.ddpfPixelFormat.dwRBitMask = 0x00FF0000;
    desc.ddpfPixelFormat.dwGBitMask = 0x0000FF00;
    desc.ddpfPixelFormat.dwBBitMask = 0x000000FF;
    IDirectDrawSurface *surface = NULL;
    if (FAILED(IDirectDraw_CreateSurface(dd, &desc, &surface, NULL)))
        return NULL;
    return surface;
}

/* The steps must run in this order: COM, DirectDraw, a read-only multimedia stream, a primary
   video stream tied to this DirectDraw object, the file, the stream's video interface, a sample
   over our surface, then the run state. Any failure returns 1 through fail. */
static int run(void)
{
    HRESULT hr = CoInitialize(NULL);
    IDirectDraw *dd = NULL;
    if (FAILED(hr = DirectDrawCreate(NULL, &dd, NULL)))
        return fail("DirectDrawCreate", hr);
    /* The result is not checked; a NULL window with DDSCL_NORMAL is enough for an offscreen
       surface. */
    IDirectDraw_SetCooperativeLevel(dd, NULL, DDSCL_NORMAL);
    IAMMultiMediaStream *mms = NULL;
    if (FAILED(hr = CoCreateInstance(&CLSID_AMMultiMediaStream, NULL, CLSCTX_INPROC_SERVER, &IID_IAMMultiMediaStream,
                                     (void **)&mms)))
        return fail("CoCreateInstance", hr);
    if (FAILED(hr = IAMMultiMediaStream_Initialize(mms, STREAMTYPE_READ, 0, NULL)))
        return fail("Initialize", hr);
    if (FAILED(hr = IAMMultiMediaStream_AddMediaStream(mms, (IUnknown *)dd, &MSPID_PrimaryVideo, 0, NULL)))
        return fail("AddMediaStream", hr);
    /* AMMSF_NOCLOCK leaves the stream without a clock, so Update hands over frames as fast as they
       decode rather than at 25 fps. */
    if (FAILED(hr = IAMMultiMediaStream_OpenFile(mms, L"movie.mov", AMMSF_NOCLOCK)))
        return fail("OpenFile", hr);
    IMediaStream *stream = NULL;
    if (FAILED(hr = IAMMultiMediaStream_GetMediaStream(mms, &MSPID_PrimaryVideo, &stream)))
        return fail("GetMediaStream", hr);
    IDirectDrawMediaStream *video = NULL;
    if (FAILED(hr = IMediaStream_QueryInterface(stream, &IID_IDirectDrawMediaStream, (void **)&video)))
        return fail("QueryInterface", hr);
    IDirectDrawSurface *surface = make_surface(dd);
    if (!surface)
        return fail("CreateSurface", 0);
    IDirectDrawStreamSample *sample = NULL;
    /* A NULL rectangle lets the sample cover the whole surface, so each Update writes a full frame
       into it. */
    if (FAILED(hr = IDirectDrawMediaStream_CreateSample(video, surface, NULL, 0, &sample)))
        return fail("CreateSample", hr);
    if (FAILED(hr = IAMMultiMediaStream_SetState(mms, STREAMSTATE_RUN)))
        return fail("SetState", hr);

    LARGE_INTEGER frequency, from, to;
    QueryPerformanceFrequency(&frequency);
    DWORD frames = 0;
    /* The counter starts only after all setup, so decode_us covers the Update loop alone. */
    QueryPerformanceCounter(&from);
    for (;;) {
        /* Flags 0 make Update wait until a frame has landed. S_OK counts a frame, MS_S_ENDOFSTREAM
           ends the loop, and any other result, success codes included, is a failure. */
        hr = IDirectDrawStreamSample_Update(sample, 0, NULL, NULL, 0);
        if (hr != S_OK && hr != MS_S_ENDOFSTREAM)
            return fail("Update", hr);
        if (hr == MS_S_ENDOFSTREAM)
            break;
        ++frames;
    }
    QueryPerformanceCounter(&to);
    /* The last frame must have landed: testsrc is never black all over. */
    DDSURFACEDESC desc;
    ZeroMemory(&desc, sizeof desc);
    desc.dwSize = sizeof desc;
    if (FAILED(hr = IDirectDrawSurface_Lock(surface, NULL, &desc, DDLOCK_WAIT, NULL)))
        return fail("Lock", hr);
    DWORD lit = 0;
    /* Every 16th pixel of every 16th row, 30 x 40 = 1200 pixels, is ORed together with alpha
       masked off. lPitch gives the row stride, which may exceed 640 * 4 bytes. */
    for (int row = 0; row < kHeight; row += 16)
        for (int column = 0; column < kWidth; column += 16)
            lit |= ((DWORD *)((BYTE *)desc.lpSurface + row * desc.lPitch))[column] & 0xFFFFFF;
    IDirectDrawSurface_Unlock(surface, NULL);
    if (!lit)
        return fail("black surface", 0);

    say_number("frames", frames);
    /* Ticks times 1,000,000 divided by the frequency: 2,500,000 ticks at 10,000,000 per second
       gives 250,000 us. Multiplying first keeps the precision of the 64-bit product. */
    say_number("decode_us", (DWORD)((to.QuadPart - from.QuadPart) * 1000000 / frequency.QuadPart));
    /* Objects are released in the reverse order of their creation. */
    IDirectDrawStreamSample_Release(sample);
    IDirectDrawSurface_Release(surface);
    IDirectDrawMediaStream_Release(video);
    IMediaStream_Release(stream);
    IAMMultiMediaStream_Release(mms);
    IDirectDraw_Release(dd);
    CoUninitialize();
    return 0;
}

void entry(void)
{
    ExitProcess((UINT)run());
}
