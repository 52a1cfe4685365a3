/* The D3DX10 math functions on a table of rows: each row's inputs and the
   function's outputs go, as bit patterns, into d3dx10.txt (DataChanges of
   the game data folder), where d3dx10_check.py recomputes every row with
   python's own arithmetic (struct's 'e' for halves). Here only what needs
   no oracle: the returned pointers, the parallel line's null, and the
   creators' refusals with their outputs written null. mingw has no header
   for D3DX10, so its functions are declared here. */
#include "qincalls.h"

/* Hand-made layouts the DLL reads by offset: Matrix is 16 floats with the translation in
   m[12..14], as world below puts 1, -2, 3 there. */
typedef struct { float x, y, z; } Vec3;
typedef struct { float a, b, c, d; } Plane;
typedef struct { float m[16]; } Matrix;
typedef struct { INT TopLeftX, TopLeftY; UINT Width, Height; float MinDepth, MaxDepth; } Viewport;

/* Each of the math functions is expected to return its first argument; the checks below compare
   that pointer with the output's address. */
__declspec(dllimport) Vec3 *WINAPI D3DXVec3Project(Vec3 *, const Vec3 *, const Viewport *, const Matrix *,
                                                   const Matrix *, const Matrix *);
__declspec(dllimport) Matrix *WINAPI D3DXMatrixPerspectiveOffCenterLH(Matrix *, float, float, float, float, float,
                                                                      float);
__declspec(dllimport) float *WINAPI D3DXFloat16To32Array(float *, const WORD *, UINT);
__declspec(dllimport) WORD *WINAPI D3DXFloat32To16Array(WORD *, const float *, UINT);
__declspec(dllimport) Plane *WINAPI D3DXPlaneFromPointNormal(Plane *, const Vec3 *, const Vec3 *);
__declspec(dllimport) Vec3 *WINAPI D3DXPlaneIntersectLine(Vec3 *, const Plane *, const Vec3 *, const Vec3 *);
/* Fourteen arguments, the same count stack_clean_up lists for this export. */
__declspec(dllimport) HRESULT WINAPI D3DX10CreateEffectFromMemory(const void *, SIZE_T, const char *, const void *,
                                                                  void *, const char *, UINT, UINT, void *, void *,
                                                                  void *, void **, void **, HRESULT *);
__declspec(dllimport) HRESULT WINAPI D3DX10CreateFontIndirectA(void *, const void *, void **);
__declspec(dllimport) HRESULT WINAPI D3DX10CreateTextureFromMemory(void *, const void *, SIZE_T, void *, void *,
                                                                   void **, HRESULT *);

/* The results file every table row is written to; put requires it open. */
static HANDLE gOut;

/* Writes a NUL-terminated string, its length counted by hand, with no newline added. */
static void put(const char *text)
{
    DWORD length = 0, written;
    while (text[length])
        ++length;
    WriteFile(gOut, text, length, &written, NULL);
}

/* Reads the float's exact 32 bits through a union, so signed zeros, denormals and NaN payloads
   reach the file unchanged. */
static DWORD bits(float value)
{
    union { float f; DWORD d; } u;
    u.f = value;
    return u.d;
}

/* The inverse of bits: the tables hold exact patterns, which a decimal literal could not spell for
   NaNs and denormals. */
static float from_bits(DWORD value)
{
    union { float f; DWORD d; } u;
    u.d = value;
    return u.f;
}

/* Each value becomes a space and eight lowercase hex digits: 9 characters plus the NUL fit in
   text[16]. */
static void put_floats(const float *values, int count)
{
    char text[16];
    for (int i = 0; i < count; ++i) {
        wsprintfA(text, " %08x", (unsigned)bits(values[i]));
        put(text);
    }
}

/* Half-precision inputs as raw 16-bit patterns; each gives one "h2f" row. */
static const WORD kHalves[] = {0x0000, 0x8000, 0x0001, 0x8001, 0x03FF, 0x0400, 0x3C00, 0x3555, 0xC000,
                               0x7BFF, 0xFBFF, 0x7C00, 0xFC00, 0x7E00, 0x7C01, 0xFE00, 0x1234, 0x5A5A};
