/* X3DAudioCalculate against rows worked out from the documentation by
   x3d_rows.py (packed beside the program as x3d_rows.bin): distance,
   velocity components, Doppler, emitter angle and the stereo matrix within
   1e-4, whatever other flags a row asks for; then inputs that must leave
   the game's values untouched, and velocities at the speed of sound. */
#include "x3d.h"

/* The layout must match each packed record of x3d_rows.bin byte for byte. The listener and emitter
   arrays are each four xyz vectors in the order front, top, position, velocity. The curve array
   holds up to four (distance, setting) pairs, and points says how many are used. */
typedef struct {
    float listener[12];
    float emitter[12];
    float speed, scaler, dopplerScaler;
    UINT32 points;
    float curve[8];
    UINT32 flags;
    float distance, doppler, emitterComponent, listenerComponent, angle, left, right;
} Row;

/* Room for 600 rows; rows() also requires at least 500. */
static BYTE sRows[600 * sizeof(Row)];

static float absolute(float x)
{
    return x < 0 ? -x : x;
}

/* The tolerance is relative above magnitude 1 and absolute below it. An expected value of 2000
   allows ±0.2, while 0.3 allows ±1e-4. */
static int close_to(float actual, float expected)
{
    float scale = absolute(expected) > 1 ? absolute(expected) : 1;
    return absolute(actual - expected) <= 1e-4f * scale;
}

/* Words 0–2 go to out[0], 3–5 to out[1], 6–8 to out[2] and 9–11 to out[3]. */
static void copy_vectors(X3DVECTOR *out, const float *words)
{
    for (int i = 0; i < 4; ++i) {
        out[i].x = words[3 * i];
        out[i].y = words[3 * i + 1];
        out[i].z = words[3 * i + 2];
    }
}

static int check_row(const Row *row)
{
    X3DAUDIO_HANDLE handle;
    /* The handle is re-initialized for every row because each row carries its own speed of sound.
       Mask 3 sets the front-left and front-right speaker bits, matching the two destination
       channels. */
    X3DAudioInitialize(3, row->speed, handle);
    X3DAUDIO_LISTENER listener = {0};
    X3DVECTOR vectors[4];
    copy_vectors(vectors, row->listener);
    listener.OrientFront = vectors[0];
    listener.OrientTop = vectors[1];
    listener.Position = vectors[2];
    listener.Velocity = vectors[3];
    X3DAUDIO_EMITTER emitter = {0};
    copy_vectors(vectors, row->emitter);
    emitter.OrientFront = vectors[0];
    emitter.OrientTop = vectors[1];
    emitter.Position = vectors[2];
    emitter.Velocity = vectors[3];
    emitter.ChannelCount = 1;
    emitter.CurveDistanceScaler = row->scaler;
    emitter.DopplerScaler = row->dopplerScaler;
    X3DAUDIO_DISTANCE_CURVE_POINT points[4];
    /* The curve is attached only when the row has points. Otherwise pVolumeCurve stays null and
       the default curve applies. */
    X3DAUDIO_DISTANCE_CURVE curve = {points, row->points};
    for (UINT32 i = 0; i < row->points; ++i) {
        points[i].Distance = row->curve[2 * i];
        points[i].DSPSetting = row->curve[2 * i + 1];
    }
    if (row->points)
        emitter.pVolumeCurve = &curve;
    /* The -7 fill exposes an entry the library never wrote: it can only pass if the row itself
       expects -7 there. */
    float matrix[2] = {-7, -7};
    float delays[2] = {-7, -7};
    X3DAUDIO_DSP_SETTINGS settings = {0};
    settings.pMatrixCoefficients = matrix;
    settings.pDelayTimes = delays;
    settings.SrcChannelCount = 1;
    settings.DstChannelCount = 2;
    X3DAudioCalculate(handle, &listener, &emitter, row->flags, &settings);
    /* All seven values are compared whatever the flags are. A row without a flag must therefore
       hold exactly what the library leaves behind, such as 0 from the zeroed settings or -7 in the
       matrix. */
    int ok = close_to(settings.EmitterToListenerDistance, row->distance) && close_to(settings.DopplerFactor, row->doppler) &&
             close_to(settings.EmitterVelocityComponent, row->emitterComponent) &&
             close_to(settings.ListenerVelocityComponent, row->listenerComponent) &&
             close_to(settings.EmitterToListenerAngle, row->angle) && close_to(matrix[0], row->left) &&
             close_to(matrix[1], row->right);
    /* Delay, direct low-pass and reverb have no columns in a row. With one channel and no curves
       for them, they are checked with exact equality against zero delay, a coefficient of 1 and a
       reverb level of 0. */
    if (row->flags & X3DAUDIO_CALCULATE_DELAY)
        ok = ok && delays[0] == 0 && delays[1] == 0;
    if (row->flags & X3DAUDIO_CALCULATE_LPF_DIRECT)
        ok = ok && settings.LPFDirectCoefficient == 1.0f;
    if (row->flags & X3DAUDIO_CALCULATE_REVERB)
        ok = ok && settings.ReverbLevel == 0.0f;
    return ok;
}

