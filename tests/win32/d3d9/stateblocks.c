/* State blocks as a game uses them: recording instead of setting, Apply and
   Capture, the references a block holds on the textures it records (also
   after Capture found another texture bound), what each type of block
   covers, a block made while another is being recorded, Reset bringing
   the recorded states back to their values at creation, and blocks that
   outlive their device refusing what needs it. */
#include "devicetest.h"

/* Device under test, shared by the helpers. run sets it, outlive_their_device points it at its own
   device and clears it once that device is released. */
static IDirect3DDevice9 *gDevice;

/* The starting value stays if GetRenderState writes nothing, so a failed read cannot pass as the
   TRUE or FALSE values the checks expect. */
static DWORD render_state(DWORD state)
{
    DWORD value = 0xDEADBEEF;
    gDevice->lpVtbl->GetRenderState(gDevice, state, &value);
    return value;
}

/* Begin and End rules, setting while recording, then Apply and Capture on the finished block. */
static void recording(void)
{
    IDirect3DDevice9 *d = gDevice;
    /* none starts non-null so that the check after it sees EndStateBlock clear it even while
       refusing. */
    IDirect3DStateBlock9 *block = NULL, *none = (IDirect3DStateBlock9 *)0x1234;
    CHECK_EQ(d->lpVtbl->EndStateBlock(d, &none), D3DERR_INVALIDCALL, "end-without-begin");
    CHECK(none == NULL, "end-without-begin-null");
    CHECK_EQ(d->lpVtbl->BeginStateBlock(d), S_OK, "begin");
    /* A second Begin while recording is refused, and the first recording stays open. */
    CHECK_EQ(d->lpVtbl->BeginStateBlock(d), D3DERR_INVALIDCALL, "begin-twice");
    CHECK_EQ(d->lpVtbl->SetRenderState(d, D3DRS_LIGHTING, FALSE), S_OK, "record-lighting");
    CHECK_EQ(d->lpVtbl->SetRenderState(d, 0xFFFFFFFF, 0), D3DERR_INVALIDCALL, "record-invalid-state");
    /* A NULL out pointer is refused without ending the recording, so the later EndStateBlock still
       returns the block. */
    CHECK_EQ(d->lpVtbl->EndStateBlock(d, NULL), D3DERR_INVALIDCALL, "end-null-keeps-recording");
    /* While recording, SetRenderState goes into the block and not the device, so lighting still
       reads its starting TRUE. */
    CHECK_EQ(render_state(D3DRS_LIGHTING), TRUE, "recorded-not-set");
    CHECK_EQ(d->lpVtbl->EndStateBlock(d, &block), S_OK, "end");
    if (!block)
        return;
    IDirect3DDevice9 *owner = NULL;
    CHECK(block->lpVtbl->GetDevice(block, &owner) == S_OK && owner == d, "block-device");
    if (owner)
        owner->lpVtbl->Release(owner);
    CHECK_EQ(block->lpVtbl->Apply(block), S_OK, "apply");
    CHECK_EQ(render_state(D3DRS_LIGHTING), FALSE, "applied");
    /* Capture copies the device's current TRUE into the block, so applying it after lighting is
       set FALSE brings TRUE back. */
    d->lpVtbl->SetRenderState(d, D3DRS_LIGHTING, TRUE);
    CHECK_EQ(block->lpVtbl->Capture(block), S_OK, "capture");
    d->lpVtbl->SetRenderState(d, D3DRS_LIGHTING, FALSE);
    CHECK_EQ(block->lpVtbl->Apply(block), S_OK, "apply-captured");
    CHECK_EQ(render_state(D3DRS_LIGHTING), TRUE, "captured-value-applied");
    CHECK_EQ(block->lpVtbl->Release(block), 0, "block-release");
}

/* An 8x8 managed A8R8G8B8 texture with one level. It returns NULL on failure after recording the
   check, and the caller owns the returned reference. */
