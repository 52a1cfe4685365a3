/* Clear as Direct3D defines it, read back pixel by pixel: the whole
   target, the viewport when no rectangles are given, rectangles clipped to
   the viewport (one outside it and one inverted clear nothing), a colour
   with alpha 0x80, and depth with and without a depth-stencil surface.
   Each case runs on the back buffer and on an offscreen render target used
   with the automatic depth-stencil surface, and on that target again with
   a depth-stencil surface smaller than it (the target is still cleared
   whole); the expected image is worked out here from the case, and rows
   are counted from the top on all.
   GetRenderTargetData refuses destinations it cannot fill. */
#include "devicetest.h"

/* Checks Clear against a model image worked out in the test. Each case starts with the target and
   the model both grey. It then sets the case's viewport and rectangles, and on success fills the
   model with each box clipped to the viewport. The target is read back into gPixels, and the first
   pixel that differs is reported. run_cases runs the whole table on one target, and entry runs it
   three times, binding a smaller depth-stencil surface around the third pass. read_back_refusals
   then hands GetRenderTargetData mismatched destinations and checks that it leaves their bytes as
   they were. The 64 by 48 size bounds every index into both pixel arrays. */
enum { kWidth = 64, kHeight = 48 };

/* gModel is the expected image and gPixels the one read back. Both are row-major from the top row,
   indexed by y * kWidth + x. */
static DWORD gModel[kWidth * kHeight];
static DWORD gPixels[kWidth * kHeight];

/* Edges are half-open, as in D3DRECT: x1 and y1 are inside the box, x2 and y2 are not. */
struct Box {
    LONG x1, y1, x2, y2;
};

/* Fills the intersection of box and viewport. An inverted box, or one outside the viewport, gives
   x1 >= x2 or y1 >= y2, so no pixel is written. With viewport {4,4,44,44}, {50,2,60,12} gives x
   from 50 to 44 (empty), {30,15,25,5} gives x from 30 to 25 (empty), and {40,30,60,47} is cut to
   {40,30,44,44}. */
static void model_fill(struct Box box, struct Box viewport, DWORD color)
{
    LONG x1 = box.x1 > viewport.x1 ? box.x1 : viewport.x1;
    LONG y1 = box.y1 > viewport.y1 ? box.y1 : viewport.y1;
    LONG x2 = box.x2 < viewport.x2 ? box.x2 : viewport.x2;
    LONG y2 = box.y2 < viewport.y2 ? box.y2 : viewport.y2;
    for (LONG y = y1; y < y2; ++y)
        for (LONG x = x1; x < x2; ++x)
            gModel[y * kWidth + x] = color;
}

/* The viewport is stored as a box and turned into X, Y, Width and Height when the case runs. count
   says how many entries of rects are passed to Clear. */
struct ClearCase {
    const char *name;
    struct Box viewport;
    DWORD count;
    struct Box rects[3];
    DWORD flags;
    D3DCOLOR color;
    int withoutDepth; /* the depth-stencil surface is taken away first */
    HRESULT expected;
};

/* The model changes only when Clear answers S_OK. So for depth-without-surface, which expects
   D3DERR_INVALIDCALL, the read-back must still be the grey of the starting clear. */
static const struct ClearCase kCases[] = {
    {"whole", {0, 0, kWidth, kHeight}, 0, {{0}}, D3DCLEAR_TARGET, 0xFF204060, 0, S_OK},
    {"viewport", {8, 4, 28, 16}, 0, {{0}}, D3DCLEAR_TARGET, 0xFF10F020, 0, S_OK},
    {"rectangles",
     {4, 4, 44, 44},
     3,
     {{10, 10, 20, 20}, {50, 2, 60, 12}, {30, 15, 25, 5}},
     D3DCLEAR_TARGET,
     0xFFF01010,
     0,
     S_OK},
    {"rectangle-across-viewport", {4, 4, 44, 44}, 1, {{40, 30, 60, 47}}, D3DCLEAR_TARGET, 0xFF0000FF, 0, S_OK},
    {"alpha-80", {0, 0, kWidth, kHeight}, 1, {{2, 30, 14, 40}}, D3DCLEAR_TARGET, 0x80FF8001, 0, S_OK},
    {"target-and-depth", {0, 0, kWidth, kHeight}, 1, {{20, 20, 30, 30}}, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER,
     0xFF00FF00, 0, S_OK},
    {"depth-without-surface", {0, 0, kWidth, kHeight}, 0, {{0}}, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFF,
     1, D3DERR_INVALIDCALL},
};