static void rows(void)
{
    DWORD size = qintest_read_bytes("x3d_rows.bin", sRows, sizeof sRows);
    /* The file must hold at least 500 rows and must not end in a partial row. */
    CHECK(size >= 500 * sizeof(Row) && size % sizeof(Row) == 0, "rows-read");
    DWORD count = size / sizeof(Row), wrong = 0, firstWrong = 0xFFFFFFFF, extraFlags = 0;
    for (DWORD i = 0; i < count; ++i) {
        const Row *row = (const Row *)(sRows + i * sizeof(Row));
        /* Counts the rows that ask for DELAY, LPF_DIRECT, LPF_REVERB or REVERB (0x2|0x4|0x8|0x10),
           so the check at the end can require more than 50 of them. */
        extraFlags += (row->flags & 0x1E) != 0;
        if (!check_row(row)) {
            /* Only the first failing index is kept; it stays 0xFFFFFFFF when every row matches. */
            if (!wrong)
                firstWrong = i;
            ++wrong;
        }
    }
    qintest_check(wrong == 0, "rows-match-the-documented-law", "first row that differs", firstWrong);
    CHECK(extraFlags > 50, "rows-with-delay-filter-reverb-flags");
}

/* +x is the listener's right: an emitter there is louder on the right. */
static void sides(void)
{
    X3DAUDIO_HANDLE handle;
    X3DAudioInitialize(3, 343.5f, handle);
    /* The listener faces +z with +y up. */
    X3DAUDIO_LISTENER listener = {{0, 0, 1}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}, NULL};
    X3DAUDIO_EMITTER emitter = {0};
    emitter.ChannelCount = 1;
    emitter.CurveDistanceScaler = 100;
    emitter.DopplerScaler = 1;
    emitter.OrientFront.z = 1;
    /* At distance 10 the emitter is within the scaler of 100, so the near side gets full level 1
       and the far side 0.5. */
    emitter.Position.x = 10;
    float matrix[2];
    X3DAUDIO_DSP_SETTINGS settings = {0};
    settings.pMatrixCoefficients = matrix;
    settings.pDelayTimes = NULL;
    settings.SrcChannelCount = 1;
    settings.DstChannelCount = 2;
    X3DAudioCalculate(handle, &listener, &emitter, X3DAUDIO_CALCULATE_MATRIX, &settings);
    CHECK(matrix[1] == 1.0f && close_to(matrix[0], 0.5f), "emitter-at-plus-x-louder-right");
    emitter.Position.x = -10;
    X3DAudioCalculate(handle, &listener, &emitter, X3DAUDIO_CALCULATE_MATRIX, &settings);
    CHECK(matrix[0] == 1.0f && close_to(matrix[1], 0.5f), "emitter-at-minus-x-louder-left");
    /* The default curve: full level up to the scaler, then scaler / distance. */
    emitter.CurveDistanceScaler = 2;
    /* Straight ahead at distance 8 with scaler 2 gives 2 / 8 = 0.25, split evenly to both sides. */
    emitter.Position.x = 0;
    emitter.Position.z = 8;
    X3DAudioCalculate(handle, &listener, &emitter, X3DAUDIO_CALCULATE_MATRIX, &settings);
    CHECK(close_to(matrix[0], 0.25f) && close_to(matrix[1], 0.25f), "default-curve-inverse-law");
    /* Approaching a still listener at a tenth of the speed of sound. */
    emitter.Velocity.z = -34.35f;
    /* Emitter ahead at z = 8, closing at 34.35: factor = 343.5 / (343.5 − 34.35) = 343.5 / 309.15
       ≈ 1.111. */
    X3DAudioCalculate(handle, &listener, &emitter, X3DAUDIO_CALCULATE_DOPPLER, &settings);
    CHECK(close_to(settings.DopplerFactor, 343.5f / 309.15f), "doppler-approaching");
}

