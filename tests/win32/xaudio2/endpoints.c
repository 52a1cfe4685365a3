/* The audio endpoints and the audio client (run with QIN_AUDIO_INPUT, so a
   capture device exists, and QIN_AUDIO_KEEP, so endpoints_check.py hears
   what the clients played), and avrt's two functions.
   Segments in the kept mix:
     padding-440      500 ms of 440 Hz at the mix format, by polling the padding
     event-1khz       1 s of 1 kHz, event-driven
     pcm22050-660     500 ms of 660 Hz from 22,050 Hz 16-bit PCM
     after-release    300 ms of 880 Hz through a render client whose audio
                      client the program had released */
#define COBJMACROS
#include "qintest.h"
#include "qintone.h"

#include <audioclient.h>
#include <avrt.h>
#include <mmdeviceapi.h>

/* Class and interface identifiers for the CoCreateInstance, QueryInterface, Activate and
   GetService calls below. */
static const GUID kCLSID_MMDeviceEnumerator = {0xbcde0395, 0xe52f, 0x467c, {0x8e, 0x3d, 0xc4, 0x57, 0x92, 0x91, 0x69, 0x2e}};
static const GUID kIID_IMMDeviceEnumerator = {0xa95664d2, 0x9614, 0x4f35, {0xa7, 0x46, 0xde, 0x8d, 0xb6, 0x36, 0x17, 0xe6}};
static const GUID kIID_IMMEndpoint = {0x1be09788, 0x6894, 0x4089, {0x85, 0x86, 0x9a, 0x2a, 0x6c, 0x26, 0x5a, 0xc5}};
static const GUID kIID_IAudioClient = {0x1cb9ad4c, 0xdbfa, 0x4c32, {0xb1, 0x78, 0xc2, 0xf5, 0x68, 0xa7, 0x03, 0xb2}};
static const GUID kIID_IAudioRenderClient = {0xf294acfc, 0x3146, 0x4483, {0xa7, 0xbf, 0xad, 0xdc, 0xa7, 0xc2, 0x60, 0xe2}};
static const GUID kIID_IAudioCaptureClient = {0xc8adbd64, 0xe71e, 0x48a0, {0xa4, 0xde, 0x18, 0x5c, 0x39, 0x5c, 0xd3, 0x17}};
/* Two property keys that share one format identifier and differ only in the property id.
   ids_and_properties reads both as text. */