static IDirect3DTexture9 *texture(void)
{
    IDirect3DTexture9 *t = NULL;
    gDevice->lpVtbl->CreateTexture(gDevice, 8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, (void **)&t, NULL);
    CHECK(t != NULL, "texture");
    return t;
}

/* Tracks texture reference counts as a block records, captures, applies and finally releases. */
static void references(void)
{
    IDirect3DDevice9 *d = gDevice;
    IDirect3DTexture9 *t = texture(), *u = texture();
    if (!t || !u)
        return;
    IDirect3DStateBlock9 *block = NULL;
    d->lpVtbl->BeginStateBlock(d);
    d->lpVtbl->SetTexture(d, 0, t);
    /* Setting the same texture twice while recording still leaves the block one reference, so t
       goes from 1 (caller) to 2. */
    d->lpVtbl->SetTexture(d, 0, t);
    d->lpVtbl->EndStateBlock(d, &block);
    CHECK_EQ(ref_count(t), 2, "block-holds-one-reference");
    if (!block)
        return;
    /* The game binds u; Capture takes it and lets t go. */
    d->lpVtbl->SetTexture(d, 0, u);
    CHECK_EQ(block->lpVtbl->Capture(block), S_OK, "capture-texture");
    /* After Capture the block holds u instead of t: t drops to the caller's 1, and u is 3,
       counting the caller, the device binding and the block. */
    CHECK_EQ(ref_count(t), 1, "capture-released-old");
    CHECK_EQ(ref_count(u), 3, "capture-holds-new");
    /* Unbinding drops the device's reference on u; Apply must then rebind u from the block. */
    d->lpVtbl->SetTexture(d, 0, NULL);
    CHECK_EQ(block->lpVtbl->Apply(block), S_OK, "apply-texture");
    IDirect3DTexture9 *bound = NULL;
    CHECK(d->lpVtbl->GetTexture(d, 0, &bound) == S_OK && bound == u, "applied-texture");
    if (bound)
        bound->lpVtbl->Release(bound);
    /* With u unbound, only the caller and the block hold it, so the block's last Release leaves u
       at 1. */
    d->lpVtbl->SetTexture(d, 0, NULL);
    /* AddRef returning 2 shows that only the caller held the block. */
    CHECK_EQ(block->lpVtbl->AddRef(block), 2, "block-addref");
    CHECK_EQ(block->lpVtbl->Release(block), 1, "block-release-one");
    CHECK_EQ(block->lpVtbl->Release(block), 0, "block-release-last");
    CHECK_EQ(ref_count(u), 1, "block-gone-released-new");
    CHECK_EQ(t->lpVtbl->Release(t), 0, "t-release");
    CHECK_EQ(u->lpVtbl->Release(u), 0, "u-release");
}

/* Checks refused CreateStateBlock arguments, then which changes a pixel-state block and a
   vertex-state block undo on Apply. */