static void untouched(void)
{
    X3DAUDIO_HANDLE handle;
    X3DAudioInitialize(3, 343.5f, handle);
    X3DAUDIO_LISTENER listener = {{0, 0, 1}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}, NULL};
    X3DAUDIO_EMITTER emitter = {0};
    emitter.ChannelCount = 1;
    emitter.CurveDistanceScaler = 1;
    emitter.DopplerScaler = 1;
    emitter.Position.z = 3;
    /* Distance falls from 1 to 0.5, so the points run backwards. */
    X3DAUDIO_DISTANCE_CURVE_POINT backwards[2] = {{1, 1}, {0.5f, 0}};
    X3DAUDIO_DISTANCE_CURVE decreasing = {backwards, 2};
    X3DAUDIO_DISTANCE_CURVE empty = {backwards, 0};
    X3DAUDIO_DISTANCE_CURVE nothing = {NULL, 2};
    /* Each case spoils one input. The curve field indexes curves[] below: 0 no curve, 1
       decreasing, 2 no points, 3 null points. */
    static const struct {
        const char *name;
        int nullListener, nullEmitter, nullMatrix, curve;
    } kCases[] = {
        {"null-listener", 1, 0, 0, 0}, {"null-emitter", 0, 1, 0, 0},     {"null-matrix", 0, 0, 1, 0},
        {"curve-decreasing", 0, 0, 0, 1}, {"curve-no-points", 0, 0, 0, 2}, {"curve-null-points", 0, 0, 0, 3},
    };
    for (DWORD i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
        float matrix[2] = {-7, -7};
        X3DAUDIO_DSP_SETTINGS settings = {0};
    settings.pMatrixCoefficients = kCases[i].nullMatrix ? NULL : matrix;
    settings.pDelayTimes = NULL;
    settings.SrcChannelCount = 1;
    settings.DstChannelCount = 2;
        /* Distance and Doppler get sentinels as well, so the check shows that no field was
           written, not just the matrix. In the null-matrix case the local array is still checked
           and must stay at -7. */
        settings.EmitterToListenerDistance = -7;
        settings.DopplerFactor = -7;
        X3DAUDIO_DISTANCE_CURVE *curves[] = {NULL, &decreasing, &empty, &nothing};
        emitter.pVolumeCurve = curves[kCases[i].curve];
        X3DAudioCalculate(handle, kCases[i].nullListener ? NULL : &listener, kCases[i].nullEmitter ? NULL : &emitter,
                          X3DAUDIO_CALCULATE_MATRIX | X3DAUDIO_CALCULATE_DOPPLER, &settings);
        CHECK(matrix[0] == -7 && matrix[1] == -7 && settings.EmitterToListenerDistance == -7 &&
                  settings.DopplerFactor == -7,
              kCases[i].name);
    }
    /* Only reaching the next line is tested: a null settings pointer must not crash. */
    X3DAudioCalculate(handle, &listener, &emitter, X3DAUDIO_CALCULATE_MATRIX, NULL);
    CHECK(1, "null-settings-survived");
    /* Emitter and listener in one place: distance 0, factor 1, both sides at v. */
    emitter.pVolumeCurve = NULL;
    emitter.Position.z = 0;
    float matrix[2] = {-7, -7};
    X3DAUDIO_DSP_SETTINGS settings = {0};
    settings.pMatrixCoefficients = matrix;
    settings.pDelayTimes = NULL;
    settings.SrcChannelCount = 1;
    settings.DstChannelCount = 2;
    /* 0x61 is MATRIX | DOPPLER | EMITTER_ANGLE. At distance 0, within scaler 1, both sides get
       full level 1. */
    X3DAudioCalculate(handle, &listener, &emitter, 0x61, &settings);
    CHECK(settings.EmitterToListenerDistance == 0 && settings.DopplerFactor == 1 && matrix[0] == 1 && matrix[1] == 1,
          "same-place");
}

/* The Doppler factor where it would divide by zero or has nothing to
   divide: a velocity at the speed of sound is held just below it, and a
   speed of sound that is not above 0, or a velocity that is not a number,
   is refused with nothing written. */
