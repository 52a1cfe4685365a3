/* The device's creation methods with every argument checked before
   anything is made: sizes beyond the limits (no size wraps), level chains
   cut to their length, refused formats for every kind of texture, index
   formats, empty buffers, pools, lockable multisampled targets, null out
   pointers, and CreateQuery's availability answers. Every object handed
   out lies below 0x80000000. */
#include "devicetest.h"

/* Calls each creation method of the device with good and bad arguments, and checks the HRESULT
   together with what lands in the out pointer. A refusal must overwrite a non-null preset with
   null, and a success must return an object whose address passes low. run sets gDevice once before
   the four groups run, and each group reads it. created does the shared checking and releases
   successful objects, expecting the count to reach zero. Objects kept longer have their level
   chains, lock pitches and reference counts checked before release. */
static IDirect3DDevice9 *gDevice;

static int low(const void *pointer)
{
    /* Only the low 32 bits of the address are compared, against the 2 GB line. */
    return (DWORD)(UINT_PTR)pointer < 0x80000000u;
}

/* Checks the answer, that a refusal wrote null and a success a low
   object, and releases it. */
static void created(HRESULT answer, HRESULT expected, void *object, const char *name)
{
    CHECK_EQ(answer, expected, name);
    /* When a refusal is expected, the object must be null whatever was answered, so a wrong
       success also fails here. */
    if (expected != S_OK)
        CHECK(object == NULL, name);
    else
        CHECK(object != NULL && low(object), name);
    /* Release is reached through the vertex buffer vtable for every object. This works because
       Release sits at the same IUnknown slot in every COM interface. Zero means the test held the
       only reference. */
    if (object && answer == S_OK)
        CHECK_EQ(((IDirect3DVertexBuffer9 *)object)->lpVtbl->Release((IDirect3DVertexBuffer9 *)object), 0, name);
}