static void types(void)
{
    IDirect3DDevice9 *d = gDevice;
    /* A non-null starting value; each call below is refused, and none of them is expected to hand
       out a block. */
    IDirect3DStateBlock9 *block = (IDirect3DStateBlock9 *)0x1234;
    /* 4 is refused as a block type. */
    CHECK_EQ(d->lpVtbl->CreateStateBlock(d, 4, &block), D3DERR_INVALIDCALL, "type-4");
    CHECK_EQ(d->lpVtbl->CreateStateBlock(d, D3DSBT_ALL, NULL), D3DERR_INVALIDCALL, "null-out");

    /* A pixel-state block changes no transform and no texture. */
    IDirect3DTexture9 *t = texture();
    D3DMATRIX identity, twice, got;
    memset(&identity, 0, sizeof identity);
    for (int i = 0; i < 4; ++i)
        identity.m[i][i] = 1.0f;
    twice = identity;
    /* identity and twice differ only at m[0][0], the one element the view check reads. */
    twice.m[0][0] = 2.0f;
    block = NULL;
    /* The block takes its values now, before the four changes below. */
    CHECK_EQ(d->lpVtbl->CreateStateBlock(d, D3DSBT_PIXELSTATE, &block), S_OK, "pixel-block");
    d->lpVtbl->SetTransform(d, D3DTS_VIEW, &twice);
    d->lpVtbl->SetTexture(d, 1, t);
    d->lpVtbl->SetRenderState(d, D3DRS_ZFUNC, 2);
    d->lpVtbl->SetRenderState(d, D3DRS_AMBIENT, 0xFF00FF00);
    if (block) {
        CHECK_EQ(block->lpVtbl->Apply(block), S_OK, "pixel-apply");
        CHECK(d->lpVtbl->GetTransform(d, D3DTS_VIEW, &got) == S_OK && got.m[0][0] == 2.0f, "pixel-keeps-view");
        IDirect3DTexture9 *bound = NULL;
        CHECK(d->lpVtbl->GetTexture(d, 1, &bound) == S_OK && bound == t, "pixel-keeps-texture");
        if (bound)
            bound->lpVtbl->Release(bound);
        /* Only ZFUNC goes back to its value at creation, 4; the view transform, the stage 1
           texture and the ambient colour keep their later values. */
        CHECK_EQ(render_state(D3DRS_ZFUNC), 4, "pixel-restores-zfunc");
        CHECK_EQ(render_state(D3DRS_AMBIENT), 0xFF00FF00, "pixel-keeps-ambient");
        block->lpVtbl->Release(block);
    }
    /* Unbinds before releasing t so that the device holds no reference to it. */
    d->lpVtbl->SetTexture(d, 1, NULL);
    if (t)
        t->lpVtbl->Release(t);

    /* A vertex-state block restores the ambient colour but not the depth test. */
    d->lpVtbl->SetRenderState(d, D3DRS_AMBIENT, 0);
    block = NULL;
    CHECK_EQ(d->lpVtbl->CreateStateBlock(d, D3DSBT_VERTEXSTATE, &block), S_OK, "vertex-block");
    d->lpVtbl->SetRenderState(d, D3DRS_AMBIENT, 0xFF0000FF);
    d->lpVtbl->SetRenderState(d, D3DRS_ZFUNC, 2);
    if (block) {
        CHECK_EQ(block->lpVtbl->Apply(block), S_OK, "vertex-apply");
        CHECK_EQ(render_state(D3DRS_AMBIENT), 0, "vertex-restores-ambient");
        CHECK_EQ(render_state(D3DRS_ZFUNC), 2, "vertex-keeps-zfunc");
        block->lpVtbl->Release(block);
    }
    /* Puts the view back to identity and ZFUNC back to 4, the values later parts expect to find. */
    d->lpVtbl->SetTransform(d, D3DTS_VIEW, &identity);
    d->lpVtbl->SetRenderState(d, D3DRS_ZFUNC, 4);
}

/* CreateStateBlock while recording feeds nothing to the recording. */
static void create_while_recording(void)
{
    IDirect3DDevice9 *d = gDevice;
    IDirect3DStateBlock9 *recorded = NULL, *made = NULL;
    CHECK_EQ(d->lpVtbl->BeginStateBlock(d), S_OK, "outer-begin");
    CHECK_EQ(d->lpVtbl->CreateStateBlock(d, D3DSBT_ALL, &made), S_OK, "create-inside");
    CHECK_EQ(d->lpVtbl->SetRenderState(d, D3DRS_ZFUNC, 7), S_OK, "record-after-create");
    CHECK_EQ(d->lpVtbl->EndStateBlock(d, &recorded), S_OK, "outer-end");
    /* Being recorded, ZFUNC 7 never reached the device. */
    CHECK_EQ(render_state(D3DRS_ZFUNC), 4, "outer-recorded-only");
    /* Set outside any recording, so applying the recorded block must leave lighting FALSE. */
    d->lpVtbl->SetRenderState(d, D3DRS_LIGHTING, FALSE);
    if (recorded) {
        recorded->lpVtbl->Apply(recorded);
        CHECK_EQ(render_state(D3DRS_ZFUNC), 7, "outer-applies-its-record");
        CHECK_EQ(render_state(D3DRS_LIGHTING), FALSE, "outer-holds-nothing-of-the-made-block");
        recorded->lpVtbl->Release(recorded);
    }
    if (made) {
        /* The made block brings back both values it held at creation, undoing the ZFUNC 7 and the
           lighting FALSE. */
        made->lpVtbl->Apply(made);
        CHECK_EQ(render_state(D3DRS_ZFUNC), 4, "made-block-applies");
        CHECK_EQ(render_state(D3DRS_LIGHTING), TRUE, "made-block-restores-lighting");
        made->lpVtbl->Release(made);
    }
}

