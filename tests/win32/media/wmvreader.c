/* The Windows Media synchronous reader through wmvcore: every picture of
   the .wmv comes as a Y, V, U sample equal to ffmpeg's own decode
   (movie.yuv, every frame Y, U, V) at 0, 400,000, 800,000...; ranges move
   the reader; the .wmv is read even with a .mov of its name beside it, and
   a .mov stands in for a .wmv that is missing; the profile describes the
   one video stream and keeps its reader alive without the reader keeping
   it; calls out of order, files that are no movies and methods with
   nothing to give answer cleanly with their outputs cleared. */
#define COBJMACROS
#include "qintest.h"

#include <initguid.h>
#include <wmsdkidl.h>
#include <nserror.h>

/* From the Windows documentation: mingw's headers lack it. */
DEFINE_GUID(IID_IWMStreamConfig3_, 0xcb164104, 0x3aa9, 0x45a7, 0x9a, 0xc9, 0x4d, 0xae, 0xe1, 0x31, 0xd6, 0xe1);

/* Preset into outputs before calls; a value still equal to it after a refusal shows the output was
   left alone. */
#define MARKER 0xBAADF00Du
/* The same marker as a pointer, widened through DWORD_PTR. */
#define MARKER_POINTER ((void *)(DWORD_PTR)MARKER)
/* The answer Open must give for missing files and for every listed file it cannot read as a movie. */
#define FILE_NOT_FOUND ((HRESULT)0x80070002)

/* A 320×240 movie of 75 frames, each 400,000 units of 100 ns, that is 40 ms; 75 × 400,000 =
   30,000,000 units, 3 s. */
enum { kWidth = 320, kHeight = 240, kFrames = 75, kFrameUnits = 400000 };
/* Planar 4:2:0: 76,800 luma bytes and two 19,200-byte chroma planes, 115,200 bytes a sample. */
enum { kLuma = kWidth * kHeight, kChroma = kLuma / 4, kSampleBytes = kLuma + 2 * kChroma };

/* NULL when movie.yuv could not be read whole; picture comparisons are then skipped and
   reference-read fails. */
static BYTE *gReference; /* frame n at n * kSampleBytes: Y, U, V */
/* Counts objects and buffers found at or above 2 GB; entry requires it to stay zero. */
static int gHigh;

/* Applied to every reader, profile, stream config, sample and sample buffer the tests receive. */
static void low(const void *pointer)
{
    if ((DWORD_PTR)pointer >= 0x80000000u)
        ++gHigh;
}

/* Reads all of movie.yuv into one heap block kept for the whole run; unless the size is exactly 75
   × 115,200 = 8,640,000 bytes nothing is kept. */
