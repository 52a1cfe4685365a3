/* Render, texture stage and sampler states, textures, transforms, lights,
   the palette and clip status as a game sets and reads them: one table per
   family, the refusals leaving what was stored, and every getter refusing
   a null pointer without writing anything. */
#include "devicetest.h"

/* Device under test, set by run and shared by every part. */
static IDirect3DDevice9 *gDevice;

/* One SetRenderState call, with the HRESULT it must return and the value read back afterwards. */
struct StateCase {
    const char *name;
    DWORD state;
    DWORD value;
    HRESULT answer;
    DWORD stored; /* what GetRenderState gives afterwards */
};

static void render_states(void)
{
    IDirect3DDevice9 *d = gDevice;
    /* Rows run in order and depend on each other. The two refused ALPHAFUNC rows expect the 2
       stored by the row before, and ZFUNC 9 is set twice to show that a repeat is accepted. */
    static const struct StateCase kCases[] = {
        {"zenable", D3DRS_ZENABLE, 0, S_OK, 0},
        {"alphafunc-less", D3DRS_ALPHAFUNC, 2, S_OK, 2},
        {"alphafunc-0-refused", D3DRS_ALPHAFUNC, 0, D3DERR_INVALIDCALL, 2},
        {"alphafunc-9-refused", D3DRS_ALPHAFUNC, 9, D3DERR_INVALIDCALL, 2},
        {"srcblend-bothsrcalpha", D3DRS_SRCBLEND, D3DBLEND_BOTHSRCALPHA, S_OK, D3DBLEND_BOTHSRCALPHA},
        {"zfunc-9-stored", D3DRS_ZFUNC, 9, S_OK, 9},
        {"zfunc-9-again", D3DRS_ZFUNC, 9, S_OK, 9},
        {"fog-end-equals-start", D3DRS_FOGEND, 0, S_OK, 0},
        {"unsupported-state-42", 42, 5, S_OK, 5},
    };
    for (unsigned i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
        const struct StateCase *c = &kCases[i];
        CHECK_EQ(d->lpVtbl->SetRenderState(d, c->state, c->value), c->answer, c->name);
        DWORD stored = 0xDEADBEEF;
        CHECK_EQ(d->lpVtbl->GetRenderState(d, c->state, &stored), S_OK, c->name);
        CHECK_EQ(stored, c->stored, c->name);
    }
    /* State numbers that both SetRenderState and GetRenderState refuse, with the out value left at
       0x1234. */
    static const DWORD kInvalid[] = {1, 6, 17, 39, 64, 95, 144, 153, 164, 196, 197, 256, 0xFFFFFFFF};
    for (unsigned i = 0; i < sizeof kInvalid / sizeof kInvalid[0]; ++i) {
        DWORD value = 0x1234;
        CHECK_EQ(d->lpVtbl->SetRenderState(d, kInvalid[i], 1), D3DERR_INVALIDCALL, "invalid-state-set");
        CHECK_EQ(d->lpVtbl->GetRenderState(d, kInvalid[i], &value), D3DERR_INVALIDCALL, "invalid-state-get");
        CHECK_EQ(value, 0x1234, "invalid-state-unwritten");
    }
}