/* Floats as bit patterns: zeros, ordinary values, the largest half and
   what rounds past it, halfway ties at both ends of the range, denormal
   halves, infinities and NaN. */
static const DWORD kFloats[] = {
    0x00000000, 0x80000000, 0x3F800000, 0x3EAAAAAB, 0xC0200000, 0x477FE000, 0x477FEFFF, 0x477FF000,
    0x49742400, 0x7F800000, 0xFF800000, 0x7FC00000, 0xFFC00000, 0x33800000, 0x33000000, 0x33400000,
    0x33C00000, 0x38800000, 0x387FC000, 0x38000000, 0x3F801000, 0x3F803000, 0x3F801001, 0x2EDBE6FF,
    0x00000001, 0x80400000, 0x42F6E979, 0xC479FFFF,
};

/* Point then normal, six floats per row, the order the "plane" rows print them. */
static const float kPlaneRows[][6] = {
    {0, 0, 0, 0, 1, 0}, {1, 2, 3, 0, 0, 1}, {-4.5f, 2.25f, 8, 0.6f, 0.8f, 0}, {10, -3, 7, 1, 2, 3},
    {1e-3f, 1e3f, -2, -0.5f, 0.25f, 4},
};

/* Plane, then the line's two points. The last two rows lie parallel. */
static const float kIntersectRows[][10] = {
    {0, 1, 0, 0, 0, 5, 0, 0, -5, 0},     {0, 0, 1, -3, 1, 1, 0, 2, 3, 10},
    {1, 2, 3, 4, -1, -1, -1, 5, 7, 2},   {0.6f, 0.8f, 0, -10, 0, 0, 0, 30, 40, 0},
    {0, 1, 0, -2, 0, 1, 0, 5, 1, 5},     {1, 1, 0, 0, 0, 0, 0, 1, -1, 7},
};

/* Left, right, bottom, top, near and far in D3DXMatrixPerspectiveOffCenterLH's argument order; the
   second row has bottom 480 and top 0. */
static const float kOffCenterRows[][6] = {
    {-1, 1, -1, 1, 1, 101}, {0, 640, 480, 0, 0.1f, 1000}, {-3, 5, -2, 7, 0.5f, 50}, {-0.1f, 0.3f, -0.2f, 0.05f, 0.01f, 9},
};

/* Converts each table with one call over all its elements, then writes one row per element with
   input and output as bit patterns. */
static void halves(void)
{
    char text[32];
    float out[sizeof kHalves / sizeof kHalves[0]];
    UINT count = sizeof kHalves / sizeof kHalves[0];
    CHECK(D3DXFloat16To32Array(out, kHalves, count) == out, "half-to-float-returns-out");
    for (UINT i = 0; i < count; ++i) {
        wsprintfA(text, "h2f %04x", kHalves[i]);
        put(text);
        put_floats(&out[i], 1);
        put("\n");
    }
    float in[sizeof kFloats / sizeof kFloats[0]];
    /* One slot more than the inputs holds a sentinel, so any write past `count` halves shows as a
       changed last slot. */
    WORD back[sizeof kFloats / sizeof kFloats[0] + 1];
    count = sizeof kFloats / sizeof kFloats[0];
    for (UINT i = 0; i < count; ++i)
        in[i] = from_bits(kFloats[i]);
    back[count] = 0xBEEF;
    CHECK(D3DXFloat32To16Array(back, in, count) == back, "float-to-half-returns-out");
    CHECK_EQ(back[count], 0xBEEF, "float-to-half-no-write-past");
    for (UINT i = 0; i < count; ++i) {
        wsprintfA(text, "f2h %08x %04x\n", (unsigned)kFloats[i], back[i]);
        put(text);
    }
}