static BYTE *read_reference(void)
{
    HANDLE file = CreateFileA("movie.yuv", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return NULL;
    DWORD size = GetFileSize(file, NULL), got = 0;
    BYTE *bytes = HeapAlloc(GetProcessHeap(), 0, size);
    /* If HeapAlloc failed, bytes is already NULL and is returned as it is. */
    if (bytes && (!ReadFile(file, bytes, size, &got, NULL) || got != size || size != (DWORD)kFrames * kSampleBytes)) {
        HeapFree(GetProcessHeap(), 0, bytes);
        bytes = NULL;
    }
    CloseHandle(file);
    return bytes;
}

/* Bytes of the sample that differ from reference frame n with its chroma
   planes swapped. */
static DWORD differences(const BYTE *sample, int frame)
{
    /* Frame n starts n × 115,200 bytes in; frame 2, for example, at 230,400. */
    const BYTE *reference = gReference + (SIZE_T)frame * kSampleBytes;
    const BYTE *y = reference, *u = reference + kLuma, *v = u + kChroma;
    DWORD count = 0;
    for (int i = 0; i < kLuma; ++i)
        count += sample[i] != y[i];
    /* The sample's first chroma plane is compared with the reference's V plane and its second with
       U, since the sample holds Y, V, U and the reference Y, U, V. */
    for (int i = 0; i < kChroma; ++i) {
        count += sample[kLuma + i] != v[i];
        count += sample[kLuma + kChroma + i] != u[i];
    }
    /* From 0 for an exact match up to 115,200 when every byte differs. */
    return count;
}

static IWMSyncReader *new_reader(void)
{
    IWMSyncReader *reader = NULL;
    /* No certificate and no rights are asked for. */
    HRESULT result = WMCreateSyncReader(NULL, 0, &reader);
    if (result != S_OK || !reader) {
        qintest_check(0, "create-reader", "answer", result);
        return NULL;
    }
    low(reader);
    return reader;
}

static IWMSyncReader *open_reader(const WCHAR *name, const char *check)
{
    IWMSyncReader *reader = new_reader();
    if (!reader)
        return NULL;
    /* A failed Open releases the reader here, so callers get either an opened reader or NULL. */
    HRESULT result = IWMSyncReader_Open(reader, name);
    qintest_check(result == S_OK, check, "answer", result);
    if (result != S_OK) {
        IWMSyncReader_Release(reader);
        return NULL;
    }
    return reader;
}

/* The caller owns the returned reference; a failure is recorded as the profile check and gives
   NULL. */
static IWMProfile *profile_of(IWMSyncReader *reader)
{
    IWMProfile *profile = NULL;
    HRESULT result = IWMSyncReader_QueryInterface(reader, &IID_IWMProfile, (void **)&profile);
    if (result != S_OK || !profile) {
        qintest_check(0, "profile", "answer", result);
        return NULL;
    }
    low(profile);
    return profile;
}

/* The next sample's time, or the failure as a negative time. */
static LONGLONG next_time(IWMSyncReader *reader, DWORD *bytes)
{
    INSSBuffer *sample = NULL;
    QWORD time = 0, duration = 0;
    /* Always asks for stream 1 and takes the sample, which moves the reader on by one. */
    HRESULT result = IWMSyncReader_GetNextSample(reader, 1, &sample, &time, &duration, NULL, NULL, NULL);
    if (result != S_OK)
        return -(LONGLONG)(DWORD)result;
    if (bytes)
        INSSBuffer_GetLength(sample, bytes);
    INSSBuffer_Release(sample);
    return (LONGLONG)time;
}

/* Every picture in order, each equal to the reference, then the end. */
static void test_samples(IWMSyncReader *reader)
{
    QWORD peek = MARKER, again = MARKER;
    DWORD output = MARKER;
    WORD stream = 0xBAAD;
    /* With a NULL sample pointer the reader only peeks, telling the next time, output and stream
       without moving, so the second peek also sees time 0. */
    CHECK_EQ(IWMSyncReader_GetNextSample(reader, 1, NULL, &peek, NULL, NULL, &output, &stream), S_OK, "peek");
    CHECK_EQ(IWMSyncReader_GetNextSample(reader, 1, NULL, &again, NULL, NULL, NULL, NULL), S_OK, "peek-again");
    CHECK(peek == 0 && again == 0, "peek-first-time-without-moving");
    CHECK(output == 0 && stream == 1, "peek-output-and-stream");
    QWORD time = MARKER;
    /* Asking for a duration without the sample is refused, and so is asking for no time at all. */
    CHECK_EQ(IWMSyncReader_GetNextSample(reader, 1, NULL, &time, &time, NULL, NULL, NULL), E_INVALIDARG,
             "duration-without-sample");
    CHECK_EQ(IWMSyncReader_GetNextSample(reader, 1, NULL, NULL, NULL, NULL, NULL, NULL), E_INVALIDARG,
             "no-time");
    INSSBuffer *sample = MARKER_POINTER;
    /* Stream 2 does not exist; the sample pointer, preset to the marker, must come back NULL. */
    CHECK_EQ(IWMSyncReader_GetNextSample(reader, 2, &sample, &time, NULL, NULL, NULL, NULL), E_INVALIDARG,
             "stream-2-unknown");
    CHECK(sample == NULL, "stream-2-no-sample");

    int count = 0, wrong_time = 0, wrong_size = 0, wrong_picture = 0, wrong_flags = 0;
    DWORD worst = 0;
    for (;;) {
        /* Every output is preset on each pass so a value left from the previous sample cannot
           pass. */
        sample = MARKER_POINTER;
        QWORD duration = MARKER;
        DWORD flags = MARKER;
        output = MARKER;
        stream = 0xBAAD;
        time = MARKER;
        HRESULT result = IWMSyncReader_GetNextSample(reader, 1, &sample, &time, &duration, &flags, &output, &stream);
        if (result != S_OK) {
            CHECK_EQ(result, NS_E_NO_MORE_SAMPLES, "end-answer");
            CHECK(sample == NULL && output == 0 && stream == 1, "end-outputs");
            break;
        }
        BYTE *bytes = NULL;
        DWORD length = 0, max_length = 0;
        INSSBuffer_GetBufferAndLength(sample, &bytes, &length);
        INSSBuffer_GetMaxLength(sample, &max_length);
        low(sample);
        low(bytes);
        /* Mismatches are counted and reported once after the loop, not checked sample by sample. */
        wrong_size += length != kSampleBytes || max_length != kSampleBytes;
        /* Sample n must be at n × 400,000 with a duration of 400,000; the 31st sample, count 30,
           at 12,000,000. */
        wrong_time += time != (QWORD)count * kFrameUnits || duration != kFrameUnits;
        wrong_flags += flags != WM_SF_CLEANPOINT || output != 0 || stream != 1;
        /* Compared only when the reference exists, the index is within its 75 frames and the
           length matches, so differences never reads past either buffer. */
        if (gReference && count < kFrames && length == kSampleBytes) {
            DWORD different = differences(bytes, count);
            wrong_picture += different != 0;
            if (different > worst)
                worst = different;
        }
        /* Only the first sample is used for the buffer methods; its length is cut to 100 after its
           picture was compared. */
        if (count == 0) {
            /* The sample is the game's: shorter lengths only. */
            CHECK_EQ(INSSBuffer_SetLength(sample, kSampleBytes + 1), E_INVALIDARG, "buffer-set-length-too-long");
            CHECK_EQ(INSSBuffer_SetLength(sample, 100), S_OK, "buffer-set-length");
            CHECK(INSSBuffer_GetLength(sample, &length) == S_OK && length == 100, "buffer-length-set");
            CHECK_EQ(INSSBuffer_GetBufferAndLength(sample, &bytes, NULL), E_POINTER, "buffer-null-length");
            INSSBuffer *older = NULL;
            CHECK(INSSBuffer_QueryInterface(sample, &IID_INSSBuffer, (void **)&older) == S_OK && older == sample,
                  "buffer-as-insbuffer");
            if (older)
                INSSBuffer_Release(older);
        }
        INSSBuffer_Release(sample);
        ++count;
    }
    qintest_check(count == kFrames, "sample-count", "samples", (DWORD)count);
    qintest_check(!wrong_time, "sample-times-every-400000", "wrong", (DWORD)wrong_time);
    qintest_check(!wrong_size, "sample-size-115200", "wrong", (DWORD)wrong_size);
    qintest_check(!wrong_flags, "sample-flags-output-stream", "wrong", (DWORD)wrong_flags);
    if (gReference)
        qintest_check(!wrong_picture, "samples-equal-reference-yv12", "worst differing bytes", worst);
    else
        CHECK(0, "reference-read");
    time = MARKER;
    /* Once at the end the reader stays there. */
    CHECK_EQ(IWMSyncReader_GetNextSample(reader, 1, NULL, &time, NULL, NULL, NULL, NULL), NS_E_NO_MORE_SAMPLES,
             "end-again");
}

/* Each case sets a range, checks the first sample's time and counts samples to the end, a failed
   first read counting zero; the cases run in order on the reader left at the end by test_samples,
   each SetRange moving it. */
static void test_ranges(IWMSyncReader *reader)
{
    /* A duration of 0 means to the end. 12,000,000 is exactly frame 30, leaving 75 - 30 = 45;
       15,000,000 falls in frame 37, which starts at 14,800,000, leaving 38; 4,000,000 for
       4,000,000 covers frames 10 to 19, ten samples. */
    static const struct {
        const char *name;
        QWORD start;
        LONGLONG duration;
        LONGLONG first;  /* the first sample's time, or the failure negated */
        int samples;     /* how many follow before the end (counting the first) */
    } cases[] = {
        {"range-from-start", 0, 0, 0, kFrames},
        {"range-frame-boundary", 12000000, 0, 12000000, kFrames - 30},
        {"range-inside-a-frame", 15000000, 0, 14800000, kFrames - 37},
        {"range-with-duration", 4000000, 4000000, 4000000, 10},
        {"range-past-the-end", 1000000000, 0, -(LONGLONG)(DWORD)NS_E_NO_MORE_SAMPLES, 0},
        {"range-back-to-start", 0, 0, 0, kFrames},
    };
    for (int i = 0; i < (int)(sizeof cases / sizeof cases[0]); ++i) {
        HRESULT result = IWMSyncReader_SetRange(reader, cases[i].start, cases[i].duration);
        qintest_check(result == S_OK, cases[i].name, "answer", result);
        DWORD bytes = 0;
        LONGLONG first = next_time(reader, &bytes);
        qintest_check(first == cases[i].first, cases[i].name, "first sample time / 1000", (DWORD)(first / 1000));
        /* The first sample, if there is one, counts as one; the cap of 200 ends the loop should
           the reader never reach the end. */
        int samples = first >= 0;
        while (samples < 200 && next_time(reader, NULL) >= 0)
            ++samples;
        qintest_check(samples == cases[i].samples, cases[i].name, "samples", (DWORD)samples);
    }
    /* A duration of -1 is refused. */
    CHECK_EQ(IWMSyncReader_SetRange(reader, 0, -1), E_INVALIDARG, "range-negative-duration");
}

/* The profile: one video stream, even with the movie's sound; it keeps the
   reader, the reader does not keep it. */
static void test_profile(IWMSyncReader *reader)
{
    /* Takes over the reference entry opened the reader with: the last Release below must bring it
       to zero, so the reader cannot be used after this returns. */
    IWMProfile *profile = profile_of(reader);
    if (!profile)
        return;
    IWMProfile *same = NULL;
    /* A second QueryInterface must give back the same profile object, not a new one. */
    CHECK(IWMSyncReader_QueryInterface(reader, &IID_IWMProfile, (void **)&same) == S_OK && same == profile,
          "profile-one-per-reader");
    if (same)
        IWMProfile_Release(same);
    DWORD count = MARKER;
    CHECK(IWMProfile_GetStreamCount(profile, &count) == S_OK && count == 1, "profile-stream-count");
    IWMStreamConfig *config = NULL;
    CHECK_EQ(IWMProfile_GetStream(profile, 0, &config), S_OK, "profile-stream-0");
    if (config) {
        low(config);
        WORD number = 0xBAAD;
        CHECK(IWMStreamConfig_GetStreamNumber(config, &number) == S_OK && number == 1, "stream-number");
        GUID type;
        CHECK(IWMStreamConfig_GetStreamType(config, &type) == S_OK && qintest_same_bytes(&type, &WMMEDIATYPE_Video, sizeof type),
              "stream-type-video");
        IWMStreamConfig *config3 = NULL;
        CHECK(IWMStreamConfig_QueryInterface(config, &IID_IWMStreamConfig3_, (void **)&config3) == S_OK && config3,
              "stream-config-3");
        if (config3)
            IWMStreamConfig_Release(config3);
        DWORD bitrate = MARKER;
        /* The bitrate is not given, and the marker must be replaced by zero. */
        CHECK(IWMStreamConfig_GetBitrate(config, &bitrate) != S_OK && bitrate == 0, "stream-bitrate-cleared");
        /* Zero shows the profile keeps no reference of its own to a stream config it handed out. */
        CHECK_EQ(IWMStreamConfig_Release(config), 0, "stream-config-released");
    }
    config = MARKER_POINTER;
    /* Only index 0 exists; the preset marker must be cleared to NULL. */
    CHECK(IWMProfile_GetStream(profile, 1, &config) == E_INVALIDARG && config == NULL, "profile-stream-1-absent");

    DWORD outputs = MARKER, output = MARKER;
    WORD stream = 0xBAAD;
    CHECK(IWMSyncReader_GetOutputCount(reader, &outputs) == S_OK && outputs == 1, "output-count");
    /* Stream 1 maps to output 0 and back; stream 2 has no output. */
    CHECK(IWMSyncReader_GetOutputNumberForStream(reader, 1, &output) == S_OK && output == 0, "output-for-stream");
    CHECK_EQ(IWMSyncReader_GetOutputNumberForStream(reader, 2, &output), NS_E_INVALID_REQUEST, "output-for-stream-2");
    CHECK(IWMSyncReader_GetStreamNumberForOutput(reader, 0, &stream) == S_OK && stream == 1, "stream-for-output");

    /* The game lets the reader go first: the profile still answers from it. */
    IWMSyncReader_AddRef(reader);
    /* The reader holds one reference from entry, one from the profile and one from AddRef, so
       Release answers 2; releasing the profile drops its hold, and the reader's last Release
       answers 0. */
    CHECK_EQ(IWMSyncReader_Release(reader), 2, "profile-holds-reader");
    CHECK_EQ(IWMProfile_Release(profile), 0, "profile-released");
    CHECK_EQ(IWMSyncReader_Release(reader), 0, "reader-released-after-profile");
}

static void test_profile_lifetime(void)
{
    IWMSyncReader *reader = open_reader(L"movie.wmv", "lifetime-open");
    IWMProfile *profile = reader ? profile_of(reader) : NULL;
    if (!profile)
        return;
    /* One reference remains, the profile's, so the profile still works after the caller lets the
       reader go. */
    CHECK_EQ(IWMSyncReader_Release(reader), 1, "reader-kept-by-profile");
    DWORD count = MARKER;
    CHECK(IWMProfile_GetStreamCount(profile, &count) == S_OK && count == 1, "profile-works-after-reader-release");
    CHECK_EQ(IWMProfile_Release(profile), 0, "profile-last-release");

    /* Neither keeps the other for ever: readers and profiles made and
       released in turn reuse a few blocks. */
    void *seen[8];
    int distinct = 0;
    /* Each pass makes a reader and its profile and releases both; if either kept the other alive,
       every pass would leave a block behind and new addresses would keep appearing. Up to 8
       addresses are recorded, and more than 4 distinct fails. */
    for (int i = 0; i < 200; ++i) {
        reader = new_reader();
        profile = reader ? profile_of(reader) : NULL;
        if (!profile)
            break;
        int known = 0;
        for (int k = 0; k < distinct; ++k)
            known |= seen[k] == (void *)reader;
        if (!known && distinct < 8)
            seen[distinct] = reader;
        distinct += !known;
        IWMProfile_Release(profile);
        IWMSyncReader_Release(reader);
    }
    qintest_check(distinct <= 4, "reader-and-profile-freed", "distinct readers", (DWORD)distinct);
}

/* A reader used before Open, opened twice, and the other objects'
   methods that have nothing to give. */
static void test_order_and_outputs(void)
{
    /* Open is not called until further down, so the first calls see an unopened reader. */
    IWMSyncReader *reader = new_reader();
    if (!reader)
        return;
    INSSBuffer *sample = MARKER_POINTER;
    QWORD time = MARKER;
    CHECK_EQ(IWMSyncReader_GetNextSample(reader, 1, &sample, &time, NULL, NULL, NULL, NULL), NS_E_INVALID_REQUEST,
             "sample-before-open");
    CHECK(sample == NULL, "sample-before-open-null");
    /* Before Open, SetRange and GetOutputCount answer E_UNEXPECTED and the count is cleared to
       zero. */
    CHECK_EQ(IWMSyncReader_SetRange(reader, 0, 0), E_UNEXPECTED, "range-before-open");
    DWORD count = MARKER;
    CHECK(IWMSyncReader_GetOutputCount(reader, &count) == E_UNEXPECTED && count == 0, "outputs-before-open");
    /* The profile can be had before Open, but it too refuses and clears its outputs. */
    IWMProfile *profile = profile_of(reader);
    if (profile) {
        count = MARKER;
        CHECK(IWMProfile_GetStreamCount(profile, &count) == E_UNEXPECTED && count == 0, "profile-before-open");
        IWMStreamConfig *config = MARKER_POINTER;
        CHECK(IWMProfile_GetStream(profile, 0, &config) == E_UNEXPECTED && config == NULL,
              "profile-stream-before-open");
        WMT_VERSION version = (WMT_VERSION)MARKER;
        CHECK(IWMProfile_GetVersion(profile, &version) != S_OK && version == 0, "profile-version-cleared");
        IWMProfile_Release(profile);
    }
    /* A NULL name is refused without spoiling the reader, which then opens normally. */
    CHECK_EQ(IWMSyncReader_Open(reader, NULL), E_POINTER, "open-null");
    CHECK_EQ(IWMSyncReader_Open(reader, L"movie.wmv"), S_OK, "open-after-early-calls");
    CHECK_EQ(IWMSyncReader_Open(reader, L"movie.wmv"), E_UNEXPECTED, "open-twice");
    /* The second Open is refused and the reader still gives the first file from its start. */
    CHECK(next_time(reader, NULL) == 0, "open-twice-keeps-first");

    /* Outputs of what is not offered are cleared. */
    DWORD word = MARKER;
    BOOL flag = (BOOL)MARKER;
    void *props = MARKER_POINTER;
    /* Whatever refusal comes back, the output preset to the marker must end up zero or NULL. */
    CHECK(IWMSyncReader_GetStreamSelected(reader, 1, (WMT_STREAM_SELECTION *)&word) != S_OK && word == 0,
          "stream-selected-cleared");
    CHECK(IWMSyncReader_GetReadStreamSamples(reader, 1, &flag) != S_OK && flag == 0, "read-stream-samples-cleared");
    CHECK(IWMSyncReader_GetOutputProps(reader, 0, (IWMOutputMediaProps **)&props) != S_OK && props == NULL,
          "output-props-cleared");
    props = MARKER_POINTER;
    CHECK(IWMSyncReader_GetOutputFormat(reader, 0, 0, (IWMOutputMediaProps **)&props) != S_OK && props == NULL,
          "output-format-cleared");
    word = MARKER;
    CHECK(IWMSyncReader_GetMaxOutputSampleSize(reader, 0, &word) != S_OK && word == 0, "max-sample-size-cleared");
    /* A NULL output for the count is refused with E_POINTER. */
    CHECK_EQ(IWMSyncReader_GetOutputCount(reader, NULL), E_POINTER, "output-count-null");
    IWMSyncReader_Release(reader);

    IWMWriter *writer = MARKER_POINTER;
    /* No writer is made, and the output is cleared. */
    CHECK(WMCreateWriter(NULL, &writer) != S_OK && writer == NULL, "no-writer");
    CHECK_EQ(WMCreateSyncReader(NULL, 0, NULL), E_POINTER, "create-reader-null");

    IWMProfileManager *manager = NULL;
    CHECK_EQ(WMCreateProfileManager(&manager), S_OK, "profile-manager");
    if (manager) {
        low(manager);
        IWMProfileManager2 *manager2 = NULL;
        CHECK(IWMProfileManager_QueryInterface(manager, &IID_IWMProfileManager2, (void **)&manager2) == S_OK &&
                  manager2,
              "profile-manager-2");
        if (manager2) {
            WMT_VERSION version = (WMT_VERSION)MARKER;
            CHECK(IWMProfileManager2_GetSystemProfileVersion(manager2, &version) != S_OK && version == 0,
                  "profile-manager-version-cleared");
            IWMProfileManager2_Release(manager2);
        }
        profile = MARKER_POINTER;
        /* No empty profile is made and no system profiles are counted; both outputs must be
           cleared. */
        CHECK(IWMProfileManager_CreateEmptyProfile(manager, WMT_VER_9_0, &profile) != S_OK && profile == NULL,
              "empty-profile-refused");
        count = MARKER;
        CHECK(IWMProfileManager_GetSystemProfileCount(manager, &count) != S_OK && count == 0,
              "system-profiles-cleared");
        CHECK_EQ(IWMProfileManager_Release(manager), 0, "profile-manager-released");
    }
}

/* What is opened: the .wmv itself beside a .mov of its name (a smaller
   movie), the .mov in place of a missing .wmv, and files that are no
   movies or only inside the archive failing like missing ones. */
static void test_files(void)
{
    /* A .mov of the same name lies beside movie.wmv; a full 115,200-byte first sample shows the
       .wmv was read. */
    IWMSyncReader *reader = open_reader(L"movie.wmv", "open-wmv-not-its-mov");
    if (reader) {
        DWORD bytes = 0;
        CHECK(next_time(reader, &bytes) == 0 && bytes == kSampleBytes, "open-wmv-not-its-mov-size");
        IWMSyncReader_Release(reader);
    }
    /* Expected to open the .mov standing in for this name: its first sample is 160 × 120 × 3 / 2 =
       28,800 bytes, a quarter of movie.wmv's. */
    reader = open_reader(L"standin.WMV", "open-mov-for-missing-wmv");
    if (reader) {
        DWORD bytes = 0;
        int samples = 0;
        CHECK(next_time(reader, &bytes) == 0 && bytes == 160 * 120 * 3 / 2, "mov-for-missing-wmv-size");
        /* samples starts at 1 for the sample read by the check above; the cap of 200 stops a
           reader that never ends. */
        for (samples = 1; samples < 200 && next_time(reader, NULL) >= 0; ++samples)
            ;
        qintest_check(samples == 50, "mov-for-missing-wmv-samples", "samples", (DWORD)samples);
        IWMSyncReader_Release(reader);
    }

    static const WCHAR *const failing[] = {L"missing.wmv", L"empty.wmv", L"random.wmv", L"wmv-packed\\packed.wmv",
                                           L"wmv-packed\\packed.mov"};
    for (int i = 0; i < (int)(sizeof failing / sizeof failing[0]); ++i) {
        reader = new_reader();
        if (!reader)
            return;
        HRESULT result = IWMSyncReader_Open(reader, failing[i]);
        /* Every listed file, whatever is wrong with it, must give FILE_NOT_FOUND. */
        qintest_check(result == FILE_NOT_FOUND, "open-fails-like-missing", "answer", result);
        QWORD time = MARKER;
        /* The reader must stay unopened, refusing samples as it does before Open. */
        CHECK_EQ(IWMSyncReader_GetNextSample(reader, 1, NULL, &time, NULL, NULL, NULL, NULL), NS_E_INVALID_REQUEST,
                 "failed-open-no-movie");
        IWMSyncReader_Release(reader);
    }

    /* Sound only: opened, without a video stream. */
    reader = open_reader(L"tone.mp3", "open-sound-only");
    if (reader) {
        IWMProfile *profile = profile_of(reader);
        DWORD count = MARKER;
        /* The profile reports no streams, and asking stream 1 for a sample is refused with
           E_INVALIDARG. */
        CHECK(profile && IWMProfile_GetStreamCount(profile, &count) == S_OK && count == 0, "sound-only-no-streams");
        if (profile)
            IWMProfile_Release(profile);
        INSSBuffer *sample = MARKER_POINTER;
        QWORD time = MARKER;
        CHECK(IWMSyncReader_GetNextSample(reader, 1, &sample, &time, NULL, NULL, NULL, NULL) == E_INVALIDARG &&
                  sample == NULL,
              "sound-only-no-samples");
        IWMSyncReader_Release(reader);
    }

    /* A movie cut short gives its pictures up to the cut. */
    reader = open_reader(L"truncated.wmv", "open-truncated");
    if (reader) {
        int samples = 0;
        LONGLONG last = -1, time;
        /* last keeps the time of the final sample read, so the check can see at least one sample
           came. */
        while (samples < 200 && (time = next_time(reader, NULL)) >= 0) {
            last = time;
            ++samples;
        }
        /* Some but fewer than all 75 pictures, ended by NS_E_NO_MORE_SAMPLES. */
        qintest_check(samples > 0 && samples < kFrames, "truncated-samples", "samples", (DWORD)samples);
        CHECK(time == -(LONGLONG)(DWORD)NS_E_NO_MORE_SAMPLES && last >= 0, "truncated-ends");
        IWMSyncReader_Release(reader);
    }
}

void entry(void)
{
    /* Read first, since test_samples compares each picture against it. */
    gReference = read_reference();
    IWMSyncReader *reader = open_reader(L"movie.wmv", "open");
    /* test_profile releases this reader for the last time, so it is not released here. */
    if (reader) {
        test_samples(reader);
        test_ranges(reader);
        test_profile(reader);
    }
    test_profile_lifetime();
    test_order_and_outputs();
    test_files();
    /* Checked last, after every call to low has been made. */
    qintest_check(gHigh == 0, "objects-and-samples-below-2gb", "high pointers", (DWORD)gHigh);
    qintest_finish();
}