static void stage_and_sampler_states(void)
{
    IDirect3DDevice9 *d = gDevice;
    DWORD value = 0;
    /* Sampler 257 is accepted and stored, while 256 and 0x7FFFFFFF are refused. */
    CHECK_EQ(d->lpVtbl->SetSamplerState(d, 257, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP), S_OK, "sampler-257");
    CHECK(d->lpVtbl->GetSamplerState(d, 257, D3DSAMP_ADDRESSU, &value) == S_OK && value == D3DTADDRESS_CLAMP,
          "sampler-257-stored");
    CHECK_EQ(d->lpVtbl->SetSamplerState(d, 256, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP), D3DERR_INVALIDCALL,
             "sampler-256");
    CHECK_EQ(d->lpVtbl->SetSamplerState(d, 0x7FFFFFFF, D3DSAMP_ADDRESSU, 1), D3DERR_INVALIDCALL, "sampler-huge");
    CHECK_EQ(d->lpVtbl->SetSamplerState(d, 0, 14, 1), D3DERR_INVALIDCALL, "sampler-type-14");

    DWORD passes = 0x55;
    /* With default state the device validates in one pass. */
    CHECK(d->lpVtbl->ValidateDevice(d, &passes) == S_OK && passes == 1, "validate");
    /* MINFILTER 0 on sampler 15 makes ValidateDevice fail without writing passes. Setting it back
       to 1 afterwards keeps later validation passing. */
    CHECK_EQ(d->lpVtbl->SetSamplerState(d, 15, D3DSAMP_MINFILTER, 0), S_OK, "minfilter-none-15");
    passes = 0x55;
    CHECK_EQ(d->lpVtbl->ValidateDevice(d, &passes), D3DERR_UNSUPPORTEDTEXTUREFILTER, "validate-minfilter-none");
    CHECK_EQ(passes, 0x55, "validate-passes-unwritten");
    d->lpVtbl->SetSamplerState(d, 15, D3DSAMP_MINFILTER, 1);

    /* Stage 8 and stage state type 25 are refused, type 25 also on the get side. */
    CHECK_EQ(d->lpVtbl->SetTextureStageState(d, 8, D3DTSS_COLOROP, 1), D3DERR_INVALIDCALL, "stage-8");
    CHECK_EQ(d->lpVtbl->SetTextureStageState(d, 0, 25, 1), D3DERR_INVALIDCALL, "stage-type-25");
    CHECK_EQ(d->lpVtbl->GetTextureStageState(d, 0, 25, &value), D3DERR_INVALIDCALL, "stage-type-25-get");
    /* -0.0 over +0.0 is no change: +0.0 stays. */
    CHECK_EQ(d->lpVtbl->SetTextureStageState(d, 1, D3DTSS_BUMPENVLSCALE, 0x80000000), S_OK, "bump-scale-minus-0");
    /* 0x80000000 is the bit pattern of -0.0f; reading back 0 shows that the +0.0 bits were kept. */
    CHECK(d->lpVtbl->GetTextureStageState(d, 1, D3DTSS_BUMPENVLSCALE, &value) == S_OK && value == 0,
          "bump-scale-plus-0-kept");
}

/* Checks binding counts and refusals: one reference per binding, rebinding the same texture, a
   system-memory texture and stage 256. */
static void textures(void)
{
    IDirect3DDevice9 *d = gDevice;
    IDirect3DTexture9 *texture = NULL, *system = NULL, *got = NULL;
    CHECK_EQ(d->lpVtbl->CreateTexture(d, 16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, (void **)&texture, NULL),
             S_OK, "texture");
    CHECK_EQ(d->lpVtbl->CreateTexture(d, 16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, (void **)&system, NULL),
             S_OK, "system-texture");
    if (!texture || !system)
        return;
    CHECK_EQ(d->lpVtbl->SetTexture(d, 0, texture), S_OK, "set-texture");
    /* 2 counts the caller and the device binding. */
    CHECK_EQ(ref_count(texture), 2, "set-texture-one-reference");
    CHECK_EQ(d->lpVtbl->SetTexture(d, 0, texture), S_OK, "set-texture-again");
    CHECK_EQ(ref_count(texture), 2, "set-texture-again-no-reference");
    /* The system-memory texture is refused, and the texture already bound stays bound. */
    CHECK_EQ(d->lpVtbl->SetTexture(d, 0, system), D3DERR_INVALIDCALL, "set-system-texture");
    CHECK(d->lpVtbl->GetTexture(d, 0, &got) == S_OK && got == texture, "system-texture-kept-bound");
    if (got)
        got->lpVtbl->Release(got);
    CHECK_EQ(d->lpVtbl->SetTexture(d, 256, texture), D3DERR_INVALIDCALL, "set-texture-256");
    CHECK_EQ(d->lpVtbl->SetTexture(d, 0, NULL), S_OK, "unset-texture");
    CHECK_EQ(ref_count(texture), 1, "unset-texture-released");
    CHECK_EQ(texture->lpVtbl->Release(texture), 0, "texture-release");
    CHECK_EQ(system->lpVtbl->Release(system), 0, "system-texture-release");
}

/* Diagonal matrix (factor, factor, factor, 1) with zeros elsewhere. */
static D3DMATRIX scaling(float factor)
{
    D3DMATRIX m;
    memset(&m, 0, sizeof m);
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = i == 3 ? 1.0f : factor;
    return m;
}