static void speed_of_sound(void)
{
    X3DAUDIO_LISTENER listener = {{0, 0, 1}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}, NULL};
    X3DAUDIO_EMITTER emitter = {0};
    emitter.ChannelCount = 1;
    emitter.CurveDistanceScaler = 1;
    emitter.DopplerScaler = 1;
    /* The emitter is 10 ahead on z, so a negative emitter z velocity approaches the listener and a
       negative listener z velocity moves it away. */
    emitter.Position.z = 10;
    X3DAUDIO_DSP_SETTINGS settings = {0};
    settings.SrcChannelCount = 1;
    settings.DstChannelCount = 2;
    X3DAUDIO_HANDLE handle;
    X3DAudioInitialize(3, 343.5f, handle);
    static const struct {
        const char *name;
        float emitterZ, listenerZ;
    } kAtSpeed[] = {
        {"doppler-emitter-at-speed-of-sound", -343.5f, 0},
        {"doppler-emitter-past-speed-of-sound", -400.0f, 0},
        {"doppler-listener-at-speed-of-sound", 0, -343.5f},
    };
    for (DWORD i = 0; i < sizeof kAtSpeed / sizeof kAtSpeed[0]; ++i) {
        emitter.Velocity.z = kAtSpeed[i].emitterZ;
        listener.Velocity.z = kAtSpeed[i].listenerZ;
        settings.DopplerFactor = -7;
        X3DAudioCalculate(handle, &listener, &emitter, X3DAUDIO_CALCULATE_DOPPLER, &settings);
        float factor = settings.DopplerFactor;
        /* Finite: not NaN, not infinite; approaching raises it, receding lowers it. */
        int finite = factor == factor && factor - factor == 0;
        /* An emitter moving at or past the speed of sound must give a huge but finite factor above
           1000. A listener receding at that speed must give a factor in [0, 0.001). */
        int ok = kAtSpeed[i].listenerZ ? factor >= 0 && factor < 1e-3f : factor > 1000;
        /* Reports the raw float bits, so a NaN or infinity shows up in the failure detail. */
        union { float value; DWORD bits; } seen = {factor};
        qintest_check(finite && ok, kAtSpeed[i].name, "DopplerFactor bits", seen.bits);
    }
    /* The same tenth-of-speed approach that succeeds in sides(), so only the speed of sound
       differs between the cases. */
    emitter.Velocity.z = -34.35f;
    listener.Velocity.z = 0;
    static const struct {
        const char *name;
        float speed;
    } kRefused[] = {{"speed-of-sound-0-refused", 0}, {"speed-of-sound-negative-refused", -343.5f}};
    for (DWORD i = 0; i < sizeof kRefused / sizeof kRefused[0]; ++i) {
        /* The handle is cleared so that state from the earlier 343.5 initialization cannot let
           Calculate succeed after a refused initialization. */
        BYTE *bytes = handle;
        for (DWORD b = 0; b < sizeof(X3DAUDIO_HANDLE); ++b)
            bytes[b] = 0;
        X3DAudioInitialize(3, kRefused[i].speed, handle);
        settings.DopplerFactor = -7;
        settings.EmitterToListenerDistance = -7;
        X3DAudioCalculate(handle, &listener, &emitter, X3DAUDIO_CALCULATE_DOPPLER, &settings);
        CHECK(settings.DopplerFactor == -7 && settings.EmitterToListenerDistance == -7, kRefused[i].name);
    }
    /* A velocity that is not a number gives no factor to hand back. */
    X3DAudioInitialize(3, 343.5f, handle);
    union {
        DWORD bits;
        float value;
    } notNumber = {0x7FC00000};
    emitter.Velocity.z = notNumber.value;
    settings.DopplerFactor = -7;
    settings.EmitterToListenerDistance = -7;
    X3DAudioCalculate(handle, &listener, &emitter, X3DAUDIO_CALCULATE_DOPPLER, &settings);
    CHECK(settings.DopplerFactor == -7 && settings.EmitterToListenerDistance == -7, "doppler-nan-velocity-refused");
}

/* Runs the four groups in order and calls qintest_finish only after every check has run. */
void entry(void)
{
    rows();
    sides();
    untouched();
    speed_of_sound();
    qintest_finish();
}