static void planes(void)
{
    for (UINT i = 0; i < sizeof kPlaneRows / sizeof kPlaneRows[0]; ++i) {
        const float *row = kPlaneRows[i];
        Vec3 point = {row[0], row[1], row[2]}, normal = {row[3], row[4], row[5]};
        Plane plane;
        CHECK(D3DXPlaneFromPointNormal(&plane, &point, &normal) == &plane, "plane-returns-out");
        put("plane");
        put_floats(row, 6);
        put(" :");
        put_floats(&plane.a, 4);
        put("\n");
    }
    /* Counts answers that are not &out; two rows of kIntersectRows are parallel, so exactly 2 are
       expected. */
    int nulls = 0;
    for (UINT i = 0; i < sizeof kIntersectRows / sizeof kIntersectRows[0]; ++i) {
        const float *row = kIntersectRows[i];
        Plane plane = {row[0], row[1], row[2], row[3]};
        Vec3 a = {row[4], row[5], row[6]}, b = {row[7], row[8], row[9]};
        /* Filled with 1234 so a null answer can be shown to have left the output untouched. */
        Vec3 out = {1234, 1234, 1234};
        Vec3 *answer = D3DXPlaneIntersectLine(&out, &plane, &a, &b);
        put("intersect");
        put_floats(row, 10);
        if (answer == &out) {
            put(" :");
            put_floats(&out.x, 3);
        } else {
            ++nulls;
            put(" : null");
            CHECK(answer == NULL && out.x == 1234 && out.y == 1234 && out.z == 1234, "parallel-null-untouched");
        }
        put("\n");
    }
    CHECK_EQ(nulls, 2, "parallel-lines-null");
}

static void matrices(void)
{
    for (UINT i = 0; i < sizeof kOffCenterRows / sizeof kOffCenterRows[0]; ++i) {
        const float *r = kOffCenterRows[i];
        Matrix m;
        /* Each byte set to 0xCD, so any element the function leaves unwritten prints as cdcdcdcd
           rather than as a plausible zero. */
        FillMemory(&m, sizeof m, 0xCD);
        CHECK(D3DXMatrixPerspectiveOffCenterLH(&m, r[0], r[1], r[2], r[3], r[4], r[5]) == &m, "offcenter-returns-out");
        put("offcenter");
        put_floats(r, 6);
        put(" :");
        put_floats(m.m, 16);
        put("\n");
    }
    /* Points through a world, a view and a projection matrix into viewports. */
    static const Matrix world = {{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, -2, 3, 1}};
    static const Matrix view = {{0.8f, 0, -0.6f, 0, 0, 1, 0, 0, 0.6f, 0, 0.8f, 0, -1, 0.5f, 12, 1}};
    Matrix projection;
    /* Built once and written out in full on every project row with view and world, so the checker
       gets every matrix as exact bits. */
    D3DXMatrixPerspectiveOffCenterLH(&projection, -1.5f, 1.5f, -1, 1, 1, 200);
    static const float points[][3] = {{0, 0, 0}, {1, 1, 1}, {-3, 2, 0.5f}, {4, -4, 10}};
    static const Viewport viewports[] = {{0, 0, 640, 480, 0, 1}, {100, 50, 320, 200, 0.25f, 0.75f}};
    /* Two viewports by four points: eight "project" rows. */
    for (UINT v = 0; v < 2; ++v) {
        for (UINT p = 0; p < 4; ++p) {
            Vec3 point = {points[p][0], points[p][1], points[p][2]};
            Vec3 out;
            const Viewport *vp = &viewports[v];
            /* Argument order: output, point, viewport, projection, view, world. */
            CHECK(D3DXVec3Project(&out, &point, vp, &projection, &view, &world) == &out, "project-returns-out");
            char text[64];
            put("project");
            put_floats(points[p], 3);
            /* The viewport's integers go out in decimal, its two depths as float bit patterns. */
            wsprintfA(text, " %d %d %u %u", vp->TopLeftX, vp->TopLeftY, vp->Width, vp->Height);
            put(text);
            put_floats(&vp->MinDepth, 2);
            put_floats(projection.m, 16);
            put_floats(view.m, 16);
            put_floats(world.m, 16);
            put(" :");
            put_floats(&out.x, 3);
            put("\n");
        }
    }
}

/* Each output starts non-null, so the checks show that a refusal writes NULL, and result starts
   other than E_NOTIMPL to show the texture call wrote it. */