static void textures(void)
{
    IDirect3DDevice9 *d = gDevice;
    D3DCAPS9 caps;
    /* The caps give the limits used for the just-too-large cases: MaxTextureWidth and
       MaxVolumeExtent. */
    d->lpVtbl->GetDeviceCaps(d, &caps);
    void *object;
    HRESULT answer;
/* Each use presets object to a non-null value, so created can tell whether a refusal wrote null. */
#define TEXTURE(name, w, h, levels, usage, format, pool, expected)                                       \
    object = (void *)0x1234;                                                                            \
    answer = d->lpVtbl->CreateTexture(d, w, h, levels, usage, format, pool, &object, NULL);              \
    created(answer, expected, object, name)
    TEXTURE("texture-ok", 256, 64, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, S_OK);
    /* 65536 × 65536 texels at 16 bytes each is 2^36 bytes. That wraps in 32 bits, so the size must
       be refused, not reduced. */
    TEXTURE("texture-65536x65536-a32b32g32r32f", 65536, 65536, 1, 0, D3DFMT_A32B32G32R32F, D3DPOOL_MANAGED,
            D3DERR_INVALIDCALL);
    TEXTURE("texture-wider-than-max", caps.MaxTextureWidth + 1, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
            D3DERR_INVALIDCALL);
    TEXTURE("texture-0-wide", 0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL);
    TEXTURE("texture-refused-format", 16, 16, 1, 0, D3DFMT_VERTEXDATA, D3DPOOL_MANAGED, D3DERR_INVALIDCALL);
    /* Pool 7 is outside the defined values 0 to 3. */
    TEXTURE("texture-pool-7", 16, 16, 1, 0, D3DFMT_A8R8G8B8, 7, D3DERR_INVALIDCALL);
    CHECK_EQ(d->lpVtbl->CreateTexture(d, 16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, NULL, NULL),
             D3DERR_INVALIDCALL, "texture-null-out");
#undef TEXTURE

    /* Levels beyond the chain are cut to it: 256 x 64 has 9. */
    IDirect3DTexture9 *texture = NULL;
    CHECK_EQ(d->lpVtbl->CreateTexture(d, 256, 64, 20, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, (void **)&texture, NULL),
             S_OK, "levels-20");
    if (texture) {
        /* The chain of 256×64 halves down to 128×32, 64×16, 32×8, 16×4, 8×2, 4×1, 2×1 and 1×1,
           which is 9 levels including the top. */
        CHECK_EQ(texture->lpVtbl->GetLevelCount(texture), 9, "levels-20-gives-9");
        D3DSURFACE_DESC desc;
        CHECK(texture->lpVtbl->GetLevelDesc(texture, 8, &desc) == S_OK && desc.Width == 1 && desc.Height == 1,
              "level-8-is-1x1");
        /* Level 9 is one past the last level, 8. */
        CHECK_EQ(texture->lpVtbl->GetLevelDesc(texture, 9, &desc), D3DERR_INVALIDCALL, "level-9");
        IDirect3DSurface9 *level = NULL;
        CHECK(texture->lpVtbl->GetSurfaceLevel(texture, 2, &level) == S_OK && low(level), "level-surface");
        D3DLOCKED_RECT locked;
        CHECK(texture->lpVtbl->LockRect(texture, 0, &locked, NULL, 0) == S_OK && low(locked.pBits),
              "texture-lock-low");
        texture->lpVtbl->UnlockRect(texture, 0);
        if (level)
            level->lpVtbl->Release(level);
        CHECK_EQ(texture->lpVtbl->Release(texture), 0, "levels-release");
    }

    object = (void *)0x1234;
    CHECK_EQ(d->lpVtbl->CreateCubeTexture(d, 64, 1, 0, D3DFMT_VERTEXDATA, D3DPOOL_MANAGED, &object, NULL),
             D3DERR_INVALIDCALL, "cube-refused-format");
    CHECK(object == NULL, "cube-refused-format-null");
    /* Cube and volume textures are made, below 2 GB, with their chains. */
    IDirect3DCubeTexture9 *cube = NULL;
    CHECK_EQ(d->lpVtbl->CreateCubeTexture(d, 64, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, (void **)&cube, NULL), S_OK,
             "cube-made");
    if (cube) {
        CHECK(low(cube), "cube-low");
        /* 64 halves to 32, 16, 8, 4, 2 and 1, which is 7 levels in total. */
        CHECK_EQ(cube->lpVtbl->GetLevelCount(cube), 7, "cube-levels");
        D3DLOCKED_RECT locked;
        CHECK(cube->lpVtbl->LockRect(cube, D3DCUBEMAP_FACE_NEGATIVE_Z, 1, &locked, NULL, 0) == S_OK &&
                  low(locked.pBits),
              "cube-lock-low");
        cube->lpVtbl->UnlockRect(cube, D3DCUBEMAP_FACE_NEGATIVE_Z, 1);
        /* Cube faces are numbered 0 to 5, so face 6 is out of range. */
        CHECK_EQ(cube->lpVtbl->LockRect(cube, 6, 0, &locked, NULL, 0), D3DERR_INVALIDCALL, "cube-face-6");
        CHECK_EQ(cube->lpVtbl->Release(cube), 0, "cube-release");
    }
    IDirect3DVolumeTexture9 *volumeTexture = NULL;
    CHECK_EQ(d->lpVtbl->CreateVolumeTexture(d, 16, 8, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                            (void **)&volumeTexture,
                                            NULL),
             S_OK, "volume-made");
    if (volumeTexture) {
        CHECK(low(volumeTexture), "volume-low");
        /* The largest side sets the count: 16×8×4, 8×4×2, 4×2×1, 2×1×1 and 1×1×1, which is 5
           levels. */
        CHECK_EQ(volumeTexture->lpVtbl->GetLevelCount(volumeTexture), 5, "volume-levels");
        D3DLOCKED_BOX box;
        /* At 4 bytes per texel, a 16-texel row is 64 bytes and 8 rows make a 512-byte slice. */
        CHECK(volumeTexture->lpVtbl->LockBox(volumeTexture, 0, &box, NULL, 0) == S_OK && low(box.pBits) &&
                  box.RowPitch == 64 && box.SlicePitch == 512,
              "volume-lock-low");
        volumeTexture->lpVtbl->UnlockBox(volumeTexture, 0);
        CHECK_EQ(volumeTexture->lpVtbl->Release(volumeTexture), 0, "volume-release");
    }
    object = (void *)0x1234;
    /* One past MaxVolumeExtent in depth must be refused, with the out pointer nulled. */
    CHECK_EQ(d->lpVtbl->CreateVolumeTexture(d, 16, 16, caps.MaxVolumeExtent + 1, 1, 0, D3DFMT_A8R8G8B8,
                                            D3DPOOL_MANAGED, &object, NULL),
             D3DERR_INVALIDCALL, "volume-too-deep");
    CHECK(object == NULL, "volume-too-deep-null");
    CHECK_EQ(d->lpVtbl->CreateVolumeTexture(d, 16, 16, 16, 1, 0, D3DFMT_VERTEXDATA, D3DPOOL_MANAGED, &object, NULL),
             D3DERR_INVALIDCALL, "volume-refused-format");
}