/* Sets lighting, ZFUNC, a sampler state, a light and a texture away from their defaults, then
   resets. It checks that each is back at its default, that the light is gone, and that the texture
   is unbound and its reference released. */
static void reset_restores(HWND window)
{
    IDirect3DDevice9 *d = gDevice;
    IDirect3DTexture9 *t = texture();
    d->lpVtbl->SetRenderState(d, D3DRS_LIGHTING, FALSE);
    d->lpVtbl->SetRenderState(d, D3DRS_ZFUNC, 8);
    d->lpVtbl->SetSamplerState(d, 3, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    D3DLIGHT9 light;
    memset(&light, 0, sizeof light);
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Direction.y = 1.0f;
    d->lpVtbl->SetLight(d, 2, &light);
    d->lpVtbl->LightEnable(d, 2, TRUE);
    if (t)
        d->lpVtbl->SetTexture(d, 2, t);
    /* A 64x48 windowed back buffer with a D24S8 automatic depth buffer. */
    D3DPRESENT_PARAMETERS pp = windowed_parameters(window, 64, 48, D3DFMT_A8R8G8B8);
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    /* A recording open across Reset takes none of Reset's own settings. */
    CHECK_EQ(d->lpVtbl->BeginStateBlock(d), S_OK, "reset-recording-begin");
    CHECK_EQ(d->lpVtbl->Reset(d, &pp), S_OK, "reset");
    IDirect3DStateBlock9 *recorded = NULL;
    CHECK_EQ(d->lpVtbl->EndStateBlock(d, &recorded), S_OK, "reset-recording-end");
    CHECK_EQ(render_state(D3DRS_LIGHTING), TRUE, "reset-lighting");
    if (recorded) {
        d->lpVtbl->SetRenderState(d, D3DRS_LIGHTING, FALSE);
        recorded->lpVtbl->Apply(recorded);
        /* The block did not pick up the lighting TRUE that Reset restored, so applying it leaves
           the FALSE set just before. */
        CHECK_EQ(render_state(D3DRS_LIGHTING), FALSE, "reset-fed-no-recording");
        /* Lighting goes back to TRUE, the state after Reset, once the check is done. */
        d->lpVtbl->SetRenderState(d, D3DRS_LIGHTING, TRUE);
        recorded->lpVtbl->Release(recorded);
    }
    CHECK_EQ(render_state(D3DRS_ZFUNC), 4, "reset-zfunc");
    DWORD address = 0;
    CHECK(d->lpVtbl->GetSamplerState(d, 3, D3DSAMP_ADDRESSU, &address) == S_OK && address == 1, "reset-sampler");
    BOOL enabled = 7;
    /* After Reset, light 2 reads as never set, so GetLightEnable refuses it. */
    CHECK_EQ(d->lpVtbl->GetLightEnable(d, 2, &enabled), D3DERR_INVALIDCALL, "reset-lights-gone");
    /* A non-null starting value, so only a written NULL passes the check. */
    IDirect3DTexture9 *bound = (IDirect3DTexture9 *)0x1234;
    CHECK(d->lpVtbl->GetTexture(d, 2, &bound) == S_OK && bound == NULL, "reset-texture-unbound");
    if (t) {
        /* A count of 1 means the device dropped its binding reference during Reset. */
        CHECK_EQ(ref_count(t), 1, "reset-texture-released");
        t->lpVtbl->Release(t);
    }
}

/* Order matters. types and create_while_recording expect lighting TRUE and ZFUNC 4, which the
   parts before them leave behind. reset_restores needs the focus window from the creation
   parameters. */
static void run(IDirect3DDevice9 *device)
{
    gDevice = device;
    D3DDEVICE_CREATION_PARAMETERS creation;
    device->lpVtbl->GetCreationParameters(device, &creation);
    recording();
    references();
    types();
    create_while_recording();
    reset_restores(creation.hFocusWindow);
}

/* Blocks released after their device: GetDevice, Capture and Apply are
   refused, with an empty block and with one holding a texture alike, and
   the last Release still lets the texture go. */
static void outlive_their_device(IDirect3D9 *d3d)
{
    IDirect3DDevice9 *d = make_depth_device(d3d, 64, 48);
    if (!d)
        return;
    gDevice = d;
    IDirect3DTexture9 *t = texture();
    IDirect3DStateBlock9 *empty = NULL, *holding = NULL, *all = NULL;
    d->lpVtbl->BeginStateBlock(d);
    d->lpVtbl->EndStateBlock(d, &empty);
    d->lpVtbl->BeginStateBlock(d);
    d->lpVtbl->SetRenderState(d, D3DRS_ZENABLE, FALSE);
    d->lpVtbl->SetTexture(d, 0, t);
    d->lpVtbl->EndStateBlock(d, &holding);
    /* The device drops its binding of t; holding still keeps its reference. */
    d->lpVtbl->SetTexture(d, 0, NULL);
    d->lpVtbl->CreateStateBlock(d, D3DSBT_ALL, &all);
    CHECK(empty && holding && all && t, "outlive-blocks-made");
    /* Release returning 0 with three blocks alive shows that the blocks hold no counted reference
       on the device. */
    CHECK_EQ(d->lpVtbl->Release(d), 0, "outlive-device-release");
    /* The device is gone, so texture() and render_state must not be called from here on. */
    gDevice = NULL;
    IDirect3DStateBlock9 *blocks[3] = {empty, holding, all};
    for (int i = 0; i < 3; ++i) {
        IDirect3DStateBlock9 *block = blocks[i];
        if (!block)
            continue;
        IDirect3DDevice9 *owner = (IDirect3DDevice9 *)0xBAADF00D;
        CHECK_EQ(block->lpVtbl->GetDevice(block, &owner), D3DERR_INVALIDCALL, "outlive-get-device");
        CHECK(owner == (IDirect3DDevice9 *)0xBAADF00D, "outlive-get-device-writes-nothing");
        CHECK_EQ(block->lpVtbl->Capture(block), D3DERR_INVALIDCALL, "outlive-capture");
        CHECK_EQ(block->lpVtbl->Apply(block), D3DERR_INVALIDCALL, "outlive-apply");
        /* Each block's last Release must succeed even without its device; for holding this lets t
           go. */
        CHECK_EQ(block->lpVtbl->Release(block), 0, "outlive-last-release");
    }
    if (t)
        CHECK_EQ(t->lpVtbl->Release(t), 0, "outlive-texture-let-go");
}

/* Makes a device and runs the checks on it, then a second device for outlive_their_device. Finally
   it releases the Direct3D object, expecting 0, so nothing made here still holds it. */
void entry(void)
{
    read_lane();
    IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    IDirect3DDevice9 *device = make_depth_device(d3d, 64, 48);
    if (device) {
        run(device);
        CHECK_EQ(device->lpVtbl->Release(device), 0, "device-release");
    }
    outlive_their_device(d3d);
    CHECK_EQ(d3d->lpVtbl->Release(d3d), 0, "direct3d-release");
    qintest_finish();
}