static void transforms(void)
{
    IDirect3DDevice9 *d = gDevice;
    D3DMATRIX two = scaling(2.0f), got;
    CHECK_EQ(d->lpVtbl->SetTransform(d, D3DTS_WORLDMATRIX(1), &two), S_OK, "world-1");
    CHECK(d->lpVtbl->GetTransform(d, D3DTS_WORLDMATRIX(1), &got) == S_OK && got.m[1][1] == 2.0f, "world-1-stored");
    /* Transform state 1 is refused when set directly but accepted while recording; the block then
       refuses Apply. */
    CHECK_EQ(d->lpVtbl->SetTransform(d, 1, &two), D3DERR_INVALIDCALL, "state-1-refused");
    CHECK_EQ(d->lpVtbl->BeginStateBlock(d), S_OK, "state-1-begin");
    CHECK_EQ(d->lpVtbl->SetTransform(d, 1, &two), S_OK, "state-1-recorded");
    IDirect3DStateBlock9 *block = NULL;
    CHECK_EQ(d->lpVtbl->EndStateBlock(d, &block), S_OK, "state-1-end");
    if (block) {
        CHECK_EQ(block->lpVtbl->Apply(block), D3DERR_INVALIDCALL, "state-1-apply-refused");
        block->lpVtbl->Release(block);
    }

    /* MultiplyTransform: the given matrix times the stored one. */
    D3DMATRIX translate = scaling(1.0f);
    /* Identity with 5 in m[3][0], an x translation in the row-vector layout. */
    translate.m[3][0] = 5.0f;
    CHECK_EQ(d->lpVtbl->SetTransform(d, D3DTS_VIEW, &two), S_OK, "view");
    CHECK_EQ(d->lpVtbl->MultiplyTransform(d, D3DTS_VIEW, &translate), S_OK, "multiply");
    /* Example: translate times view takes row 3 (5,0,0,1) times diag(2,2,2,1), giving (10,0,0,1).
       So m[3][0] is 10 and m[0][0] is 2. The opposite order would give m[3][0] = 5. */
    CHECK(d->lpVtbl->GetTransform(d, D3DTS_VIEW, &got) == S_OK && got.m[0][0] == 2.0f && got.m[3][0] == 10.0f &&
              got.m[3][3] == 1.0f,
          "multiply-product");
    CHECK_EQ(d->lpVtbl->MultiplyTransform(d, 1, &translate), D3DERR_INVALIDCALL, "multiply-state-1");
}

/* Point light with range 10, red diffuse 1, Attenuation0 1 and the given Attenuation1; every other
   field is zero. */
static D3DLIGHT9 point_light(float attenuation1)
{
    D3DLIGHT9 light;
    memset(&light, 0, sizeof light);
    light.Type = D3DLIGHT_POINT;
    light.Diffuse.r = 1.0f;
    light.Range = 10.0f;
    light.Attenuation0 = 1.0f;
    light.Attenuation1 = attenuation1;
    return light;
}