/* Scans in row-major order and reports only the first mismatch, with the pixel that was read. If
   there is none, one passing check is recorded. */
static void report_first_difference(const char *name)
{
    for (int i = 0; i < kWidth * kHeight; ++i) {
        if (gPixels[i] != gModel[i]) {
            char detail[64] = "first difference at row ";
            /* 24 is the length of the literal prefix, so the digits go right after it. Two digits
               are enough because rows stop at 47 and columns at 63. */
            int at = 24;
            int row = i / kWidth, column = i % kWidth;
            detail[at++] = (char)('0' + row / 10);
            detail[at++] = (char)('0' + row % 10);
            const char *rest = ", column ";
            while (*rest)
                detail[at++] = *rest++;
            detail[at++] = (char)('0' + column / 10);
            detail[at++] = (char)('0' + column % 10);
            detail[at] = 0;
            qintest_check(0, name, detail, gPixels[i]);
            return;
        }
    }
    qintest_check(1, name, "", 0);
}

/* Names each case as prefix, dash, case name. It clears to a known start, applies the case,
   updates the model, checks that the viewport survived Clear, puts the depth surface back, and
   then compares. */
static void run_cases(IDirect3DDevice9 *device, IDirect3DSurface9 *target, IDirect3DSurface9 *depth,
                      const char *prefix)
{
    CHECK_EQ(device->lpVtbl->SetRenderTarget(device, 0, target), S_OK, prefix);
    for (unsigned i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
        const struct ClearCase *c = &kCases[i];
        char name[96];
        /* The longest name, over-smaller-depth-rectangle-across-viewport, is 44 characters plus
           the terminator, well inside 96. */
        int at = 0;
        for (const char *p = prefix; *p; ++p)
            name[at++] = *p;
        name[at++] = '-';
        for (const char *p = c->name; *p; ++p)
            name[at++] = *p;
        name[at] = 0;

        /* A known start: the whole target grey, as the model. */
        D3DVIEWPORT9 whole = {0, 0, kWidth, kHeight, 0.0f, 1.0f};
        /* The viewport is reset to the whole target first, so the grey clear covers every pixel
           whatever viewport the previous case left. */
        device->lpVtbl->SetViewport(device, &whole);
        device->lpVtbl->Clear(device, 0, NULL, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0);
        for (int p = 0; p < kWidth * kHeight; ++p)
            gModel[p] = 0xFF808080;

        /* Unbinding depth makes the D3DCLEAR_ZBUFFER request of this case invalid, and that
           refusal is what the case expects. */
        if (c->withoutDepth)
            device->lpVtbl->SetDepthStencilSurface(device, NULL);
        /* The box edges become origin and extent. For example, viewport {8,4,28,16} becomes X 8, Y
           4, Width 20, Height 12. */
        D3DVIEWPORT9 viewport = {(DWORD)c->viewport.x1, (DWORD)c->viewport.y1,
                                 (DWORD)(c->viewport.x2 - c->viewport.x1), (DWORD)(c->viewport.y2 - c->viewport.y1),
                                 0.0f, 1.0f};
        device->lpVtbl->SetViewport(device, &viewport);
        D3DRECT rects[3];
        for (DWORD r = 0; r < c->count; ++r) {
            rects[r].x1 = c->rects[r].x1;
            rects[r].y1 = c->rects[r].y1;
            rects[r].x2 = c->rects[r].x2;
            rects[r].y2 = c->rects[r].y2;
        }
        /* NULL goes with a count of 0, so Clear takes its viewport path. A rectangle pointer with
           a zero count is refused, as entry checks. */
        HRESULT result = device->lpVtbl->Clear(device, c->count, c->count ? rects : NULL, c->flags, c->color, 1.0f, 0);
        qintest_check_eq((DWORD)result, (DWORD)c->expected, name, "Clear's answer");
        if (result == S_OK) {
            /* With no rectangles, Clear covers the viewport, so the viewport box is filled clipped
               to itself. */
            if (c->count == 0)
                model_fill(c->viewport, c->viewport, c->color);
            for (DWORD r = 0; r < c->count; ++r)
                model_fill(c->rects[r], c->viewport, c->color);
        }
        /* The viewport the game set is still there. */
        D3DVIEWPORT9 after;
        device->lpVtbl->GetViewport(device, &after);
        CHECK(after.X == viewport.X && after.Y == viewport.Y && after.Width == viewport.Width &&
                  after.Height == viewport.Height,
              "viewport-kept");
        /* The surface passed in as depth is restored, which is smallDepth during the
           over-smaller-depth pass, so later cases see the binding the caller set up. */
        if (c->withoutDepth)
            device->lpVtbl->SetDepthStencilSurface(device, depth);
        /* If the read-back fails, the case is recorded as a failure and the pixel comparison is
           skipped. */
        if (!read_target(device, target, gPixels)) {
            qintest_check(0, name, "read-back failed", 0);
            continue;
        }
        report_first_difference(name);
    }
}