static void creators(void)
{
    void *effect = (void *)0x1234, *errors = (void *)0x1234, *font = (void *)0x1234, *texture = (void *)0x1234;
    HRESULT result = 0x1234;
    CHECK_EQ(D3DX10CreateEffectFromMemory("x", 1, "x", NULL, NULL, "fx_4_0", 0, 0, NULL, NULL, NULL, &effect, &errors,
                                          NULL),
             E_NOTIMPL, "effect-refused");
    CHECK(effect == NULL && errors == NULL, "effect-outputs-null");
    CHECK_EQ(D3DX10CreateFontIndirectA(NULL, NULL, &font), E_NOTIMPL, "font-refused");
    CHECK(font == NULL, "font-null");
    CHECK_EQ(D3DX10CreateTextureFromMemory(NULL, "x", 1, NULL, NULL, &texture, &result), E_NOTIMPL,
             "texture-refused");
    CHECK(texture == NULL && result == E_NOTIMPL, "texture-outputs-written");
}

/* Every export removes exactly its Windows argument list from the stack
   (called with zeros: null outputs make each answer without writing). */
static void stack_clean_up(void)
{
    /* Argument counts are in 4-byte slots, the number each export is expected to remove from the
       stack. */
    static const struct { const char *name; int arguments; } exports[] = {
        {"D3DX10CreateEffectPoolFromFileA", 11}, {"D3DX10CreateEffectPoolFromFileW", 11},
        {"D3DX10SaveTextureToFileA", 3}, {"D3DX10SaveTextureToFileW", 3}, {"D3DX10CreateTextureFromMemory", 7},
        {"D3DX10GetImageInfoFromMemory", 5}, {"D3DX10CreateShaderResourceViewFromMemory", 7},
        {"D3DX10CreateShaderResourceViewFromFileA", 6}, {"D3DX10CreateShaderResourceViewFromFileW", 6},
        {"D3DX10CreateEffectFromMemory", 14}, {"D3DX10CreateEffectPoolFromMemory", 13}, {"D3DXVec3Project", 6},
        {"D3DXMatrixPerspectiveOffCenterLH", 7}, {"D3DX10CreateFontIndirectA", 3}, {"D3DX10CreateFontIndirectW", 3},
        {"D3DXFloat16To32Array", 3}, {"D3DXFloat32To16Array", 3}, {"D3DXPlaneFromPointNormal", 3},
        {"D3DX10CreateEffectFromFileA", 12}, {"D3DX10CreateEffectFromFileW", 12}, {"D3DXPlaneIntersectLine", 4},
    };
    /* Sixteen zero slots cover the largest count in the table, 14. */
    static const DWORD zeros[16];
    /* GetModuleHandleA loads nothing: it finds the DLL only if it is already mapped into the
       process. */
    HMODULE module = GetModuleHandleA("d3dx10_43.dll");
    int found = 0, balanced = 0;
    for (UINT i = 0; i < sizeof exports / sizeof exports[0]; ++i) {
        void *function = (void *)GetProcAddress(module, exports[i].name);
        if (!function) {
            qintest_check(0, "export-present", exports[i].name, i);
            continue;
        }
        ++found;
        int ok = 0;
        /* ok is what call_stdcall reports for the call; a failure is logged under the export's
           name with its argument count. */
        call_stdcall(function, zeros, exports[i].arguments, &ok);
        if (!ok)
            qintest_check(0, "export-stack-clean-up", exports[i].name, exports[i].arguments);
        balanced += ok;
    }
    /* The table lists 21 exports, so both totals must reach 21. */
    CHECK_EQ(found, 21, "exports-present");
    CHECK_EQ(balanced, 21, "exports-clean-their-arguments");
}

void entry(void)
{
    stack_clean_up();
    /* CREATE_ALWAYS truncates any earlier results, so the file holds only this run's rows. */
    gOut = CreateFileA("d3dx10.txt", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    CHECK(gOut != INVALID_HANDLE_VALUE, "results-file");
    halves();
    planes();
    matrices();
    creators();
    CloseHandle(gOut);
    qintest_finish();
}
