/* Draws through the device, as a game makes them, read back with
   GetRenderTargetData: flat-coloured geometry lands where it should with
   its exact colour, a bad draw or constant range answers
   D3DERR_INVALIDCALL and the next valid draw is right, a stride-0 stream
   feeds one colour to every vertex, a point-sampled texture comes back
   texel for texel, volume slices and mipmap levels are sampled where
   they should be, lights light what they reach, the fog, alpha, blend,
   depth, scissor, cull and clip states act where they should, and every
   lock pointer and object the
   game gets lies below 2 GB. Then every scene of scenes.h is drawn on a
   device of its own, into the back buffer and into an offscreen render
   target, and each frame is written to scene-NAME-TARGET.raw for the
   after-run check against the reference rasteriser. */
#include "devicetest.h"
#include "scenes.h"

/* Runs checks inside one open scene on the 64 x 48 depth device from run_device_program, then
   draws the scene table on a second device. Each check sets the states it needs, draws, and reads
   pixels back through pixel_at or read_target; most set back what they changed. The later checks
   therefore rely on body's baseline of no lighting, no depth test, no culling and stage 0 passing
   the diffuse colour. The scene table captures a state block of a fresh device's states and
   applies it before each scene, so no scene inherits another's states. The defines name the
   numeric values passed for vertex formats, primitive types and states. */
#define FVF_XYZ 0x002
#define FVF_XYZRHW 0x004
#define FVF_DIFFUSE 0x040
#define PT_TRIANGLELIST 4
#define PT_TRIANGLESTRIP 5
#define RS_CULLMODE 22
#define CULL_NONE 1
#define TSS_COLOROP 1
#define TSS_ALPHAOP 4
#define TOP_SELECTARG1 2
#define TOP_SELECTARG2 3
#define FVF_TEX1 0x100
#define FVF_NORMAL 0x010
#define LIGHT_SPOT 2
#define FVF_TEXCOORDSIZE3_0 0x10000
#define SAMP_MAGFILTER 5
#define SAMP_MIPFILTER 7
#define TEXF_POINT 1
#define RS_ALPHATESTENABLE 15
#define RS_DESTBLEND 20
#define RS_ALPHAREF 24
#define RS_ALPHABLENDENABLE 27
#define RS_FOGENABLE 28
#define RS_FOGCOLOR 34
#define RS_FOGTABLEMODE 35
#define RS_CLIPPLANEENABLE 152
#define RS_SCISSORTESTENABLE 174
#define CMP_GREATER 5
#define BLEND_SRCALPHA 5
#define BLEND_INVSRCALPHA 6
#define CULL_CW 2
#define FOG_LINEAR 3
#define LIGHT_DIRECTIONAL 3

#define WIDTH 64
#define HEIGHT 48

typedef struct {
    float x, y, z;
    DWORD colour;
} Vertex;

typedef struct {
    float x, y, z, rhw;
    DWORD colour;
} ScreenVertex;

/* True when the address lies below 0x80000000; every lock pointer and created object handed back
   here is checked with it. */
static int low(const void *pointer)
{
    return (ULONG_PTR)pointer < 0x80000000u;
}

/* The back buffer's pixel at (x, y), rows from the top; 0x12345678 when
   the read-back failed. */
static DWORD pixel_at(IDirect3DDevice9 *d, int x, int y)
{
    /* Static to keep the 64 x 48 read-back off the stack; it assumes a WIDTH x HEIGHT target,
       which holds only for the body device. Each call reads back the whole target to get one
       pixel. */
    static DWORD pixels[WIDTH * HEIGHT];
    IDirect3DSurface9 *target = NULL;
    DWORD value = 0x12345678;
    if (d->lpVtbl->GetRenderTarget(d, 0, &target) == S_OK) {
        if (read_target(d, target, pixels))
            value = pixels[y * WIDTH + x];
        target->lpVtbl->Release(target);
    }
    return value;
}

/* A vertex buffer of three vertices covering the whole target in `colour`
   (a triangle past the corners), filled through a lock. */
static IDirect3DVertexBuffer9 *covering_triangle(IDirect3DDevice9 *d, DWORD colour, DWORD pool)
{
    IDirect3DVertexBuffer9 *buffer = NULL;
    /* Returns null when creation fails; a failed lock still returns the buffer, left unfilled. */
    if (d->lpVtbl->CreateVertexBuffer(d, 3 * sizeof(Vertex), D3DUSAGE_WRITEONLY, FVF_XYZ | FVF_DIFFUSE, pool,
                                      &buffer, NULL) != S_OK)
        return NULL;
    Vertex *data = NULL;
    /* Offset 0 and size 0 lock the whole buffer. */
    if (buffer->lpVtbl->Lock(buffer, 0, 0, (void **)&data, 0) == S_OK) {
        CHECK(low(data), "vertex-lock-low");
        /* The clip-space corners (-1,-1), (-1,3) and (3,-1) give a triangle whose long edge, x + y
           = 2, passes through (1,1), so the whole [-1,1] square, and so every pixel, lies inside
           it. */
        Vertex corners[3] = {{-1, -1, 0.5f, colour}, {-1, 3, 0.5f, colour}, {3, -1, 0.5f, colour}};
        memcpy(data, corners, sizeof corners);
        buffer->lpVtbl->Unlock(buffer);
    }
    return buffer;
}

/* Binds the buffer as stream 0 with the Vertex layout; the caller issues the draw. */
static void draw_with(IDirect3DDevice9 *d, IDirect3DVertexBuffer9 *buffer)
{
    d->lpVtbl->SetFVF(d, FVF_XYZ | FVF_DIFFUSE);
    d->lpVtbl->SetStreamSource(d, 0, buffer, 0, sizeof(Vertex));
}

static void flat_geometry(IDirect3DDevice9 *d)
{
    /* A pre-transformed quad over pixels 16..47 x 8..31: inside is its
       colour, outside the clear colour. */
    CHECK_EQ(d->lpVtbl->Clear(d, 0, NULL, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), S_OK, "clear");
    /* Pixel centres lie on whole coordinates. Edges at 15.5 and 47.5 therefore cover columns 16 to
       47, and edges at 7.5 and 31.5 cover rows 8 to 31; column 15 and row 32 fall just outside. */
    ScreenVertex quad[4] = {{15.5f, 7.5f, 0.5f, 1, 0xFF20A040},
                            {47.5f, 7.5f, 0.5f, 1, 0xFF20A040},
                            {15.5f, 31.5f, 0.5f, 1, 0xFF20A040},
                            {47.5f, 31.5f, 0.5f, 1, 0xFF20A040}};
    d->lpVtbl->SetFVF(d, FVF_XYZRHW | FVF_DIFFUSE);
    CHECK_EQ(d->lpVtbl->DrawPrimitiveUP(d, PT_TRIANGLESTRIP, 2, quad, sizeof(ScreenVertex)), S_OK, "quad-drawn");
    CHECK_EQ(pixel_at(d, 16, 8), 0xFF20A040, "quad-first-pixel");
    CHECK_EQ(pixel_at(d, 47, 31), 0xFF20A040, "quad-last-pixel");
    CHECK_EQ(pixel_at(d, 15, 8), 0xFF000000, "quad-left-of-it");
    CHECK_EQ(pixel_at(d, 16, 32), 0xFF000000, "quad-below-it");

    /* Untransformed vertices from a buffer, identity transforms. */
    IDirect3DVertexBuffer9 *buffer = covering_triangle(d, 0xFF3060C0, D3DPOOL_MANAGED);
    CHECK(buffer != NULL && low(buffer), "buffer-low");
    if (!buffer)
        return;
    draw_with(d, buffer);
    CHECK_EQ(d->lpVtbl->DrawPrimitive(d, PT_TRIANGLELIST, 0, 1), S_OK, "buffer-drawn");
    CHECK_EQ(pixel_at(d, 32, 24), 0xFF3060C0, "buffer-colour");
    /* The bottom-left pixel's centre, about (-0.98, -0.96) in clip space, is still inside the
       covering triangle. */
    CHECK_EQ(pixel_at(d, 0, 47), 0xFF3060C0, "buffer-corner");
    buffer->lpVtbl->Release(buffer);
}