static void lights(void)
{
    IDirect3DDevice9 *d = gDevice;
    D3DLIGHT9 light = point_light(0.0f), got;
    BOOL enabled = 7;
    /* The default light for an index never set. */
    CHECK_EQ(d->lpVtbl->GetLight(d, 5, &got), D3DERR_INVALIDCALL, "never-set-light");
    CHECK_EQ(d->lpVtbl->LightEnable(d, 5, TRUE), S_OK, "enable-unset-light");
    CHECK(d->lpVtbl->GetLight(d, 5, &got) == S_OK && got.Type == D3DLIGHT_DIRECTIONAL && got.Diffuse.r == 1.0f &&
              got.Diffuse.a == 0.0f && got.Direction.z == 1.0f,
          "default-light");
    /* Disabling 5 keeps it from taking one of the eight enable slots used next. */
    CHECK_EQ(d->lpVtbl->LightEnable(d, 5, FALSE), S_OK, "disable-5");

    /* Enabling 3, 1, 2 and then six more: the ninth stays off. */
    static const DWORD kOrder[] = {3, 1, 2, 10, 11, 12, 13, 14, 15};
    for (unsigned i = 0; i < 9; ++i) {
        CHECK_EQ(d->lpVtbl->SetLight(d, kOrder[i], &light), S_OK, "set-light");
        /* 128 as the enable flag shows that any nonzero value enables. */
        CHECK_EQ(d->lpVtbl->LightEnable(d, kOrder[i], 128), S_OK, "enable-light");
    }
    for (unsigned i = 0; i < 9; ++i) {
        enabled = 7;
        /* enabled is reset to 7 before each read so that a GetLightEnable that writes nothing
           fails. The first eight in kOrder read TRUE and the ninth, 15, reads FALSE. */
        CHECK(d->lpVtbl->GetLightEnable(d, kOrder[i], &enabled) == S_OK && enabled == (i < 8 ? TRUE : FALSE),
              i < 8 ? "light-enabled" : "ninth-light-off");
    }
    CHECK_EQ(d->lpVtbl->LightEnable(d, 3, FALSE), S_OK, "free-a-slot");
    /* Disabling light 3 frees a slot, so enabling 15 now takes effect. */
    CHECK_EQ(d->lpVtbl->LightEnable(d, 15, TRUE), S_OK, "ninth-takes-the-freed-slot");
    CHECK(d->lpVtbl->GetLightEnable(d, 15, &enabled) == S_OK && enabled == TRUE, "ninth-now-on");

    D3DLIGHT9 negative = point_light(-1.0f);
    /* Negative Attenuation1 on a point light is refused, also while recording. The same values
       pass once the type is directional. */
    CHECK_EQ(d->lpVtbl->SetLight(d, 20, &negative), D3DERR_INVALIDCALL, "negative-attenuation");
    d->lpVtbl->BeginStateBlock(d);
    CHECK_EQ(d->lpVtbl->SetLight(d, 20, &negative), D3DERR_INVALIDCALL, "negative-attenuation-recording");
    IDirect3DStateBlock9 *block = NULL;
    d->lpVtbl->EndStateBlock(d, &block);
    /* The block only served to show the refusal while recording, so it is dropped. */
    if (block)
        block->lpVtbl->Release(block);
    negative.Type = D3DLIGHT_DIRECTIONAL;
    CHECK_EQ(d->lpVtbl->SetLight(d, 20, &negative), S_OK, "negative-attenuation-directional");
    D3DLIGHT9 bad = light;
    /* 4 lies outside the three light types and is refused. */
    bad.Type = 4;
    CHECK_EQ(d->lpVtbl->SetLight(d, 21, &bad), D3DERR_INVALIDCALL, "light-type-4");
}

static void small_calls(void)
{
    IDirect3DDevice9 *d = gDevice;
    UINT palette = 0;
    /* The current palette starts at 0xFFFF; 0x10000 is refused and 3 is stored. */
    CHECK(d->lpVtbl->GetCurrentTexturePalette(d, &palette) == S_OK && palette == 0xFFFF, "palette-initial");
    CHECK_EQ(d->lpVtbl->SetCurrentTexturePalette(d, 0x10000), D3DERR_INVALIDCALL, "palette-0x10000");
    CHECK_EQ(d->lpVtbl->SetCurrentTexturePalette(d, 3), S_OK, "palette-3");
    CHECK(d->lpVtbl->GetCurrentTexturePalette(d, &palette) == S_OK && palette == 3, "palette-3-stored");
    PALETTEENTRY entries[256];
    /* GetPaletteEntries on palette 0 is refused. */
    CHECK_EQ(d->lpVtbl->GetPaletteEntries(d, 0, entries), D3DERR_INVALIDCALL, "palette-entries");

    D3DCLIPSTATUS9 status;
    /* 0xCC filler, so the zero fields show that GetClipStatus wrote them. */
    memset(&status, 0xCC, sizeof status);
    CHECK(d->lpVtbl->GetClipStatus(d, &status) == S_OK && status.ClipUnion == 0 && status.ClipIntersection == 0,
          "clip-status-zeroed");
    CHECK_EQ(d->lpVtbl->SetSoftwareVertexProcessing(d, TRUE), S_OK, "software-vertex-processing");
    /* The request is accepted, yet the device still reports FALSE afterwards. */
    CHECK_EQ(d->lpVtbl->GetSoftwareVertexProcessing(d), FALSE, "software-vertex-processing-off");
    float plane[4] = {1, 2, 3, 4}, read[4];
    /* Clip plane index 6 is refused; index 5 is accepted and read back. */
    CHECK_EQ(d->lpVtbl->SetClipPlane(d, 6, plane), D3DERR_INVALIDCALL, "clip-plane-6");
    CHECK(d->lpVtbl->SetClipPlane(d, 5, plane) == S_OK && d->lpVtbl->GetClipPlane(d, 5, read) == S_OK &&
              read[3] == 4.0f,
          "clip-plane-5");
}