static const PROPERTYKEY kFriendlyName = {{0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};
static const PROPERTYKEY kDeviceDesc = {{0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 2};

/* The HRESULT expected from GetCurrentPadding when its out pointer is NULL. */
#define NULL_POINTER ((HRESULT)0x80000005)

/* PropVariantInit clears through memset; there is no C runtime. */
void *memset(void *to, int value, size_t bytes)
{
    /* Plain byte loop. Since it takes the place of the library routine, it keeps that routine's
       contract of returning the destination. */
    BYTE *p = to;
    while (bytes--)
        *p++ = (BYTE)value;
    return to;
}
/* True when the address is below 0x80000000, the lower 2 GB. The tests apply it to each pointer
   the audio objects hand out. */
#define LOW(p) ((DWORD)(p) < 0x80000000u)

/* Made once in entry and used by every test through default_device and enumerate. It is released
   only at the end. */
static IMMDeviceEnumerator *gEnumerator;
/* Sized for one second of stereo 16-bit samples at 44,100 Hz, the most any test writes.
   event_driven fills 44,100 stereo frames; every other test writes fewer. */
static short gPcm[44100 * 2];
/* Holds polled_mix_format's float stereo copy. Half a second at the mix rate needs as many floats
   as the rate, so rates up to 96,000 Hz fit. */
static float gFloat[48000 * 2];

static IMMDevice *default_device(EDataFlow flow)
{
    /* device stays NULL unless the call writes one. The result is not checked, so callers test the
       pointer. */
    IMMDevice *device = NULL;
    IMMDeviceEnumerator_GetDefaultAudioEndpoint(gEnumerator, flow, eConsole, &device);
    return device;
}

/* A NULL device gives a NULL client, so callers need only test the client. */
static IAudioClient *client_of(IMMDevice *device)
{
    IAudioClient *client = NULL;
    if (device)
        IMMDevice_Activate(device, &kIID_IAudioClient, CLSCTX_ALL, NULL, (void **)&client);
    return client;
}

/* Derives the block size and byte rate. pcm(2, 44100, 16) gives nBlockAlign 2*16/8 = 4 and
   nAvgBytesPerSec 176,400; pcm(2, 44100, 12) gives a block of 3. */
static WAVEFORMATEX pcm(WORD channels, DWORD rate, WORD bits)
{
    WAVEFORMATEX format = {WAVE_FORMAT_PCM, channels, rate, 0, (WORD)(channels * bits / 8), bits, 0};
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    return format;
}

/* Each case names a flow and a state mask with the result and device count expected. The counts
   assume exactly one active render device and one active capture device. */
static void enumerate(void)
{
    static const struct {
        const char *name;
        EDataFlow flow;
        DWORD mask;
        HRESULT result;
        UINT count;
    } kCases[] = {
        {"enum-render-active", eRender, DEVICE_STATE_ACTIVE, S_OK, 1},
        {"enum-capture-active", eCapture, DEVICE_STATE_ACTIVE, S_OK, 1},
        {"enum-all-active", eAll, DEVICE_STATE_ACTIVE, S_OK, 2},
        {"enum-all-every-state", eAll, DEVICE_STATEMASK_ALL, S_OK, 2},
        {"enum-render-no-state", eRender, 0, S_OK, 0},
        {"enum-all-disabled-or-absent", eAll, DEVICE_STATE_DISABLED | DEVICE_STATE_NOTPRESENT, S_OK, 0},
        {"enum-flow-3", (EDataFlow)3, DEVICE_STATE_ACTIVE, E_INVALIDARG, 0},
        {"enum-mask-16", eRender, 16, E_INVALIDARG, 0},
    };
    for (DWORD i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
        /* A non-NULL starting value, so the check can see a failing call clear the pointer. On
           success the collection is counted and then released. */
        IMMDeviceCollection *devices = (IMMDeviceCollection *)0x1234;
        HRESULT result = IMMDeviceEnumerator_EnumAudioEndpoints(gEnumerator, kCases[i].flow, kCases[i].mask, &devices);
        UINT count = 0;
        if (result == S_OK && devices) {
            IMMDeviceCollection_GetCount(devices, &count);
            IMMDeviceCollection_Release(devices);
        }
        /* On success the count must match; on failure the pointer must have been set to NULL. The
           value logged is the count, or the HRESULT when the call failed. */
        qintest_check(result == kCases[i].result && count == kCases[i].count &&
                          (result == S_OK || devices == NULL),
                      kCases[i].name, "result or count", result == S_OK ? count : (DWORD)result);
    }
}

static void ids_and_properties(void)
{
    /* Both default devices are needed. The early return skips the rest when either is absent. */
    IMMDevice *render = default_device(eRender), *capture = default_device(eCapture);
    CHECK(render && capture, "defaults");
    if (!render || !capture)
        return;
    LPWSTR renderId = NULL, captureId = NULL;
    CHECK_EQ(IMMDevice_GetId(render, &renderId), S_OK, "id-render");
    CHECK_EQ(IMMDevice_GetId(capture, &captureId), S_OK, "id-capture");
    /* The render id must start with 'O' and the capture id with 'I', and both strings must lie
       below 2 GB. */
    CHECK(renderId && renderId[0] == 'O' && captureId && captureId[0] == 'I' && LOW(renderId) && LOW(captureId),
          "ids-O-and-I-below-2gb");
    IMMDevice *again = NULL;
    LPWSTR againId = NULL;
    /* Looking the id back up must give a device whose own id is the same string. */
    CHECK_EQ(IMMDeviceEnumerator_GetDevice(gEnumerator, renderId, &again), S_OK, "id-round-trip");
    if (again) {
        IMMDevice_GetId(again, &againId);
        CHECK(againId && qintest_same_wide(againId, renderId), "id-round-trip-same");
        CoTaskMemFree(againId);
        IMMDevice_Release(again);
    }
    /* The other letter names the same host device in the other direction,
       which this output device does not have. */
    renderId[0] = 'I';
    /* The id was edited in place, after the round trip and before it is freed. The non-NULL start
       lets the check see the failed lookup write NULL. */
    again = (IMMDevice *)0x1234;
    CHECK_EQ(IMMDeviceEnumerator_GetDevice(gEnumerator, renderId, &again), E_NOTFOUND, "id-swapped-letter");
    CHECK(again == NULL, "id-swapped-letter-null");
    /* An empty string, a lone letter, and a letter followed by an unknown name must all be not
       found. */
    static const WCHAR kEmpty[] = {0}, kLetter[] = {'O', 0}, kUnknown[] = {'O', 'n', 'o', 'n', 'e', 0};
    const WCHAR *bad[] = {kEmpty, kLetter, kUnknown};
    for (int i = 0; i < 3; ++i)
        CHECK_EQ(IMMDeviceEnumerator_GetDevice(gEnumerator, bad[i], &again), E_NOTFOUND, "id-unknown");
    CoTaskMemFree(renderId);
    CoTaskMemFree(captureId);

    DWORD state = 0;
    CHECK_EQ(IMMDevice_GetState(render, &state), S_OK, "state");
    CHECK_EQ(state, DEVICE_STATE_ACTIVE, "state-active");
    IMMEndpoint *endpoint = NULL;
    EDataFlow flow = eAll;
    /* flow starts as eAll, so a GetDataFlow call that writes nothing fails the eCapture check
       below. */
    CHECK_EQ(IMMDevice_QueryInterface(capture, &kIID_IMMEndpoint, (void **)&endpoint), S_OK, "endpoint");
    if (endpoint) {
        IMMEndpoint_GetDataFlow(endpoint, &flow);
        IMMEndpoint_Release(endpoint);
    }
    CHECK_EQ(flow, eCapture, "endpoint-capture-flow");
    void *object = (void *)0x1234;
    /* Activate must refuse IMMEndpoint and clear the out pointer. */
    CHECK_EQ(IMMDevice_Activate(render, &kIID_IMMEndpoint, CLSCTX_ALL, NULL, &object), E_NOINTERFACE,
             "activate-other-interface");
    CHECK(object == NULL, "activate-other-interface-null");
    PROPVARIANT parameters;
    PropVariantInit(&parameters);
    object = (void *)0x1234;
    /* An empty PROPVARIANT passed as activation parameters is also refused with E_NOINTERFACE. */
    CHECK_EQ(IMMDevice_Activate(render, &kIID_IAudioClient, CLSCTX_ALL, &parameters, &object), E_NOINTERFACE,
             "activate-with-parameters");

    IPropertyStore *store = NULL;
    /* Access mode 1 is STGM_WRITE and must be refused; STGM_READ opens the store. */
    CHECK_EQ(IMMDevice_OpenPropertyStore(render, 1, &store), E_INVALIDARG, "store-write-access");
    CHECK_EQ(IMMDevice_OpenPropertyStore(render, STGM_READ, &store), S_OK, "store");
    if (store) {
        DWORD count = 0;
        IPropertyStore_GetCount(store, &count);
        CHECK(count >= 2, "store-count");
        const PROPERTYKEY *keys[] = {&kFriendlyName, &kDeviceDesc};
        for (int i = 0; i < 2; ++i) {
            PROPVARIANT value;
            PropVariantInit(&value);
            HRESULT result = IPropertyStore_GetValue(store, keys[i], &value);
            /* Both values must be non-empty wide strings below 2 GB. PropVariantClear then frees
               each one. */
            CHECK(result == S_OK && value.vt == VT_LPWSTR && value.pwszVal && value.pwszVal[0] &&
                      LOW(value.pwszVal),
                  i ? "store-description-text" : "store-friendly-name-text");
            PropVariantClear(&value);
        }
        PROPVARIANT value;
        PropVariantInit(&value);
        /* The store is read-only: both setting a value and committing must fail with
           STG_E_ACCESSDENIED. */
        CHECK_EQ(IPropertyStore_SetValue(store, &kFriendlyName, &value), STG_E_ACCESSDENIED, "store-read-only");
        CHECK_EQ(IPropertyStore_Commit(store), STG_E_ACCESSDENIED, "store-commit");
        IPropertyStore_Release(store);
    }
    IMMDevice_Release(render);
    IMMDevice_Release(capture);
}

static void bad_formats(void)
{
    IMMDevice *render = default_device(eRender);
    WAVEFORMATEX good = pcm(2, 44100, 16);
    WAVEFORMATEX three = pcm(3, 44100, 16), twelve = pcm(2, 44100, 12), slow = pcm(1, 500, 16),
                 fast = pcm(1, 192001, 16), skewed = pcm(2, 44100, 16);
    /* Stereo 16-bit needs a block of 4. A block of 2 disagrees with the channel count and bit
       depth. */
    skewed.nBlockAlign = 2;
    static const char *kFormatNames[] = {"format-3-channels", "format-12-bits", "format-500-hz", "format-192001-hz",
                                         "format-block-align"};
    const WAVEFORMATEX *formats[] = {&three, &twelve, &slow, &fast, &skewed};
    for (int i = 0; i < 5; ++i) {
        /* A fresh client is made for each format, so every Initialize runs on a client that has
           not been initialised. */
        IAudioClient *client = client_of(render);
        if (!client)
            continue;
        /* Non-NULL start, so the check sees closest cleared. */
        WAVEFORMATEX *closest = (WAVEFORMATEX *)0x1234;
        qintest_check_eq(IAudioClient_IsFormatSupported(client, AUDCLNT_SHAREMODE_SHARED, formats[i], &closest),
                         AUDCLNT_E_UNSUPPORTED_FORMAT, kFormatNames[i], "IsFormatSupported");
        CHECK(closest == NULL, "format-no-closest-match");
        qintest_check_eq(IAudioClient_Initialize(client, AUDCLNT_SHAREMODE_SHARED, 0, 1000000, 0, formats[i], NULL),
                         AUDCLNT_E_UNSUPPORTED_FORMAT, kFormatNames[i], "Initialize");
        /* 7 stays unless the call writes. The call must report not-initialised after the refused
           Initialize. */
        UINT32 frames = 7;
        CHECK_EQ(IAudioClient_GetBufferSize(client, &frames), AUDCLNT_E_NOT_INITIALIZED, "format-stays-uninitialised");
        IAudioClient_Release(client);
    }
    static const struct {
        const char *name;
        DWORD flags;
        LONGLONG duration;
        HRESULT result;
        UINT32 frames;
    } kRows[] = {
        {"flags-loopback", AUDCLNT_STREAMFLAGS_LOOPBACK, 1000000, E_INVALIDARG, 0},
        {"duration-negative", 0, -1, AUDCLNT_E_BUFFER_SIZE_ERROR, 0},
        {"duration-above-2-s", 0, 20000001, AUDCLNT_E_BUFFER_SIZE_ERROR, 0},
        {"duration-0-one-period", 0, 0, S_OK, 1},
        {"duration-below-period", 0, 1000, S_OK, 1},
        {"duration-100-ms", 0, 1000000, S_OK, 4410},
    };
    REFERENCE_TIME period = 0;
    IAudioClient *probe = client_of(render);
    if (probe) {
        IAudioClient_GetDevicePeriod(probe, &period, NULL);
        IAudioClient_Release(probe);
    }
    CHECK(period >= 100000, "device-period-at-least-10-ms");
    /* The device period in frames at 44,100 Hz, rounded up. REFERENCE_TIME counts 100 ns, so a 10
       ms period of 100,000 gives (100,000*44,100 + 9,999,999) / 10,000,000 = 441 frames. */
    UINT32 periodFrames = (UINT32)((period * 44100 + 9999999) / 10000000);
    for (DWORD i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
        IAudioClient *client = client_of(render);
        if (!client)
            continue;
        /* Frames 1: one device period. */
        UINT32 expected = kRows[i].frames == 1 ? periodFrames : kRows[i].frames;
        /* frames starts at 0, which is what the failing rows expect. Durations of 0 and 1000 (0.1
           ms) must both give one device period, and 1,000,000 (100 ms) must give 4,410 frames. */
        HRESULT result =
            IAudioClient_Initialize(client, AUDCLNT_SHAREMODE_SHARED, kRows[i].flags, kRows[i].duration, 0, &good, NULL);
        UINT32 frames = 0;
        IAudioClient_GetBufferSize(client, &frames);
        qintest_check(result == kRows[i].result && frames == expected, kRows[i].name, "result",
                      (DWORD)result);
        IAudioClient_Release(client);
    }
    IAudioClient *client = client_of(render);
    if (client) {
        /* Event-driven, but with no handle set, so Start must be refused. Latency and period can
           still be read. */
        IAudioClient_Initialize(client, AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, 0, 0, &good, NULL);
        CHECK_EQ(IAudioClient_Start(client), AUDCLNT_E_EVENTHANDLE_NOT_SET, "event-start-without-handle");
        REFERENCE_TIME latency = -1, minimum = 0;
        CHECK(IAudioClient_GetStreamLatency(client, &latency) == S_OK && latency > 0, "stream-latency-written");
        /* 30,000 in 100 ns units is 3 ms. */
        CHECK(IAudioClient_GetDevicePeriod(client, NULL, &minimum) == S_OK && minimum == 30000, "device-period");
        CHECK_EQ(IAudioClient_GetCurrentPadding(client, NULL), NULL_POINTER, "padding-null");
        IAudioClient_Release(client);
    }
    IMMDevice_Release(render);
}

/* Writes `frames` of the format's frames from `source` through the render
   client, as the padding leaves room. */
static void feed(IAudioClient *client, IAudioRenderClient *render, const BYTE *source, UINT32 frames, UINT32 bytes,
                 const char *name)
{
    /* size is the buffer length in frames. padding counts queued frames not yet played, so size
       minus padding is what can be written now. */
    UINT32 size = 0, written = 0;
    IAudioClient_GetBufferSize(client, &size);
    DWORD start = GetTickCount();
    int low = 1;
    /* Bounded at 20 s in all. When the buffer is full, the loop waits 5 ms and retries. */
    while (written < frames && GetTickCount() - start < 20000) {
        UINT32 padding = 0;
        IAudioClient_GetCurrentPadding(client, &padding);
        UINT32 room = size - padding;
        /* Clamped so the last write takes only the frames left. For example, with 100 frames left
           and 4,000 free, 100 are written. */
        if (room > frames - written)
            room = frames - written;
        if (!room) {
            Sleep(5);
            continue;
        }
        BYTE *data = NULL;
        if (IAudioRenderClient_GetBuffer(render, room, &data) != S_OK)
            break;
        /* low becomes 0 once any buffer lies at or above 2 GB, and it stays 0. */
        low = low && LOW(data);
        /* bytes is the frame size, so the source offset is written * bytes. */
        for (UINT32 i = 0; i < room * bytes; ++i)
            data[i] = source[written * bytes + i];
        IAudioRenderClient_ReleaseBuffer(render, room, 0);
        written += room;
    }
    /* A failed GetBuffer or the time bound leaves written short, and this check reports it. */
    qintest_check_eq(written, frames, name, "frames written");
    CHECK(low, "get-buffer-below-2gb");
}

static void wait_empty(IAudioClient *client)
{
    /* Polls every 10 ms, for at most 20 s, until every queued frame has played. padding starts at
       1 so the loop runs at least once. */
    DWORD start = GetTickCount();
    UINT32 padding = 1;
    while (padding && GetTickCount() - start < 20000) {
        IAudioClient_GetCurrentPadding(client, &padding);
        Sleep(10);
    }
}

static void polled_mix_format(void)
{
    IMMDevice *render = default_device(eRender);
    IAudioClient *client = client_of(render);
    WAVEFORMATEX *mix = NULL;
    CHECK_EQ(client ? IAudioClient_GetMixFormat(client, &mix) : E_FAIL, S_OK, "mix-format");
    if (!mix)
        return;
    CHECK(mix->nChannels == 2 && mix->wBitsPerSample == 32 && LOW(mix), "mix-format-float-stereo");
    /* Half a second at the mix rate, for example 24,000 frames at 48,000 Hz, generated as one tone
       and copied into both float channels. */
    UINT32 frames = mix->nSamplesPerSec / 2;
    qintone_sine16(gPcm, frames, 1, 440, mix->nSamplesPerSec, 0.5);
    for (UINT32 i = 0; i < frames; ++i)
        gFloat[2 * i] = gFloat[2 * i + 1] = gPcm[i] / 32768.0f;
    /* 20,000,000 is a 2 s buffer, so the whole half second fits before Start. */
    CHECK_EQ(IAudioClient_Initialize(client, AUDCLNT_SHAREMODE_SHARED, 0, 20000000, 0, mix, NULL), S_OK,
             "mix-initialize");
    IAudioRenderClient *renderClient = NULL;
    CHECK_EQ(IAudioClient_GetService(client, &kIID_IAudioRenderClient, (void **)&renderClient), S_OK, "render-client");
    if (renderClient) {
        BYTE *first = NULL;
        UINT32 size = 0;
        IAudioClient_GetBufferSize(client, &size);
        /* Asking for one frame more than the buffer holds must fail. */
        CHECK_EQ(IAudioRenderClient_GetBuffer(renderClient, size + 1, &first), AUDCLNT_E_BUFFER_TOO_LARGE,
                 "get-buffer-too-large");
        /* All of it queued before the start: a stall of the program on a
           busy machine must not show up as a gap in the tone. */
        feed(client, renderClient, (const BYTE *)gFloat, frames / 2, 8, "padding-440-first-half");
        /* The second half starts at float 2*(frames/2) because each frame holds two floats, at 8
           bytes per frame. With 24,000 frames each half is 12,000; an odd count puts the extra
           frame in the second half. */
        feed(client, renderClient, (const BYTE *)(gFloat + 2 * (frames / 2)), frames - frames / 2, 8,
             "padding-440-second-half");
        UINT32 padding = 0;
        IAudioClient_GetCurrentPadding(client, &padding);
        /* Nothing has played yet, so padding must equal every frame released. */
        CHECK_EQ(padding, frames, "padding-counts-what-was-released");
        IAudioClient_Start(client);
        wait_empty(client);
        IAudioClient_Stop(client);
        IAudioRenderClient_Release(renderClient);
    }
    CoTaskMemFree(mix);
    IAudioClient_Release(client);
    IMMDevice_Release(render);
    /* Pause after the segment, leaving a gap before the next one in the kept mix. */
    Sleep(300);
}

static void event_driven(void)
{
    IMMDevice *render = default_device(eRender);
    IAudioClient *client = client_of(render);
    WAVEFORMATEX format = pcm(2, 44100, 16);
    /* Auto-reset event: each signal wakes one wait and then clears. */
    HANDLE event = CreateEventA(NULL, FALSE, FALSE, NULL);
    /* 5,000,000 is a 500 ms buffer. */
    CHECK_EQ(client ? IAudioClient_Initialize(client, AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK,
                                              5000000, 0, &format, NULL)
                    : E_FAIL,
             S_OK, "event-initialize");
    IAudioRenderClient *renderClient = NULL;
    IAudioClient_GetService(client, &kIID_IAudioRenderClient, (void **)&renderClient);
    CHECK_EQ(IAudioClient_SetEventHandle(client, event), S_OK, "event-handle");
    if (!renderClient)
        return;
    /* One second of tone: 44,100 stereo frames of 4 bytes each. */
    qintone_sine16(gPcm, 44100, 2, 1000, 44100, 0.5);
    UINT32 size = 0, written = 0, timeouts = 0;
    IAudioClient_GetBufferSize(client, &size);
    CHECK_EQ(IAudioClient_Start(client), S_OK, "event-start");
    while (written < 44100) {
        /* The hang guard only: every wait must end by the event. */
        if (WaitForSingleObject(event, 5000) != WAIT_OBJECT_0) {
            if (++timeouts > 3)
                break;
            continue;
        }
        UINT32 padding = 0;
        IAudioClient_GetCurrentPadding(client, &padding);
        /* Same room calculation as feed. A wakeup with no room, or a failed GetBuffer, simply
           waits for the next event. */
        UINT32 room = size - padding;
        if (room > 44100 - written)
            room = 44100 - written;
        BYTE *data = NULL;
        if (!room || IAudioRenderClient_GetBuffer(renderClient, room, &data) != S_OK)
            continue;
        /* room * 4 bytes, 4 being the size of a stereo 16-bit frame. */
        for (UINT32 i = 0; i < room * 4; ++i)
            data[i] = ((BYTE *)gPcm)[written * 4 + i];
        IAudioRenderClient_ReleaseBuffer(renderClient, room, 0);
        written += room;
    }
    CHECK_EQ(timeouts, 0, "event-every-wait-signalled");
    CHECK_EQ(written, 44100, "event-1khz-written");
    wait_empty(client);
    IAudioClient_Stop(client);
    IAudioRenderClient_Release(renderClient);
    IAudioClient_Release(client);
    IMMDevice_Release(render);
    CloseHandle(event);
    Sleep(300);
}

static void pcm_at_22050(void)
{
    IMMDevice *render = default_device(eRender);
    IAudioClient *client = client_of(render);
    WAVEFORMATEX format = pcm(1, 22050, 16);
    CHECK_EQ(client ? IAudioClient_Initialize(client, AUDCLNT_SHAREMODE_SHARED, 0, 10000000, 0, &format, NULL) : E_FAIL,
             S_OK, "pcm22050-initialize");
    IAudioRenderClient *renderClient = NULL;
    IAudioClient_GetService(client, &kIID_IAudioRenderClient, (void **)&renderClient);
    if (renderClient) {
        qintone_sine16(gPcm, 11025, 1, 660, 22050, 0.5);
        feed(client, renderClient, (const BYTE *)gPcm, 11025, 2, "pcm22050-660");
        IAudioClient_Start(client);
        wait_empty(client);
        IAudioClient_Stop(client);
        IAudioRenderClient_Release(renderClient);
    }
    IAudioClient_Release(client);
    IMMDevice_Release(render);
    Sleep(300);
}

static void after_release(void)
{
    IMMDevice *render = default_device(eRender);
    IAudioClient *client = client_of(render);
    WAVEFORMATEX format = pcm(2, 44100, 16);
    IAudioRenderClient *renderClient = NULL;
    if (client && IAudioClient_Initialize(client, AUDCLNT_SHAREMODE_SHARED, 0, 5000000, 0, &format, NULL) == S_OK)
        IAudioClient_GetService(client, &kIID_IAudioRenderClient, (void **)&renderClient);
    CHECK(renderClient != NULL, "after-release-render-client");
    if (!renderClient)
        return;
    /* Start comes before any data is written, so the stream is already running when the buffer is
       released. */
    IAudioClient_Start(client);
    /* The render client holds the audio client: it plays on. */
    IAudioClient_Release(client);
    /* 13,230 frames is 300 ms at 44,100 Hz, well within the 500 ms buffer of 22,050 frames. */
    qintone_sine16(gPcm, 13230, 2, 880, 44100, 0.5);
    BYTE *data = NULL;
    CHECK_EQ(IAudioRenderClient_GetBuffer(renderClient, 13230, &data), S_OK, "after-release-get-buffer");
    if (data) {
        for (UINT32 i = 0; i < 13230 * 4; ++i)
            data[i] = ((BYTE *)gPcm)[i];
        CHECK_EQ(IAudioRenderClient_ReleaseBuffer(renderClient, 13230, 0), S_OK, "after-release-release-buffer");
    }
    /* Waits well beyond the 300 ms of data before the final release. */
    Sleep(800);
    /* Release returns the remaining reference count, so 0 means no reference remained after this
       one. */
    CHECK_EQ(IAudioRenderClient_Release(renderClient), 0, "after-release-last-reference");
    IMMDevice_Release(render);
    Sleep(300);
}

static void capture_client(void)
{
    IMMDevice *capture = default_device(eCapture);
    IAudioClient *client = client_of(capture);
    WAVEFORMATEX *mix = NULL;
    if (client)
        IAudioClient_GetMixFormat(client, &mix);
    /* Initialised with the capture device's own mix format and a 100 ms buffer. */
    CHECK_EQ(client && mix ? IAudioClient_Initialize(client, AUDCLNT_SHAREMODE_SHARED, 0, 1000000, 0, mix, NULL) : E_FAIL,
             S_OK, "capture-initialize");
    IAudioCaptureClient *captureClient = NULL;
    IAudioClient_GetService(client, &kIID_IAudioCaptureClient, (void **)&captureClient);
    CHECK(captureClient != NULL, "capture-client");
    if (captureClient) {
        /* The 99s and the non-NULL data pointer ensure that a call which writes nothing fails the
           checks. */
        UINT32 next = 99, frames = 99;
        DWORD flags = 99;
        BYTE *data = (BYTE *)0x1234;
        CHECK(IAudioCaptureClient_GetNextPacketSize(captureClient, &next) == S_OK && next == 0, "capture-no-packet");
        /* With nothing captured yet, GetBuffer must report an empty buffer and write a NULL
           pointer and zero frames. */
        CHECK(IAudioCaptureClient_GetBuffer(captureClient, &data, &frames, &flags, NULL, NULL) ==
                      AUDCLNT_S_BUFFER_EMPTY &&
                  data == NULL && frames == 0,
              "capture-buffer-empty");
        IAudioCaptureClient_Release(captureClient);
    }
    void *render = (void *)0x1234;
    /* A capture client must not hand out a render client. */
    CHECK_EQ(IAudioClient_GetService(client, &kIID_IAudioRenderClient, &render), (HRESULT)0x80000004,
             "capture-has-no-render-client");
    CoTaskMemFree(mix);
    IAudioClient_Release(client);
    IMMDevice_Release(capture);
}

static void thread_characteristics(void)
{
    static const WCHAR kAudio[] = {'A', 'u', 'd', 'i', 'o', 0};
    DWORD index = 0;
    HANDLE handle = AvSetMmThreadCharacteristicsW(kAudio, &index);
    /* The wide and ANSI forms must both return these fixed handle and index values. */
    CHECK(handle == (HANDLE)0x59595959 && index == 0x58585858, "avrt-wide");
    index = 0;
    handle = AvSetMmThreadCharacteristicsA("Games", &index);
    CHECK(handle == (HANDLE)0x59595959 && index == 0x58585858, "avrt-ansi");
    /* The last error is cleared first, so the code compared afterwards comes from the failing
       call. */
    SetLastError(0);
    CHECK(AvSetMmThreadCharacteristicsW(kAudio, NULL) == NULL && GetLastError() == 6, "avrt-null-index");
    SetLastError(0);
    CHECK(AvSetMmThreadCharacteristicsW(NULL, &index) == NULL && GetLastError() == 1550, "avrt-null-name");
}

void entry(void)
{
    /* COM must be initialised before CoCreateInstance. A flag of 0 is COINIT_MULTITHREADED. */
    CoInitializeEx(NULL, 0);
    CHECK_EQ(CoCreateInstance(&kCLSID_MMDeviceEnumerator, NULL, CLSCTX_ALL, &kIID_IMMDeviceEnumerator,
                              (void **)&gEnumerator),
             S_OK, "enumerator");
    /* Every test needs the enumerator, so without it the program ends here through qintest_finish. */
    if (!gEnumerator)
        qintest_finish();
    CHECK(LOW(gEnumerator), "enumerator-below-2gb");
    enumerate();
    ids_and_properties();
    bad_formats();
    /* The four playing tests run in the order of the segments in the kept mix. */
    polled_mix_format();
    event_driven();
    pcm_at_22050();
    after_release();
    capture_client();
    thread_characteristics();
    IMMDeviceEnumerator_Release(gEnumerator);
    qintest_finish();
}