/* GetRenderTargetData into surfaces it cannot fill: each is refused with
   its bytes untouched, and a read-back into a sound surface works after. */
static void read_back_refusals(IDirect3DDevice9 *device, IDirect3DSurface9 *back)
{
    /* Each destination differs from the 64 by 48 A8R8G8B8 back buffer in size or in format. */
    static const struct {
        const char *name;
        UINT width, height;
        D3DFORMAT format;
    } kCases[] = {
        {"read-back-other-size", 8, 8, D3DFMT_A8R8G8B8},
        {"read-back-other-width", kWidth - 1, kHeight, D3DFMT_A8R8G8B8},
        {"read-back-x8r8g8b8", kWidth, kHeight, D3DFMT_X8R8G8B8},
        {"read-back-r5g6b5", kWidth, kHeight, D3DFMT_R5G6B5},
        {"read-back-a16b16g16r16f", kWidth, kHeight, D3DFMT_A16B16G16R16F},
    };
    /* A known colour lets the final read-back after all refusals be checked at both corners. */
    device->lpVtbl->Clear(device, 0, NULL, D3DCLEAR_TARGET, 0xFF446688, 1.0f, 0);
    for (unsigned i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
        IDirect3DSurface9 *wrong = NULL;
        /* If the destination cannot be made, that case counts as failed instead of being skipped
           silently. */
        if (device->lpVtbl->CreateOffscreenPlainSurface(device, kCases[i].width, kCases[i].height, kCases[i].format,
                                                        D3DPOOL_SYSTEMMEM, &wrong, NULL) != S_OK) {
            CHECK(0, kCases[i].name);
            continue;
        }
        D3DLOCKED_RECT locked;
        wrong->lpVtbl->LockRect(wrong, &locked, NULL, 0);
        /* Pitch times height covers every byte, row padding included, so the check after the
           refused copy looks at the whole surface. */
        memset(locked.pBits, 0x5A, (size_t)locked.Pitch * kCases[i].height);
        wrong->lpVtbl->UnlockRect(wrong);
        HRESULT answer = device->lpVtbl->GetRenderTargetData(device, back, wrong);
        /* untouched starts false if the read-only relock fails, so that case fails too. */
        int untouched = wrong->lpVtbl->LockRect(wrong, &locked, NULL, D3DLOCK_READONLY) == S_OK;
        for (UINT y = 0; untouched && y < kCases[i].height; ++y)
            for (INT x = 0; x < locked.Pitch; ++x)
                untouched &= ((const BYTE *)locked.pBits)[y * locked.Pitch + x] == 0x5A;
        wrong->lpVtbl->UnlockRect(wrong);
        /* A case passes only when the answer is D3DERR_INVALIDCALL and every byte still holds
           0x5A. */
        qintest_check(answer == D3DERR_INVALIDCALL && untouched, kCases[i].name, "answered", (DWORD)answer);
        wrong->lpVtbl->Release(wrong);
    }
    IDirect3DSurface9 *target = NULL;
    /* A default-pool render target is refused as a destination, and a system-memory plain surface
       is refused as a source, as the checks below expect. */
    device->lpVtbl->CreateRenderTarget(device, kWidth, kHeight, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                       &target, NULL);
    IDirect3DSurface9 *plain = NULL;
    device->lpVtbl->CreateOffscreenPlainSurface(device, kWidth, kHeight, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &plain,
                                                NULL);
    CHECK_EQ(device->lpVtbl->GetRenderTargetData(device, back, NULL), D3DERR_INVALIDCALL, "read-back-null");
    CHECK_EQ(device->lpVtbl->GetRenderTargetData(device, back, target), D3DERR_INVALIDCALL,
             "read-back-into-render-target");
    CHECK_EQ(device->lpVtbl->GetRenderTargetData(device, plain, plain), D3DERR_INVALIDCALL,
             "read-back-from-plain-surface");
    if (target)
        target->lpVtbl->Release(target);
    if (plain)
        plain->lpVtbl->Release(plain);
    CHECK(read_target(device, back, gPixels) && gPixels[0] == 0xFF446688 && gPixels[kWidth * kHeight - 1] == 0xFF446688,
          "read-back-after-refusals");
}