/* Every getter and the pointer-taking setters refuse null, writing nothing. */
static void null_pointers(void)
{
    IDirect3DDevice9 *d = gDevice;
    /* The other arguments match ones accepted elsewhere in this file, so each refusal comes from
       the null pointer alone. */
    CHECK_EQ(d->lpVtbl->GetRenderState(d, D3DRS_ZENABLE, NULL), D3DERR_INVALIDCALL, "null-get-render-state");
    CHECK_EQ(d->lpVtbl->GetTextureStageState(d, 0, D3DTSS_COLOROP, NULL), D3DERR_INVALIDCALL,
             "null-get-stage-state");
    CHECK_EQ(d->lpVtbl->GetSamplerState(d, 0, D3DSAMP_ADDRESSU, NULL), D3DERR_INVALIDCALL, "null-get-sampler-state");
    CHECK_EQ(d->lpVtbl->GetTexture(d, 0, NULL), D3DERR_INVALIDCALL, "null-get-texture");
    CHECK_EQ(d->lpVtbl->GetTransform(d, D3DTS_VIEW, NULL), D3DERR_INVALIDCALL, "null-get-transform");
    CHECK_EQ(d->lpVtbl->SetTransform(d, D3DTS_VIEW, NULL), D3DERR_INVALIDCALL, "null-set-transform");
    CHECK_EQ(d->lpVtbl->MultiplyTransform(d, D3DTS_VIEW, NULL), D3DERR_INVALIDCALL, "null-multiply-transform");
    CHECK_EQ(d->lpVtbl->GetClipPlane(d, 0, NULL), D3DERR_INVALIDCALL, "null-get-clip-plane");
    CHECK_EQ(d->lpVtbl->SetClipPlane(d, 0, NULL), D3DERR_INVALIDCALL, "null-set-clip-plane");
    CHECK_EQ(d->lpVtbl->GetViewport(d, NULL), D3DERR_INVALIDCALL, "null-get-viewport");
    CHECK_EQ(d->lpVtbl->GetCurrentTexturePalette(d, NULL), D3DERR_INVALIDCALL, "null-get-palette");
    CHECK_EQ(d->lpVtbl->ValidateDevice(d, NULL), D3DERR_INVALIDCALL, "null-validate");
    CHECK_EQ(d->lpVtbl->SetMaterial(d, NULL), D3DERR_INVALIDCALL, "null-set-material");
    CHECK_EQ(d->lpVtbl->GetMaterial(d, NULL), D3DERR_INVALIDCALL, "null-get-material");
    CHECK_EQ(d->lpVtbl->SetLight(d, 0, NULL), D3DERR_INVALIDCALL, "null-set-light");
    CHECK_EQ(d->lpVtbl->GetLight(d, 1, NULL), D3DERR_INVALIDCALL, "null-get-light");
    CHECK_EQ(d->lpVtbl->GetLightEnable(d, 1, NULL), D3DERR_INVALIDCALL, "null-get-light-enable");
    CHECK_EQ(d->lpVtbl->GetClipStatus(d, NULL), D3DERR_INVALIDCALL, "null-get-clip-status");
    CHECK_EQ(d->lpVtbl->SetScissorRect(d, NULL), D3DERR_INVALIDCALL, "null-set-scissor");
}

/* lights runs before null_pointers, so light 1 exists when GetLight is refused for its NULL
   pointer alone. */
static void run(IDirect3DDevice9 *device)
{
    gDevice = device;
    render_states();
    stage_and_sampler_states();
    textures();
    transforms();
    lights();
    small_calls();
    null_pointers();
}

void entry(void)
{
    run_device_program(run);
}