static void buffers(void)
{
    IDirect3DDevice9 *d = gDevice;
    IDirect3DVertexBuffer9 *vb;
    IDirect3DIndexBuffer9 *ib;
    HRESULT answer;
/* VERTEX and INDEX preset the out pointer the same way as TEXTURE and hand the result to created. */
#define VERTEX(name, length, pool, expected)                                                             \
    vb = (IDirect3DVertexBuffer9 *)0x1234;                                                              \
    answer = d->lpVtbl->CreateVertexBuffer(d, length, 0, 0, pool, &vb, NULL);                            \
    created(answer, expected, vb, name)
#define INDEX(name, length, format, pool, expected)                                                      \
    ib = (IDirect3DIndexBuffer9 *)0x1234;                                                               \
    answer = d->lpVtbl->CreateIndexBuffer(d, length, 0, format, pool, &ib, NULL);                        \
    created(answer, expected, ib, name)
    VERTEX("vertex-ok", 64, D3DPOOL_DEFAULT, S_OK);
    VERTEX("vertex-length-0", 0, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL);
    /* The scratch pool is expected to be refused for vertex buffers but accepted for index
       buffers, as index-scratch shows. */
    VERTEX("vertex-scratch", 64, D3DPOOL_SCRATCH, D3DERR_INVALIDCALL);
    VERTEX("vertex-system", 64, D3DPOOL_SYSTEMMEM, S_OK);
    INDEX("index-16", 64, D3DFMT_INDEX16, D3DPOOL_DEFAULT, S_OK);
    INDEX("index-32", 64, D3DFMT_INDEX32, D3DPOOL_MANAGED, S_OK);
    INDEX("index-format-100", 64, 100, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL);
    INDEX("index-length-0", 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL);
    INDEX("index-scratch", 64, D3DFMT_INDEX16, D3DPOOL_SCRATCH, S_OK);
#undef VERTEX
#undef INDEX
    CHECK_EQ(d->lpVtbl->CreateVertexBuffer(d, 64, 0, 0, D3DPOOL_DEFAULT, NULL, NULL), D3DERR_INVALIDCALL,
             "vertex-null-out");
    CHECK_EQ(d->lpVtbl->CreateIndexBuffer(d, 64, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, NULL, NULL),
             D3DERR_INVALIDCALL, "index-null-out");
}