/* Each refused call is followed by a valid indexed draw in a fresh colour, so a refusal that left
   state half-changed shows up as a wrong pixel. All five objects must exist before any case runs. */
static void bad_input(IDirect3DDevice9 *d)
{
    IDirect3DVertexBuffer9 *buffer = covering_triangle(d, 0xFF000080, D3DPOOL_MANAGED);
    IDirect3DVertexBuffer9 *never = NULL;
    IDirect3DIndexBuffer9 *indices = NULL;
    IDirect3DTexture9 *texture = NULL;
    IDirect3DVolumeTexture9 *volume = NULL;
    /* Created in the default pool and never locked or filled; case 5 draws from it. */
    d->lpVtbl->CreateVertexBuffer(d, 3 * sizeof(Vertex), 0, FVF_XYZ | FVF_DIFFUSE, D3DPOOL_DEFAULT, &never, NULL);
    d->lpVtbl->CreateIndexBuffer(d, 6 * sizeof(WORD), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, NULL);
    d->lpVtbl->CreateTexture(d, 16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, (void **)&texture, NULL);
    d->lpVtbl->CreateVolumeTexture(d, 8, 8, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, (void **)&volume, NULL);
    CHECK(buffer && never && indices && texture && volume, "bad-input-objects");
    if (!(buffer && never && indices && texture && volume))
        return;
    CHECK(low(never) && low(indices) && low(texture) && low(volume), "objects-low");
    WORD *index = NULL;
    if (indices->lpVtbl->Lock(indices, 0, 0, (void **)&index, 0) == S_OK) {
        CHECK(low(index), "index-lock-low");
        /* Six indices 0, 1, 2, 0, 1, 2; the valid draws use the second triangle, starting at index
           3. */
        for (int i = 0; i < 6; ++i)
            index[i] = (WORD)(i % 3);
        indices->lpVtbl->Unlock(indices);
    }
    D3DLOCKED_RECT rect;
    CHECK(texture->lpVtbl->LockRect(texture, 0, &rect, NULL, 0) == S_OK && low(rect.pBits), "texture-lock-low");
    texture->lpVtbl->UnlockRect(texture, 0);
    D3DLOCKED_BOX box;
    CHECK(volume->lpVtbl->LockBox(volume, 0, &box, NULL, 0) == S_OK && low(box.pBits), "volume-lock-low");
    volume->lpVtbl->UnlockBox(volume, 0);

    float constants[4 * 16] = {0};
    Vertex user[3] = {{-1, -1, 0.5f, 0xFFFFFFFF}, {-1, 3, 0.5f, 0xFFFFFFFF}, {3, -1, 0.5f, 0xFFFFFFFF}};
    /* Preset to a non-null marker, so the check after the loop proves that the refused
       GetSurfaceLevel cleared it. */
    IDirect3DSurface9 *level = (IDirect3DSurface9 *)0x1234;
    /* A back of 5 runs past the volume's depth of 4. */
    const D3DBOX outside = {0, 0, 8, 8, 0, 5};
    draw_with(d, buffer);
    d->lpVtbl->SetIndices(d, indices);
    static const char *const names[] = {
        "draw-past-the-buffer",       "start-index-past-the-indices", "stream-16",
        "constants-250-10",           "constants-wrapping",          "never-unlocked-buffer",
        "primitive-type-9",           "up-null",                     "up-past-4-gb",
        "surface-level-past-the-count", "lockbox-outside-the-volume",
    };
    for (int i = 0; i < (int)(sizeof names / sizeof names[0]); ++i) {
        HRESULT answer = E_FAIL;
        switch (i) {
        /* Start vertex 1 with one triangle needs vertices 1 to 3, one past the buffer's three. */
        case 0: answer = d->lpVtbl->DrawPrimitive(d, PT_TRIANGLELIST, 1, 1); break;
        /* Start index 4 with one triangle needs indices 4 to 6, but the buffer holds only 0 to 5. */
        case 1: answer = d->lpVtbl->DrawIndexedPrimitive(d, PT_TRIANGLELIST, 0, 0, 3, 4, 1); break;
        /* Refused, so stream 0 stays bound to the filled buffer for the draw that follows. */
        case 2: answer = d->lpVtbl->SetStreamSource(d, 16, buffer, 0, sizeof(Vertex)); break;
        /* Asks for registers 250 to 259. */
        case 3: answer = d->lpVtbl->SetVertexShaderConstantF(d, 250, constants, 10); break;
        /* 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, so a range check that adds start and count
           must catch the overflow. */
        case 4: answer = d->lpVtbl->SetPixelShaderConstantF(d, 0xFFFFFFF0u, constants, 0x20); break;
        /* The never-filled buffer is bound only for this one draw; stream 0 is put back so the
           check draw uses the filled buffer. */
        case 5:
            d->lpVtbl->SetStreamSource(d, 0, never, 0, sizeof(Vertex));
            answer = d->lpVtbl->DrawPrimitive(d, PT_TRIANGLELIST, 0, 1);
            d->lpVtbl->SetStreamSource(d, 0, buffer, 0, sizeof(Vertex));
            break;
        case 6: answer = d->lpVtbl->DrawPrimitive(d, 9, 0, 1); break;
        case 7: answer = d->lpVtbl->DrawPrimitiveUP(d, PT_TRIANGLELIST, 1, NULL, sizeof(Vertex)); break;
        /* 0x1000000 triangles of three vertices at stride 256 span 12,884,901,888 bytes, past 4
           GB. */
        case 8: answer = d->lpVtbl->DrawPrimitiveUP(d, PT_TRIANGLELIST, 0x1000000, user, 256); break;
        /* The texture was made with one level, so only level 0 exists. */
        case 9: answer = texture->lpVtbl->GetSurfaceLevel(texture, 1, &level); break;
        case 10: answer = volume->lpVtbl->LockBox(volume, 0, &box, &outside, 0); break;
        }
        CHECK_EQ(answer, D3DERR_INVALIDCALL, names[i]);
        /* The next valid draw is right: a colour of its own for each. */
        DWORD colour = 0xFF000000u | (DWORD)(i * 20 + 10) << 16 | 0x4080;
        Vertex *data = NULL;
        if (buffer->lpVtbl->Lock(buffer, 0, 0, (void **)&data, D3DLOCK_DISCARD) == S_OK) {
            for (int v = 0; v < 3; ++v)
                data[v].colour = colour;
            buffer->lpVtbl->Unlock(buffer);
        }
        d->lpVtbl->Clear(d, 0, NULL, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        /* Indices 3 to 5 select vertices 0, 1 and 2. */
        CHECK_EQ(d->lpVtbl->DrawIndexedPrimitive(d, PT_TRIANGLELIST, 0, 0, 3, 3, 1), S_OK, names[i]);
        CHECK_EQ(pixel_at(d, 32, 24), colour, names[i]);
    }
    CHECK(level == NULL, "surface-level-past-the-count-null");
    /* The refused LockBox must not have left the volume locked, so an UnlockBox with nothing
       locked is refused. */
    CHECK_EQ(volume->lpVtbl->UnlockBox(volume, 0), D3DERR_INVALIDCALL, "lockbox-left-unlocked");
    /* Streams and indices are unbound before the releases, so the device holds none of these
       objects. */
    d->lpVtbl->SetStreamSource(d, 0, NULL, 0, 0);
    d->lpVtbl->SetIndices(d, NULL);
    volume->lpVtbl->Release(volume);
    texture->lpVtbl->Release(texture);
    indices->lpVtbl->Release(indices);
    never->lpVtbl->Release(never);
    buffer->lpVtbl->Release(buffer);
}

static void constant_streams(IDirect3DDevice9 *d)
{
    /* Positions from stream 0, the colour from stream 1 at stride 0: one
       colour for every vertex, read from the buffer's one value. */
    IDirect3DVertexBuffer9 *positions = covering_triangle(d, 0xFFFFFFFF, D3DPOOL_MANAGED);
    IDirect3DVertexBuffer9 *colour = NULL;
    /* Sixteen bytes with no FVF, a plain store for the colour words. */
    d->lpVtbl->CreateVertexBuffer(d, 16, 0, 0, D3DPOOL_MANAGED, &colour, NULL);
    /* The colour element sits at offset 4 of stream 1, so it reads words[1] and never words[0];
       stride 0 keeps every vertex on that same word. */
    static const D3DVERTEXELEMENT9 split[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {1, 4, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        D3DDECL_END()};
    static const D3DVERTEXELEMENT9 colour_only[] = {
        {1, 4, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9 *with_position = NULL, *without_position = NULL;
    d->lpVtbl->CreateVertexDeclaration(d, split, &with_position);
    d->lpVtbl->CreateVertexDeclaration(d, colour_only, &without_position);
    CHECK(positions && colour && with_position && without_position, "constant-stream-objects");
    if (!(positions && colour && with_position && without_position))
        return;
    DWORD *words = NULL;
    if (colour->lpVtbl->Lock(colour, 0, 0, (void **)&words, 0) == S_OK) {
        /* A value that must not appear; seeing it would mean offset 4 was ignored. */
        words[0] = 0xDEADBEEF;
        words[1] = 0xFF804020;
        colour->lpVtbl->Unlock(colour);
    }
    d->lpVtbl->Clear(d, 0, NULL, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    d->lpVtbl->SetVertexDeclaration(d, with_position);
    d->lpVtbl->SetStreamSource(d, 0, positions, 0, sizeof(Vertex));
    d->lpVtbl->SetStreamSource(d, 1, colour, 0, 0);
    CHECK_EQ(d->lpVtbl->DrawPrimitive(d, PT_TRIANGLELIST, 0, 1), S_OK, "stride-0-drawn");
    CHECK_EQ(pixel_at(d, 32, 24), 0xFF804020, "stride-0-colour");
    /* (1, 46) lies near the bottom-left corner, far from the centre pixel. */
    CHECK_EQ(pixel_at(d, 1, 46), 0xFF804020, "stride-0-corner");

    /* No position: every vertex at the origin, nothing covered. */
    d->lpVtbl->Clear(d, 0, NULL, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    d->lpVtbl->SetVertexDeclaration(d, without_position);
    CHECK_EQ(d->lpVtbl->DrawPrimitive(d, PT_TRIANGLELIST, 0, 1), S_OK, "no-position-drawn");
    CHECK_EQ(pixel_at(d, 32, 24), 0xFF000000, "no-position-covers-nothing");
    /* The declaration and both streams are cleared so the later FVF draws do not inherit them. */
    d->lpVtbl->SetVertexDeclaration(d, NULL);
    d->lpVtbl->SetStreamSource(d, 0, NULL, 0, 0);
    d->lpVtbl->SetStreamSource(d, 1, NULL, 0, 0);
    without_position->lpVtbl->Release(without_position);
    with_position->lpVtbl->Release(with_position);
    colour->lpVtbl->Release(colour);
    positions->lpVtbl->Release(positions);
}

/* Red x * 4 (up to 252 for x < 64) and green y * 5 (up to 235 for y < 48) each fit a byte, so
   neighbouring texels differ in red or green, and blue mixes both. For example, texel(3, 2) is red
   12, green 10 and blue (3 ^ 2) * 3 = 3. */
static DWORD texel(int x, int y)
{
    return 0xFF000000u | (DWORD)(x * 4) << 16 | (DWORD)(y * 5) << 8 | (DWORD)((x ^ y) * 3 & 0xFF);
}

/* A quad over (-0.5, -0.5)-(W - 0.5, H - 0.5) with a point-sampled W x H
   texture: every pixel is its texel, edges included, so that the upload,
   the texel centres and the pre-transformed pixel centres agree. */
static void textured_quad(IDirect3DDevice9 *d)
{
    IDirect3DTexture9 *texture = NULL;
    CHECK_EQ(d->lpVtbl->CreateTexture(d, WIDTH, HEIGHT, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, (void **)&texture,
                                      NULL),
             S_OK, "texture-made");
    if (!texture)
        return;
    D3DLOCKED_RECT locked;
    if (texture->lpVtbl->LockRect(texture, 0, &locked, NULL, 0) == S_OK) {
        for (int y = 0; y < HEIGHT; ++y)
            for (int x = 0; x < WIDTH; ++x)
                ((DWORD *)((BYTE *)locked.pBits + y * locked.Pitch))[x] = texel(x, y);
        texture->lpVtbl->UnlockRect(texture, 0);
    }
    struct {
        /* u runs from 0 to 1 across W pixels, so pixel x, centred at x on the screen, gets u = (x
           + 0.5) / W, the centre of texel x; x = 0 gives 1/128. */
        float x, y, z, rhw, u, v;
    } quad[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0},
                 {WIDTH - 0.5f, -0.5f, 0.5f, 1, 1, 0},
                 {-0.5f, HEIGHT - 0.5f, 0.5f, 1, 0, 1},
                 {WIDTH - 0.5f, HEIGHT - 0.5f, 0.5f, 1, 1, 1}};
    d->lpVtbl->SetTexture(d, 0, texture);
    /* SELECTARG1 takes colour and alpha from the texture, replacing body's diffuse pass-through
       while this draw runs. */
    d->lpVtbl->SetTextureStageState(d, 0, TSS_COLOROP, TOP_SELECTARG1);
    d->lpVtbl->SetTextureStageState(d, 0, TSS_ALPHAOP, TOP_SELECTARG1);
    d->lpVtbl->SetFVF(d, FVF_XYZRHW | FVF_TEX1);
    d->lpVtbl->Clear(d, 0, NULL, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    CHECK_EQ(d->lpVtbl->DrawPrimitiveUP(d, PT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), S_OK, "textured-quad-drawn");
    /* Static for the same reason as pixel_at's buffer. */
    static DWORD pixels[WIDTH * HEIGHT];
    IDirect3DSurface9 *target = NULL;
    int wrong = 0, first = -1;
    if (d->lpVtbl->GetRenderTarget(d, 0, &target) == S_OK && read_target(d, target, pixels)) {
        for (int y = 0; y < HEIGHT; ++y)
            for (int x = 0; x < WIDTH; ++x)
                if (pixels[y * WIDTH + x] != texel(x, y)) {
                    if (first < 0)
                        first = y * WIDTH + x;
                    ++wrong;
                }
    } else {
        /* -1 makes the every-texel check fail when nothing could be read back. */
        wrong = -1;
    }
    if (target)
        target->lpVtbl->Release(target);
    CHECK_EQ(wrong, 0, "textured-quad-every-texel");
    /* Reports the first wrong pixel against its texel, to show what came back. */
    if (first >= 0)
        CHECK_EQ(pixels[first], texel(first % WIDTH, first / WIDTH), "textured-quad-first-wrong");
    d->lpVtbl->SetTexture(d, 0, NULL);
    /* Stage 0 goes back to passing the diffuse colour, as body set it. */
    d->lpVtbl->SetTextureStageState(d, 0, TSS_COLOROP, TOP_SELECTARG2);
    d->lpVtbl->SetTextureStageState(d, 0, TSS_ALPHAOP, TOP_SELECTARG2);
    CHECK_EQ(texture->lpVtbl->Release(texture), 0, "texture-release");
}

/* Whether each channel of `got` lies within `tolerance` of `wanted`. */
static int near_colour(DWORD got, DWORD wanted, int tolerance)
{
    /* Compares all four bytes, alpha included, one shift at a time; 0xFF8654EA against 0xFF8653EC
       passes at tolerance 3 (green off by 1, blue by 2). */
    for (int shift = 0; shift < 32; shift += 8) {
        int a = (int)(got >> shift & 0xFF), b = (int)(wanted >> shift & 0xFF);
        if (a - b > tolerance || b - a > tolerance)
            return 0;
    }
    return 1;
}

typedef struct {
    float x, y, z, nx, ny, nz;
} LitVertex;

/* Per-vertex lighting of surfaces facing the viewer: a directional light
   at a known angle with the ambient, and a spot light whose cone (Theta
   equal to Phi, no falloff) reaches half of Phi from its axis: a triangle
   between Phi / 2 and Phi from the axis gets the ambient only. */
static void lighting(IDirect3DDevice9 *d)
{
    D3DMATERIAL9 material;
    memset(&material, 0, sizeof material);
    material.Diffuse = (D3DCOLORVALUE){0.5f, 0.25f, 1.0f, 1.0f};
    /* A material ambient of 1 lets the 0x20 ambient state through unscaled: 32 in each channel. */
    material.Ambient = (D3DCOLORVALUE){1, 1, 1, 1};
    d->lpVtbl->SetMaterial(d, &material);
    d->lpVtbl->SetRenderState(d, D3DRS_AMBIENT, 0xFF202020);
    d->lpVtbl->SetRenderState(d, D3DRS_LIGHTING, TRUE);
    d->lpVtbl->SetFVF(d, FVF_XYZ | FVF_NORMAL);

    D3DLIGHT9 light;
    memset(&light, 0, sizeof light);
    light.Type = LIGHT_DIRECTIONAL;
    light.Diffuse = (D3DCOLORVALUE){1, 1, 1, 1};
    light.Direction = (D3DVECTOR){0.6f, 0, 0.8f}; /* 0.8 of full strength on a surface facing -z */
    CHECK_EQ(d->lpVtbl->SetLight(d, 0, &light), S_OK, "directional-set");
    CHECK_EQ(d->lpVtbl->LightEnable(d, 0, TRUE), S_OK, "directional-enabled");
    LitVertex covering[3] = {{-1, -1, 0.5f, 0, 0, -1}, {-1, 3, 0.5f, 0, 0, -1}, {3, -1, 0.5f, 0, 0, -1}};
    d->lpVtbl->Clear(d, 0, NULL, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    CHECK_EQ(d->lpVtbl->DrawPrimitiveUP(d, PT_TRIANGLELIST, 1, covering, sizeof(LitVertex)), S_OK,
             "directional-drawn");
    /* 32/255 ambient + 0.8 x the material's diffuse */
    DWORD lit = pixel_at(d, 32, 24);
    /* 0.8 x (0.5, 0.25, 1.0) x 255 gives (102, 51, 204); adding 32 gives (134, 83, 236), that is
       0x86, 0x53 and 0xEC. */
    CHECK(near_colour(lit, 0xFF8653EC, 3), "directional-colour");
    /* On a miss, the exact comparison reports the colour that came back. */
    if (!near_colour(lit, 0xFF8653EC, 3))
        CHECK_EQ(lit, 0xFF8653EC, "directional-colour-was");
    d->lpVtbl->LightEnable(d, 0, FALSE);

    material.Diffuse = (D3DCOLORVALUE){0.5f, 0.5f, 0.5f, 1.0f};
    d->lpVtbl->SetMaterial(d, &material);
    memset(&light, 0, sizeof light);
    light.Type = LIGHT_SPOT;
    light.Diffuse = (D3DCOLORVALUE){1, 1, 1, 1};
    /* Half a unit in front of the triangles at z 0.5 and pointing at them, so the cone's axis
       meets the centre of the screen. */
    light.Position = (D3DVECTOR){0, 0, -0.5f};
    light.Direction = (D3DVECTOR){0, 0, 1};
    light.Range = 100;
    /* Attenuation0 of 1 with the other terms 0 gives full strength at every distance within Range. */
    light.Attenuation0 = 1;
    light.Theta = light.Phi = 1.04719755f; /* 60 degrees: lit up to 30 from the axis */
    CHECK_EQ(d->lpVtbl->SetLight(d, 1, &light), S_OK, "spot-set");
    d->lpVtbl->LightEnable(d, 1, TRUE);
    LitVertex inside[3] = {{-0.1f, -0.1f, 0.5f, 0, 0, -1}, {-0.1f, 0.1f, 0.5f, 0, 0, -1}, {0.1f, -0.1f, 0.5f, 0, 0, -1}};
    /* Pixel (56, 24) lands near clip x 0.77. At distance 1 along the axis that is about 37.6
       degrees off it: past the 30-degree edge of the lit cone, yet within Phi. */
    LitVertex outside[3] = {{0.7f, -0.1f, 0.5f, 0, 0, -1}, {0.7f, 0.1f, 0.5f, 0, 0, -1}, {0.95f, -0.1f, 0.5f, 0, 0, -1}};
    d->lpVtbl->Clear(d, 0, NULL, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    CHECK_EQ(d->lpVtbl->DrawPrimitiveUP(d, PT_TRIANGLELIST, 1, inside, sizeof(LitVertex)), S_OK, "spot-inside-drawn");
    CHECK_EQ(d->lpVtbl->DrawPrimitiveUP(d, PT_TRIANGLELIST, 1, outside, sizeof(LitVertex)), S_OK,
             "spot-outside-drawn");
    /* Near the axis: the ambient and about half of full light (N.L > 0.98). */
    DWORD near_axis = pixel_at(d, 30, 25);
    /* 0x9F is the ambient 32 plus 0.5 x 255, rounded down to 127. Pixel (30, 25) sits near clip
       (-0.05, -0.06), inside the small triangle. */
    CHECK(near_colour(near_axis, 0xFF9F9F9F, 3), "spot-near-the-axis-lit");
    if (!near_colour(near_axis, 0xFF9F9F9F, 3))
        CHECK_EQ(near_axis, 0xFF9F9F9F, "spot-near-the-axis-was");
    DWORD off_axis = pixel_at(d, 56, 24);
    CHECK(near_colour(off_axis, 0xFF202020, 3), "spot-past-half-phi-unlit");
    if (!near_colour(off_axis, 0xFF202020, 3))
        CHECK_EQ(off_axis, 0xFF202020, "spot-past-half-phi-was");
    d->lpVtbl->LightEnable(d, 1, FALSE);
    d->lpVtbl->SetRenderState(d, D3DRS_LIGHTING, FALSE);
}

/* The covering triangle at depth z in `colour`, from the game's memory. */
static HRESULT cover(IDirect3DDevice9 *d, float z, DWORD colour)
{
    Vertex corners[3] = {{-1, -1, z, colour}, {-1, 3, z, colour}, {3, -1, z, colour}};
    d->lpVtbl->SetFVF(d, FVF_XYZ | FVF_DIFFUSE);
    /* Returns the draw's result, though callers check only pixels. */
    return d->lpVtbl->DrawPrimitiveUP(d, PT_TRIANGLELIST, 1, corners, sizeof(Vertex));
}

/* Fog, alpha test, blending, depth, scissor, culling and a user clip
   plane, each on the covering triangle over a cleared target, checked at
   pixels whose answer is known. */
static void raster_states(IDirect3DDevice9 *d)
{
    const float plane[4] = {1, 0, 0, 0}; /* keeps x >= 0: the right half */
    const RECT left = {0, 0, 32, HEIGHT};
    float start = 0, end = 1;
    DWORD start_bits, end_bits;
    /* Fog start and end are floats passed through DWORD render states, so their bits are copied
       out unchanged. */
    memcpy(&start_bits, &start, 4);
    memcpy(&end_bits, &end, 4);

    /* Linear fog from 0 to 1: a small triangle around the centre at depth
       0.5 (its fog distance is 0.5 whatever the measure) takes half the
       colour and half the fog colour. */
    d->lpVtbl->Clear(d, 0, NULL, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    d->lpVtbl->SetRenderState(d, RS_FOGENABLE, TRUE);
    d->lpVtbl->SetRenderState(d, RS_FOGCOLOR, 0xFF0000FF);
    d->lpVtbl->SetRenderState(d, RS_FOGTABLEMODE, FOG_LINEAR);
    d->lpVtbl->SetRenderState(d, D3DRS_FOGSTART, start_bits);
    d->lpVtbl->SetRenderState(d, D3DRS_FOGEND, end_bits);
    Vertex small[3] = {{-0.03f, -0.03f, 0.5f, 0xFFFF0000}, {-0.03f, 0.03f, 0.5f, 0xFFFF0000},
                       {0.03f, -0.03f, 0.5f, 0xFFFF0000}};
    d->lpVtbl->SetFVF(d, FVF_XYZ | FVF_DIFFUSE);
    CHECK_EQ(d->lpVtbl->DrawPrimitiveUP(d, PT_TRIANGLELIST, 1, small, sizeof(Vertex)), S_OK, "fog-drawn");
    DWORD fogged = pixel_at(d, 32, 24);
    /* The fog factor is (1 - 0.5) / (1 - 0) = 0.5, so half of red 0xFF and half of blue fog give
       0x80 in the red and blue channels. */
    CHECK(near_colour(fogged, 0xFF800080, 3), "fog-linear-half");
    if (!near_colour(fogged, 0xFF800080, 3))
        CHECK_EQ(fogged, 0xFF800080, "fog-linear-half-was");
    d->lpVtbl->SetRenderState(d, RS_FOGENABLE, FALSE);

    /* Alpha test: alpha 0x40 fails GREATER than 0x80, 0xC0 passes. */
    d->lpVtbl->Clear(d, 0, NULL, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    d->lpVtbl->SetRenderState(d, RS_ALPHATESTENABLE, TRUE);
    d->lpVtbl->SetRenderState(d, RS_ALPHAREF, 0x80);
    d->lpVtbl->SetRenderState(d, D3DRS_ALPHAFUNC, CMP_GREATER);
    cover(d, 0.5f, 0x4000FF00);
    CHECK_EQ(pixel_at(d, 32, 24), 0xFF000000, "alpha-test-rejects");
    cover(d, 0.5f, 0xC000FF00);
    /* The passing draw keeps its own alpha of 0xC0, since blending is off. */
    CHECK_EQ(pixel_at(d, 32, 24), 0xC000FF00, "alpha-test-passes");
    d->lpVtbl->SetRenderState(d, RS_ALPHATESTENABLE, FALSE);

    /* Blending half of red over blue. */
    d->lpVtbl->Clear(d, 0, NULL, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    d->lpVtbl->SetRenderState(d, RS_ALPHABLENDENABLE, TRUE);
    d->lpVtbl->SetRenderState(d, D3DRS_SRCBLEND, BLEND_SRCALPHA);
    d->lpVtbl->SetRenderState(d, RS_DESTBLEND, BLEND_INVSRCALPHA);
    cover(d, 0.5f, 0x80FF0000);
    DWORD blended = pixel_at(d, 32, 24) & 0x00FFFFFF;
    /* Alpha 0x80 is 128/255: red 255 x 0.502 gives 128 (0x80) and blue 255 x 0.498 gives 127
       (0x7F); only the colour bytes are compared. */
    CHECK(near_colour(blended, 0x0080007F, 2), "blend-half");
    if (!near_colour(blended, 0x0080007F, 2))
        CHECK_EQ(blended, 0x0080007F, "blend-half-was");
    d->lpVtbl->SetRenderState(d, RS_ALPHABLENDENABLE, FALSE);

    /* Depth: the nearer red stays in front of the farther green. */
    d->lpVtbl->Clear(d, 0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    d->lpVtbl->SetRenderState(d, D3DRS_ZENABLE, TRUE);
    cover(d, 0.3f, 0xFFFF0000);
    /* At 0.6 the green fails against the stored 0.3 and the red remains; green at 0.2 then passes. */
    cover(d, 0.6f, 0xFF00FF00);
    CHECK_EQ(pixel_at(d, 32, 24), 0xFFFF0000, "depth-nearer-stays");
    cover(d, 0.2f, 0xFF00FF00);
    CHECK_EQ(pixel_at(d, 32, 24), 0xFF00FF00, "depth-nearest-wins");
    d->lpVtbl->SetRenderState(d, D3DRS_ZENABLE, FALSE);

    /* Scissor to the left half. */
    d->lpVtbl->Clear(d, 0, NULL, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    /* The rectangle's right edge of 32 is exclusive: column 31 is inside and column 32 outside. */
    d->lpVtbl->SetScissorRect(d, &left);
    d->lpVtbl->SetRenderState(d, RS_SCISSORTESTENABLE, TRUE);
    cover(d, 0.5f, 0xFFFFFF00);
    CHECK_EQ(pixel_at(d, 31, 24), 0xFFFFFF00, "scissor-inside");
    CHECK_EQ(pixel_at(d, 32, 24), 0xFF000000, "scissor-outside");
    d->lpVtbl->SetRenderState(d, RS_SCISSORTESTENABLE, FALSE);

    /* The covering triangle winds clockwise on the screen: culled by
       CULL_CW, drawn by the default CULL_CCW. */
    d->lpVtbl->Clear(d, 0, NULL, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    d->lpVtbl->SetRenderState(d, RS_CULLMODE, CULL_CW);
    cover(d, 0.5f, 0xFF00FFFF);
    CHECK_EQ(pixel_at(d, 32, 24), 0xFF000000, "cull-cw-culls");
    d->lpVtbl->SetRenderState(d, RS_CULLMODE, 3);
    cover(d, 0.5f, 0xFF00FFFF);
    CHECK_EQ(pixel_at(d, 32, 24), 0xFF00FFFF, "cull-ccw-draws");
    d->lpVtbl->SetRenderState(d, RS_CULLMODE, CULL_NONE);

    /* A user clip plane keeping the right half. */
    d->lpVtbl->Clear(d, 0, NULL, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    d->lpVtbl->SetClipPlane(d, 0, plane);
    /* Value 1, as a bit mask, enables plane 0 only. */
    d->lpVtbl->SetRenderState(d, RS_CLIPPLANEENABLE, 1);
    cover(d, 0.5f, 0xFFFF00FF);
    /* Column 16's centre sits at clip x of about -0.48 and column 48's at about +0.52. */
    CHECK_EQ(pixel_at(d, 16, 24), 0xFF000000, "clip-plane-clips");
    CHECK_EQ(pixel_at(d, 48, 24), 0xFFFF00FF, "clip-plane-keeps");
    d->lpVtbl->SetRenderState(d, RS_CLIPPLANEENABLE, 0);
}

typedef struct {
    float x, y, z, rhw, u, v, w;
} ScreenVertex3;

/* A pre-transformed quad over pixels x0..x1 x y0..y1 (inclusive), every
   vertex with the texture coordinates (u, v, w), or corner to corner
   0..1 when `spread`; the pixel at its centre after the draw. */
static DWORD draw_coordinates(IDirect3DDevice9 *d, int x0, int y0, int x1, int y1, float u, float v, float w,
                              int spread)
{
    /* With spread, the 0..1 coordinates stretch over the quad's full x1 - x0 + 1 pixels; without
       it every pixel gets the same (u, v, w). w is the third coordinate, which a volume texture
       reads as depth. */
    ScreenVertex3 quad[4] = {{x0 - 0.5f, y0 - 0.5f, 0.5f, 1, spread ? 0 : u, spread ? 0 : v, w},
                             {x1 + 0.5f, y0 - 0.5f, 0.5f, 1, spread ? 1 : u, spread ? 0 : v, w},
                             {x0 - 0.5f, y1 + 0.5f, 0.5f, 1, spread ? 0 : u, spread ? 1 : v, w},
                             {x1 + 0.5f, y1 + 0.5f, 0.5f, 1, spread ? 1 : u, spread ? 1 : v, w}};
    d->lpVtbl->SetFVF(d, FVF_XYZRHW | FVF_TEX1 | FVF_TEXCOORDSIZE3_0);
    d->lpVtbl->Clear(d, 0, NULL, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    /* A failed draw returns the same failure value as a failed read-back. */
    if (d->lpVtbl->DrawPrimitiveUP(d, PT_TRIANGLESTRIP, 2, quad, sizeof quad[0]) != S_OK)
        return 0x12345678;
    /* The centre comes from integer halving: 8..11 gives 9. */
    return pixel_at(d, (x0 + x1) / 2, (y0 + y1) / 2);
}

/* Volume slices and mipmap levels each in a colour of their own: a depth
   picks its slice, a minification its level. (Cube faces are locked and
   filled too, but not drawn: the fixed-function programs sample 2D and
   volume textures only.) */
static void texture_kinds(IDirect3DDevice9 *d)
{
    static const DWORD faces[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    IDirect3DCubeTexture9 *cube = NULL;
    IDirect3DVolumeTexture9 *volume = NULL;
    IDirect3DTexture9 *mipmapped = NULL;
    d->lpVtbl->CreateCubeTexture(d, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, (void **)&cube, NULL);
    d->lpVtbl->CreateVolumeTexture(d, 2, 2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, (void **)&volume, NULL);
    d->lpVtbl->CreateTexture(d, 16, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, (void **)&mipmapped, NULL);
    CHECK(cube && volume && mipmapped, "texture-kinds-made");
    if (!(cube && volume && mipmapped))
        return;
    D3DLOCKED_RECT rect;
    for (int face = 0; face < 6; ++face)
        if (cube->lpVtbl->LockRect(cube, (D3DCUBEMAP_FACES)face, 0, &rect, NULL, 0) == S_OK) {
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    ((DWORD *)((BYTE *)rect.pBits + y * rect.Pitch))[x] = faces[face];
            cube->lpVtbl->UnlockRect(cube, (D3DCUBEMAP_FACES)face, 0);
        }
    D3DLOCKED_BOX box;
    if (volume->lpVtbl->LockBox(volume, 0, &box, NULL, 0) == S_OK) {
        for (int z = 0; z < 2; ++z)
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 2; ++x)
                    ((DWORD *)((BYTE *)box.pBits + z * box.SlicePitch + y * box.RowPitch))[x] = faces[z * 3];
        volume->lpVtbl->UnlockBox(volume, 0);
    }
    int levels = (int)mipmapped->lpVtbl->GetLevelCount(mipmapped);
    /* A level count of 0 asks for a full chain: 16, 8, 4, 2 and 1, five levels. */
    CHECK_EQ(levels, 5, "mipmapped-levels");
    for (int level = 0; level < levels; ++level)
        if (mipmapped->lpVtbl->LockRect(mipmapped, (UINT)level, &rect, NULL, 0) == S_OK) {
            int side = 16 >> level;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    ((DWORD *)((BYTE *)rect.pBits + y * rect.Pitch))[x] = faces[level];
            mipmapped->lpVtbl->UnlockRect(mipmapped, (UINT)level);
        }

    d->lpVtbl->SetTextureStageState(d, 0, TSS_COLOROP, TOP_SELECTARG1);
    d->lpVtbl->SetTextureStageState(d, 0, TSS_ALPHAOP, TOP_SELECTARG1);
    d->lpVtbl->SetTexture(d, 0, (IDirect3DTexture9 *)volume);
    /* A two-slice volume has slice centres at w 0.25 and 0.75, so each of these draws lands on one
       slice. */
    CHECK_EQ(draw_coordinates(d, 8, 8, 23, 23, 0.25f, 0.25f, 0.25f, 0), faces[0], "volume-front-slice");
    CHECK_EQ(draw_coordinates(d, 8, 8, 23, 23, 0.75f, 0.75f, 0.75f, 0), faces[3], "volume-back-slice");

    /* 16 texels over 4 pixels: level 2 with point mipmapping. */
    d->lpVtbl->SetTexture(d, 0, mipmapped);
    d->lpVtbl->SetSamplerState(d, 0, SAMP_MIPFILTER, TEXF_POINT);
    /* A quad spanning 8..23 is 16 pixels wide, one texel per pixel, so the next draw samples level
       0. */
    CHECK_EQ(draw_coordinates(d, 8, 8, 11, 11, 0, 0, 0, 1), faces[2], "mipmap-level-2-minified");
    CHECK_EQ(draw_coordinates(d, 8, 8, 23, 23, 0, 0, 0, 1), faces[0], "mipmap-level-0-unminified");
    /* Mip filtering is turned off again so later draws sample level 0 only. */
    d->lpVtbl->SetSamplerState(d, 0, SAMP_MIPFILTER, 0);

    d->lpVtbl->SetTexture(d, 0, NULL);
    d->lpVtbl->SetTextureStageState(d, 0, TSS_COLOROP, TOP_SELECTARG2);
    d->lpVtbl->SetTextureStageState(d, 0, TSS_ALPHAOP, TOP_SELECTARG2);
    CHECK_EQ(mipmapped->lpVtbl->Release(mipmapped), 0, "mipmapped-release");
    CHECK_EQ(volume->lpVtbl->Release(volume), 0, "volume-release");
    CHECK_EQ(cube->lpVtbl->Release(cube), 0, "cube-release");
}

/* ---- The scene table ---- */

static IDirect3DTexture9 *scene_texture(IDirect3DDevice9 *d, const Scene *scene)
{
    /* Returns null for a scene with no texture levels. Cube and volume textures come back through
       the 2D pointer type. A cube takes its size from textureWidth but fills textureHeight rows.
       The first argument to scene->texel is the face, the slice or the mip level. */
    IDirect3DTexture9 *texture = NULL;
    if (!scene->textureLevels)
        return NULL;
    if (scene->cube) {
        IDirect3DCubeTexture9 *cube = NULL;
        CHECK_EQ(d->lpVtbl->CreateCubeTexture(d, (UINT)scene->textureWidth, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                              (void **)&cube, NULL),
                 S_OK, scene->name);
        D3DLOCKED_RECT rect;
        for (int face = 0; cube && face < 6; ++face)
            if (cube->lpVtbl->LockRect(cube, (D3DCUBEMAP_FACES)face, 0, &rect, NULL, 0) == S_OK) {
                for (int y = 0; y < scene->textureHeight; ++y)
                    for (int x = 0; x < scene->textureWidth; ++x)
                        ((DWORD *)((BYTE *)rect.pBits + y * rect.Pitch))[x] = scene->texel(face, x, y);
                cube->lpVtbl->UnlockRect(cube, (D3DCUBEMAP_FACES)face, 0);
            }
        /* Released and bound through the IUnknown and base-texture slots
           that every texture kind shares. */
        return (IDirect3DTexture9 *)cube;
    }
    if (scene->textureDepth) {
        IDirect3DVolumeTexture9 *volume = NULL;
        CHECK_EQ(d->lpVtbl->CreateVolumeTexture(d, (UINT)scene->textureWidth, (UINT)scene->textureHeight,
                                                (UINT)scene->textureDepth, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                (void **)&volume, NULL),
                 S_OK, scene->name);
        D3DLOCKED_BOX box;
        if (volume && volume->lpVtbl->LockBox(volume, 0, &box, NULL, 0) == S_OK) {
            for (int z = 0; z < scene->textureDepth; ++z)
                for (int y = 0; y < scene->textureHeight; ++y)
                    for (int x = 0; x < scene->textureWidth; ++x)
                        ((DWORD *)((BYTE *)box.pBits + z * box.SlicePitch + y * box.RowPitch))[x] =
                            scene->texel(z, x, y);
            volume->lpVtbl->UnlockBox(volume, 0);
        }
        return (IDirect3DTexture9 *)volume;
    }
    CHECK_EQ(d->lpVtbl->CreateTexture(d, (UINT)scene->textureWidth, (UINT)scene->textureHeight,
                                      (UINT)scene->textureLevels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                      (void **)&texture, NULL),
             S_OK, scene->name);
    if (!texture)
        return NULL;
    for (int level = 0; level < scene->textureLevels; ++level) {
        /* Each level halves the size, held at 1: a 16 x 4 texture gives 2 x 1 at level 3. */
        int width = scene->textureWidth >> level, height = scene->textureHeight >> level;
        D3DLOCKED_RECT rect;
        /* A level that will not lock is skipped, and the rest are still filled. */
        if (texture->lpVtbl->LockRect(texture, (UINT)level, &rect, NULL, 0) != S_OK)
            continue;
        for (int y = 0; y < (height ? height : 1); ++y)
            for (int x = 0; x < (width ? width : 1); ++x)
                ((DWORD *)((BYTE *)rect.pBits + y * rect.Pitch))[x] = scene->texel(level, x, y);
        texture->lpVtbl->UnlockRect(texture, (UINT)level);
    }
    return texture;
}

/* The scene's states over the baseline, its light and material, its
   texture on stage 0. */
static void scene_states(IDirect3DDevice9 *d, const Scene *scene, IDirect3DTexture9 *texture)
{
    /* Plane components default to 0; each SCENE_CLIP_PLANE_0 entry copies its value's bits, as a
       float, into the component its stage field names. The plane is set for every scene, all zeros
       included. */
    float plane[4] = {0, 0, 0, 0};
    for (int i = 0; i < scene->stateCount; ++i) {
        const SceneState *state = &scene->states[i];
        switch (state->kind) {
        case SCENE_RENDER_STATE: d->lpVtbl->SetRenderState(d, state->type, state->value); break;
        case SCENE_STAGE_STATE: d->lpVtbl->SetTextureStageState(d, state->stage, state->type, state->value); break;
        case SCENE_SAMPLER_STATE: d->lpVtbl->SetSamplerState(d, state->stage, state->type, state->value); break;
        case SCENE_CLIP_PLANE_0: memcpy(&plane[state->stage], &state->value, 4); break;
        }
    }
    d->lpVtbl->SetClipPlane(d, 0, plane);
    /* The scissor rectangle is the same for every scene. */
    const RECT scissor = {scene_scissor_rect[0], scene_scissor_rect[1], scene_scissor_rect[2], scene_scissor_rect[3]};
    d->lpVtbl->SetScissorRect(d, &scissor);
    D3DMATERIAL9 material;
    memset(&material, 0, sizeof material);
    memcpy(&material.Diffuse, scene->materialDiffuse, sizeof material.Diffuse);
    memcpy(&material.Ambient, scene->materialAmbient, sizeof material.Ambient);
    d->lpVtbl->SetMaterial(d, &material);
    if (scene->light.type) {
        D3DLIGHT9 light;
        memset(&light, 0, sizeof light);
        light.Type = (DWORD)scene->light.type;
        memcpy(&light.Diffuse, scene->light.diffuse, sizeof light.Diffuse);
        memcpy(&light.Position, scene->light.position, sizeof light.Position);
        memcpy(&light.Direction, scene->light.direction, sizeof light.Direction);
        light.Range = scene->light.range;
        light.Attenuation0 = scene->light.attenuation0;
        light.Attenuation1 = scene->light.attenuation1;
        light.Attenuation2 = scene->light.attenuation2;
        light.Falloff = scene->light.falloff;
        light.Theta = scene->light.theta;
        light.Phi = scene->light.phi;
        CHECK_EQ(d->lpVtbl->SetLight(d, 0, &light), S_OK, scene->name);
    }
    /* Light 0 is switched off when the scene has no light. */
    d->lpVtbl->LightEnable(d, 0, scene->light.type != 0);
    /* At least sampler 0 gets the texture, or null when the scene has none. */
    for (int sampler = 0; sampler < (scene->samplers ? scene->samplers : 1); ++sampler)
        d->lpVtbl->SetTexture(d, (DWORD)sampler, texture);
}

/* An instanced scene's stream 1: each instance's offset and colour. */
static IDirect3DVertexDeclaration9 *instance_declaration(IDirect3DDevice9 *d)
{
    static const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {1, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
        {1, 8, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        D3DDECL_END()};
    /* Null when creation fails; scene_draw's check reports it under the scene's name. */
    IDirect3DVertexDeclaration9 *declaration = NULL;
    d->lpVtbl->CreateVertexDeclaration(d, elements, &declaration);
    return declaration;
}

/* The scene's primitives: indexed ones from a vertex and an index buffer
   (or the game's memory where the scene says), instanced ones with stream
   frequencies, the rest from the game's memory. */
static void scene_draw(IDirect3DDevice9 *d, const Scene *scene)
{
    /* The stride is 4 bytes per float of the FVF's vertex; the range falls back to the whole
       vertex count when the scene gives none. */
    UINT stride = (UINT)scene_vertex_floats(scene->fvf) * 4;
    UINT minIndex = (UINT)scene->minVertexIndex;
    UINT range = scene->vertexRange ? (UINT)scene->vertexRange : (UINT)scene->vertexCount;
    d->lpVtbl->SetFVF(d, scene->fvf);
    /* A scene with no primitives draws nothing, so its frame shows only the clear. */
    if (!scene->primitives)
        return;
    if (scene->indexedUP) {
        CHECK_EQ(d->lpVtbl->DrawIndexedPrimitiveUP(d, (DWORD)scene->primitive, minIndex, range,
                                                   (UINT)scene->primitives, scene->indices, D3DFMT_INDEX16,
                                                   scene->vertices, stride),
                 S_OK, scene->name);
        return;
    }
    if (!scene->indices) {
        CHECK_EQ(d->lpVtbl->DrawPrimitiveUP(d, (DWORD)scene->primitive, (UINT)scene->primitives,
                                            scene->vertices, stride),
                 S_OK, scene->name);
        return;
    }
    IDirect3DVertexBuffer9 *vertices = NULL;
    IDirect3DIndexBuffer9 *indices = NULL;
    /* Indices are 16-bit, two bytes each. */
    UINT vertexBytes = stride * (UINT)scene->vertexCount, indexBytes = 2 * (UINT)scene->indexCount;
    d->lpVtbl->CreateVertexBuffer(d, vertexBytes, D3DUSAGE_WRITEONLY, scene->fvf, D3DPOOL_MANAGED, &vertices, NULL);
    d->lpVtbl->CreateIndexBuffer(d, indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, NULL);
    void *data = NULL;
    if (vertices && vertices->lpVtbl->Lock(vertices, 0, 0, &data, 0) == S_OK) {
        memcpy(data, scene->vertices, vertexBytes);
        vertices->lpVtbl->Unlock(vertices);
    }
    if (indices && indices->lpVtbl->Lock(indices, 0, 0, &data, 0) == S_OK) {
        memcpy(data, scene->indices, indexBytes);
        indices->lpVtbl->Unlock(indices);
    }
    IDirect3DVertexBuffer9 *instances = NULL;
    IDirect3DVertexDeclaration9 *declaration = NULL;
    if (scene->instances) {
        UINT bytes = (UINT)(scene->instances * sizeof(SceneInstance));
        declaration = instance_declaration(d);
        d->lpVtbl->CreateVertexBuffer(d, bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &instances, NULL);
        if (instances && instances->lpVtbl->Lock(instances, 0, 0, &data, 0) == S_OK) {
            memcpy(data, scene->instanceData, bytes);
            instances->lpVtbl->Unlock(instances);
        }
        CHECK(declaration && instances, scene->name);
        d->lpVtbl->SetVertexDeclaration(d, declaration);
        d->lpVtbl->SetStreamSource(d, 1, instances, 0, sizeof(SceneInstance));
        /* Stream 0's frequency carries the instance count, so the indexed geometry repeats for
           each instance; stream 1 advances one SceneInstance per instance. */
        CHECK_EQ(d->lpVtbl->SetStreamSourceFreq(d, 0, D3DSTREAMSOURCE_INDEXEDDATA | (UINT)scene->instances), S_OK,
                 scene->name);
        CHECK_EQ(d->lpVtbl->SetStreamSourceFreq(d, 1, D3DSTREAMSOURCE_INSTANCEDATA | 1u), S_OK, scene->name);
    }
    d->lpVtbl->SetStreamSource(d, 0, vertices, 0, stride);
    d->lpVtbl->SetIndices(d, indices);
    /* Start index 0, with baseVertex added to every index. */
    CHECK_EQ(d->lpVtbl->DrawIndexedPrimitive(d, (DWORD)scene->primitive, scene->baseVertex, minIndex, range, 0,
                                             (UINT)scene->primitives),
             S_OK, scene->name);
    d->lpVtbl->SetStreamSource(d, 0, NULL, 0, 0);
    d->lpVtbl->SetIndices(d, NULL);
    if (scene->instances) {
        /* Frequencies go back to 1, or the next scene's draws would still be instanced. */
        d->lpVtbl->SetStreamSourceFreq(d, 0, 1);
        d->lpVtbl->SetStreamSourceFreq(d, 1, 1);
        d->lpVtbl->SetStreamSource(d, 1, NULL, 0, 0);
        d->lpVtbl->SetVertexDeclaration(d, NULL);
    }
    if (instances)
        instances->lpVtbl->Release(instances);
    if (declaration)
        declaration->lpVtbl->Release(declaration);
    if (vertices)
        vertices->lpVtbl->Release(vertices);
    if (indices)
        indices->lpVtbl->Release(indices);
}

/* Every scene into `target`, each frame read back and written. */
static void scene_pass(IDirect3DDevice9 *d, IDirect3DStateBlock9 *baseline, IDirect3DSurface9 *target,
                       const char *targetName)
{
    /* Static to keep the SCENE_SIZE read-back off the stack; the whole buffer is written to each
       file. */
    static DWORD pixels[SCENE_SIZE * SCENE_SIZE];
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    CHECK_EQ(d->lpVtbl->SetRenderTarget(d, 0, target), S_OK, targetName);
    for (int i = 0; i < SCENE_COUNT; ++i) {
        const Scene *scene = &scenes[i];
        IDirect3DTexture9 *texture = scene_texture(d, scene);
        IDirect3DVertexShader9 *vertexShader = NULL;
        IDirect3DPixelShader9 *pixelShader = NULL;
        /* Shaders are created before the baseline is applied and bound after it, so Apply cannot
           undo the binding. */
        const ShaderFixture *vertexCode = scene_shader(scene->vertexShader);
        const ShaderFixture *pixelCode = scene_shader(scene->pixelShader);
        if (vertexCode)
            CHECK_EQ(d->lpVtbl->CreateVertexShader(d, (const DWORD *)vertexCode->tokens, &vertexShader), S_OK,
                     scene->name);
        if (pixelCode)
            CHECK_EQ(d->lpVtbl->CreatePixelShader(d, (const DWORD *)pixelCode->tokens, &pixelShader), S_OK,
                     scene->name);
        baseline->lpVtbl->Apply(baseline);
        scene_states(d, scene, texture);
        d->lpVtbl->SetTransform(d, D3DTS_PROJECTION,
                                (const D3DMATRIX *)(scene->projection ? scene->projection : identity));
        d->lpVtbl->SetVertexShader(d, vertexShader);
        d->lpVtbl->SetPixelShader(d, pixelShader);
        /* Constants start at register 0 and are set after the vertex shader is bound. */
        if (scene->vertexConstantCount)
            d->lpVtbl->SetVertexShaderConstantF(d, 0, scene->vertexConstants, (UINT)scene->vertexConstantCount);
        d->lpVtbl->Clear(d, 0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, scene->clear, 1.0f, 0);
        d->lpVtbl->BeginScene(d);
        scene_draw(d, scene);
        d->lpVtbl->EndScene(d);
        /* Textures and shaders are unbound before they are released, so the device holds nothing
           the scene has freed. */
        for (int sampler = 0; sampler < (scene->samplers ? scene->samplers : 1); ++sampler)
            d->lpVtbl->SetTexture(d, (DWORD)sampler, NULL);
        d->lpVtbl->SetVertexShader(d, NULL);
        d->lpVtbl->SetPixelShader(d, NULL);
        if (texture)
            texture->lpVtbl->Release(texture);
        if (vertexShader)
            vertexShader->lpVtbl->Release(vertexShader);
        if (pixelShader)
            pixelShader->lpVtbl->Release(pixelShader);
        char name[96];
        wsprintfA(name, "scene-%s-%s.raw", scene->name, targetName);
        /* The read-back follows EndScene; the files come out as scene-NAME-back.raw on the first
           pass and scene-NAME-offscreen.raw on the second. */
        CHECK(read_target(d, target, pixels) && qintest_write_file(name, pixels, sizeof pixels), name);
    }
}

static void scene_table(IDirect3D9 *d3d)
{
    /* A second device, SCENE_SIZE square, made from the same Direct3D object while the body device
       is still alive. */
    IDirect3DDevice9 *d = make_depth_device(d3d, SCENE_SIZE, SCENE_SIZE);
    if (!d)
        return;
    scene_build_grid();
    /* The baseline: a new device's states with no lighting, no depth test
       and no culling. */
    d->lpVtbl->SetRenderState(d, D3DRS_LIGHTING, FALSE);
    d->lpVtbl->SetRenderState(d, D3DRS_ZENABLE, FALSE);
    d->lpVtbl->SetRenderState(d, RS_CULLMODE, CULL_NONE);
    IDirect3DStateBlock9 *baseline = NULL;
    IDirect3DSurface9 *back = NULL, *offscreen = NULL;
    /* The state block captures the three states set just above, so each Apply returns to them. */
    CHECK_EQ(d->lpVtbl->CreateStateBlock(d, D3DSBT_ALL, &baseline), S_OK, "scene-baseline");
    /* GetRenderTarget adds a reference to the back buffer, which is released at the end. */
    CHECK_EQ(d->lpVtbl->GetRenderTarget(d, 0, &back), S_OK, "scene-back-buffer");
    CHECK_EQ(d->lpVtbl->CreateRenderTarget(d, SCENE_SIZE, SCENE_SIZE, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                           &offscreen, NULL),
             S_OK, "scene-offscreen-target");
    if (baseline && back && offscreen) {
        scene_pass(d, baseline, back, "back");
        scene_pass(d, baseline, offscreen, "offscreen");
        /* The back buffer is bound again, so the offscreen target is no longer bound when it is
           released. */
        d->lpVtbl->SetRenderTarget(d, 0, back);
    }
    if (offscreen)
        offscreen->lpVtbl->Release(offscreen);
    if (back)
        back->lpVtbl->Release(back);
    if (baseline)
        baseline->lpVtbl->Release(baseline);
    /* Expects 0: every buffer, texture, shader and declaration the scenes made must have been
       released. */
    CHECK_EQ(d->lpVtbl->Release(d), 0, "scene-device-release");
}

static void body(IDirect3DDevice9 *d)
{
    /* Sets the baseline the checks below rely on; all seven run in this order inside one open
       scene. */
    d->lpVtbl->SetRenderState(d, D3DRS_LIGHTING, FALSE);
    d->lpVtbl->SetRenderState(d, D3DRS_ZENABLE, FALSE);
    d->lpVtbl->SetRenderState(d, RS_CULLMODE, CULL_NONE);
    /* Stage 0 passes the diffuse colour through: no texture is bound. */
    d->lpVtbl->SetTextureStageState(d, 0, TSS_COLOROP, TOP_SELECTARG2);
    d->lpVtbl->SetTextureStageState(d, 0, TSS_ALPHAOP, TOP_SELECTARG2);
    d->lpVtbl->BeginScene(d);
    flat_geometry(d);
    bad_input(d);
    constant_streams(d);
    textured_quad(d);
    texture_kinds(d);
    lighting(d);
    raster_states(d);
    d->lpVtbl->EndScene(d);

    IDirect3D9 *d3d = NULL;
    /* GetDirect3D adds a reference, released once the scene device has gone. */
    if (d->lpVtbl->GetDirect3D(d, &d3d) == S_OK) {
        scene_table(d3d);
        d3d->lpVtbl->Release(d3d);
    }
}

void entry(void)
{
    /* The shared helper reads the lane, makes the 64 x 48 depth device, runs body and expects both
       releases to reach 0. */
    run_device_program(body);
}