void entry(void)
{
    read_lane();
    IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    HWND window = make_window(kWidth, kHeight);
    D3DPRESENT_PARAMETERS pp = windowed_parameters(window, kWidth, kHeight, D3DFMT_A8R8G8B8);
    /* An automatic D24S8 depth-stencil surface gives GetDepthStencilSurface something to return,
       and run_cases needs it to restore after the case that clears without depth. */
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    IDirect3DDevice9 *device = NULL;
    CHECK_EQ(d3d->lpVtbl->CreateDevice(d3d, 0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                       &device),
             S_OK, "create");
    if (!device)
        qintest_finish();
    IDirect3DSurface9 *back = NULL, *depth = NULL, *offscreen = NULL;
    device->lpVtbl->GetBackBuffer(device, 0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    device->lpVtbl->GetDepthStencilSurface(device, &depth);
    CHECK(back && depth, "screen-surfaces");
    CHECK_EQ(device->lpVtbl->CreateRenderTarget(device, kWidth, kHeight, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0,
                                                FALSE, &offscreen, NULL),
             S_OK, "render-target");

    /* Clear's argument checks change nothing. */
    D3DRECT one = {0, 0, 1, 1};
    CHECK_EQ(device->lpVtbl->Clear(device, 1, NULL, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL,
             "count-without-rectangles");
    CHECK_EQ(device->lpVtbl->Clear(device, 0, &one, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL,
             "rectangles-without-count");

    /* Both passes need the depth surface, because run_cases binds it back after the case that
       unbinds it. */
    if (back && depth)
        run_cases(device, back, depth, "back-buffer");
    if (offscreen && depth)
        run_cases(device, offscreen, depth, "offscreen");
    IDirect3DSurface9 *smallDepth = NULL;
    /* The half-size depth surface checks that Clear still covers the whole target when the bound
       depth surface is smaller. */
    CHECK_EQ(device->lpVtbl->CreateDepthStencilSurface(device, kWidth / 2, kHeight / 2, D3DFMT_D24S8,
                                                       D3DMULTISAMPLE_NONE, 0, FALSE, &smallDepth, NULL),
             S_OK, "smaller-depth-stencil");
    if (offscreen && smallDepth) {
        /* smallDepth is bound before the pass and also passed as depth, so the case that unbinds
           depth restores smallDepth. The automatic surface is put back afterwards. */
        device->lpVtbl->SetDepthStencilSurface(device, smallDepth);
        run_cases(device, offscreen, smallDepth, "over-smaller-depth");
        device->lpVtbl->SetDepthStencilSurface(device, depth);
        CHECK_EQ(smallDepth->lpVtbl->Release(smallDepth), 0, "smaller-depth-stencil-release");
    }
    /* The back buffer is bound again before the offscreen target is released and the read-back
       checks use it. */
    device->lpVtbl->SetRenderTarget(device, 0, back);

    /* A render target without Lockable is no lockable surface. */
    if (offscreen) {
        /* Nonzero starting values show that the refused lock writes zero into both Pitch and
           pBits. */
        D3DLOCKED_RECT locked = {7, (void *)0xBAADF00D};
        CHECK_EQ(offscreen->lpVtbl->LockRect(offscreen, &locked, NULL, 0), D3DERR_DRIVERINVALIDCALL,
                 "render-target-lock");
        CHECK(locked.Pitch == 0 && locked.pBits == NULL, "render-target-lock-zeroed");
        CHECK_EQ(offscreen->lpVtbl->Release(offscreen), 0, "render-target-release");
    }
    if (back)
        read_back_refusals(device, back);
    if (back)
        back->lpVtbl->Release(back);
    if (depth)
        depth->lpVtbl->Release(depth);
    CHECK_EQ(device->lpVtbl->Release(device), 0, "device-release");
    d3d->lpVtbl->Release(d3d);
    qintest_finish();
}