static void surfaces(void)
{
    IDirect3DDevice9 *d = gDevice;
    IDirect3DSurface9 *surface = (IDirect3DSurface9 *)0x1234;
    /* Lockable and multisampled together is expected to answer D3DERR_NOTAVAILABLE and null the
       preset pointer. */
    CHECK_EQ(d->lpVtbl->CreateRenderTarget(d, 32, 32, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_4_SAMPLES, 0, TRUE, &surface,
                                           NULL),
             D3DERR_NOTAVAILABLE, "lockable-multisampled");
    CHECK(surface == NULL, "lockable-multisampled-null");

    surface = NULL;
    CHECK_EQ(d->lpVtbl->CreateRenderTarget(d, 32, 16, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &surface, NULL),
             S_OK, "lockable-target");
    if (surface) {
        CHECK(low(surface), "lockable-target-low");
        D3DLOCKED_RECT locked;
        CHECK(surface->lpVtbl->LockRect(surface, &locked, NULL, 0) == S_OK && low(locked.pBits),
              "lockable-target-locks");
        surface->lpVtbl->UnlockRect(surface);
        /* AddRef and Release return the new count: 1 to 2, then back to 1 and 0. */
        CHECK_EQ(surface->lpVtbl->AddRef(surface), 2, "lockable-target-addref");
        CHECK_EQ(surface->lpVtbl->Release(surface), 1, "lockable-target-release-one");
        CHECK_EQ(surface->lpVtbl->Release(surface), 0, "lockable-target-release-last");
    }

    surface = (IDirect3DSurface9 *)0x1234;
    /* A managed pool is refused for plain offscreen surfaces, while the default pool below is
       accepted. */
    CHECK_EQ(d->lpVtbl->CreateOffscreenPlainSurface(d, 16, 16, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &surface, NULL),
             D3DERR_INVALIDCALL, "plain-managed");
    CHECK(surface == NULL, "plain-managed-null");
    surface = NULL;
    CHECK_EQ(d->lpVtbl->CreateOffscreenPlainSurface(d, 16, 16, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &surface, NULL), S_OK,
             "plain-default");
    if (surface) {
        D3DSURFACE_DESC desc;
        CHECK(surface->lpVtbl->GetDesc(surface, &desc) == S_OK && desc.Pool == D3DPOOL_DEFAULT && desc.Width == 16,
              "plain-default-desc");
        CHECK_EQ(surface->lpVtbl->Release(surface), 0, "plain-default-release");
    }
}

static void queries(void)
{
    IDirect3DDevice9 *d = gDevice;
    /* A null out pointer asks only whether the type is available, so only the answer is checked. */
    CHECK_EQ(d->lpVtbl->CreateQuery(d, D3DQUERYTYPE_EVENT, NULL), S_OK, "query-event-available");
    CHECK_EQ(d->lpVtbl->CreateQuery(d, D3DQUERYTYPE_OCCLUSION, NULL), S_OK, "query-occlusion-available");
    CHECK_EQ(d->lpVtbl->CreateQuery(d, D3DQUERYTYPE_TIMESTAMP, NULL), D3DERR_NOTAVAILABLE, "query-timestamp");
    CHECK_EQ(d->lpVtbl->CreateQuery(d, D3DQUERYTYPE_RESOURCEMANAGER, NULL), D3DERR_NOTAVAILABLE,
             "query-resource-manager");
    CHECK_EQ(d->lpVtbl->CreateQuery(d, 7, NULL), D3DERR_NOTAVAILABLE, "query-7");
    CHECK_EQ(d->lpVtbl->CreateQuery(d, 0xFFFFFFFF, NULL), D3DERR_NOTAVAILABLE, "query-huge");
    /* A type the availability test refuses still gets an object, whose
       calls do nothing. */
    IDirect3DQuery9 *query = NULL;
    /* With an out pointer, the timestamp type is still created even though the availability test
       refused it. */
    CHECK_EQ(d->lpVtbl->CreateQuery(d, D3DQUERYTYPE_TIMESTAMP, (void **)&query), S_OK, "query-timestamp-object");
    if (query) {
        /* This is the same 2 GB bound that low applies, written as a direct comparison. */
        CHECK((ULONG_PTR)query < 0x80000000u, "query-timestamp-below-2gb");
        CHECK_EQ(query->lpVtbl->GetType(query), D3DQUERYTYPE_TIMESTAMP, "query-timestamp-type");
        CHECK_EQ(query->lpVtbl->Issue(query, D3DISSUE_END), S_OK, "query-timestamp-issue");
        /* A null buffer with size 0 is answered with S_OK. */
        CHECK_EQ(query->lpVtbl->GetData(query, NULL, 0, 0), S_OK, "query-timestamp-getdata");
        CHECK_EQ(query->lpVtbl->Release(query), 0, "query-timestamp-release");
    }
}

static void run(IDirect3DDevice9 *device)
{
    /* The device is stored before the groups run, because each group reads gDevice instead of
       taking a parameter. */
    gDevice = device;
    textures();
    buffers();
    surfaces();
    queries();
}

void entry(void)
{
    run_device_program(run);
}
