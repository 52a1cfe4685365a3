/* Vertex and index buffers as a game locks them: the range a lock gives
   (the whole buffer, cut at the end, to the end for a size of 0, refused
   past the end, a huge size without wrapping), nested locks, DISCARD on a
   buffer that is not dynamic, Unlock without Lock, a read-only lock
   reading back what was written, and every pointer handed out below
   0x80000000. */
#include "devicetest.h"

static IDirect3DDevice9 *gDevice;

static int low(const void *pointer)
{
    return (DWORD)(UINT_PTR)pointer < 0x80000000u;
}

struct LockCase {
    const char *name;
    UINT offset;
    UINT size;
    HRESULT answer;
    UINT bytes; /* writable from the pointer */
};

static void lock_table(IDirect3DVertexBuffer9 *vb)
{
    static const struct LockCase kCases[] = {
        {"whole-0-0", 0, 0, S_OK, 1000},
        {"cut-900-200", 900, 200, S_OK, 100},
        {"to-the-end-100-0", 100, 0, S_OK, 900},
        {"at-the-end-1000-0", 1000, 0, S_OK, 0},
        {"past-the-end-1001", 1001, 0, D3DERR_INVALIDCALL, 0},
        {"past-the-end-huge", 0xFFFFFF00u, 0x200, D3DERR_INVALIDCALL, 0},
        {"size-0xFFFFFFF0", 16, 0xFFFFFFF0u, S_OK, 984},
    };
    BYTE *base = NULL;
    CHECK(vb->lpVtbl->Lock(vb, 0, 0, (void **)&base, 0) == S_OK && base && low(base), "base-lock");
    vb->lpVtbl->Unlock(vb);
    for (unsigned i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
        const struct LockCase *c = &kCases[i];
        BYTE *data = (BYTE *)0x1234;
        CHECK_EQ(vb->lpVtbl->Lock(vb, c->offset, c->size, (void **)&data, 0), c->answer, c->name);
        if (c->answer != S_OK)
            continue;
        CHECK(data == base + c->offset && low(data), c->name);
        /* The bytes the lock covers are the game's to write. */
        for (UINT k = 0; k < c->bytes; ++k)
            data[k] = (BYTE)(c->offset + k);
        CHECK_EQ(vb->lpVtbl->Unlock(vb), S_OK, c->name);
    }
    CHECK_EQ(vb->lpVtbl->Unlock(vb), D3DERR_INVALIDCALL, "unlock-without-lock");
    void *data = NULL;
    CHECK_EQ(vb->lpVtbl->Lock(vb, 0, 0, NULL, 0), D3DERR_INVALIDCALL, "lock-null-pointer");
    (void)data;
}

static void nested_and_read_back(IDirect3DVertexBuffer9 *vb)
{
    BYTE *outer = NULL, *inner = NULL;
    CHECK_EQ(vb->lpVtbl->Lock(vb, 0, 100, (void **)&outer, 0), S_OK, "nested-outer");
    CHECK_EQ(vb->lpVtbl->Lock(vb, 100, 100, (void **)&inner, 0), S_OK, "nested-inner");
    if (outer && inner) {
        memset(outer, 0x5A, 100);
        memset(inner, 0xA5, 100);
    }
    CHECK_EQ(vb->lpVtbl->Unlock(vb), S_OK, "nested-unlock-inner");
    CHECK_EQ(vb->lpVtbl->Unlock(vb), S_OK, "nested-unlock-outer");
    CHECK_EQ(vb->lpVtbl->Unlock(vb), D3DERR_INVALIDCALL, "nested-unlock-third");

    BYTE *read = NULL;
    CHECK_EQ(vb->lpVtbl->Lock(vb, 0, 200, (void **)&read, D3DLOCK_READONLY), S_OK, "read-only-lock");
    int same = read != NULL;
    for (int k = 0; same && k < 200; ++k)
        same = read[k] == (k < 100 ? 0x5A : 0xA5);
    CHECK(same, "read-only-reads-what-was-written");
    vb->lpVtbl->Unlock(vb);
}

/* DISCARD on a buffer that is not dynamic is an ordinary lock: the bytes
   stay. */
static void discard_without_dynamic(IDirect3DVertexBuffer9 *vb)
{
    BYTE *data = NULL;
    CHECK_EQ(vb->lpVtbl->Lock(vb, 0, 0, (void **)&data, D3DLOCK_DISCARD), S_OK, "discard-static");
    CHECK(data && data[0] == 0x5A && data[150] == 0xA5, "discard-static-keeps-bytes");
    vb->lpVtbl->Unlock(vb);
}

static void index_buffer(void)
{
    IDirect3DDevice9 *d = gDevice;
    IDirect3DIndexBuffer9 *ib = NULL;
    CHECK_EQ(d->lpVtbl->CreateIndexBuffer(d, 64, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                          D3DPOOL_DEFAULT, &ib, NULL),
             S_OK, "index-buffer");
    if (!ib)
        return;
    CHECK(low(ib), "index-buffer-low");
    D3DINDEXBUFFER_DESC desc;
    CHECK(ib->lpVtbl->GetDesc(ib, &desc) == S_OK && desc.Format == D3DFMT_INDEX16 && desc.Type == D3DRTYPE_INDEXBUFFER &&
              desc.Size == 64 && desc.Usage == (D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY),
          "index-desc");
    WORD *indices = NULL;
    CHECK(ib->lpVtbl->Lock(ib, 0, 0, (void **)&indices, D3DLOCK_DISCARD) == S_OK && low(indices), "index-lock");
    if (indices)
        for (int k = 0; k < 32; ++k)
            indices[k] = (WORD)k;
    CHECK_EQ(ib->lpVtbl->Unlock(ib), S_OK, "index-unlock");
    CHECK(ib->lpVtbl->Lock(ib, 32, 0, (void **)&indices, D3DLOCK_NOOVERWRITE) == S_OK && indices &&
              indices[0] == 16,
          "index-no-overwrite-lock");
    ib->lpVtbl->Unlock(ib);
    CHECK_EQ(ib->lpVtbl->Release(ib), 0, "index-release");
}

static void run(IDirect3DDevice9 *device)
{
    gDevice = device;
    IDirect3DVertexBuffer9 *vb = NULL;
    CHECK_EQ(device->lpVtbl->CreateVertexBuffer(device, 1000, 0, 0x102, D3DPOOL_MANAGED, &vb, NULL), S_OK,
             "vertex-buffer");
    if (vb) {
        CHECK(low(vb), "vertex-buffer-low");
        D3DVERTEXBUFFER_DESC desc;
        CHECK(vb->lpVtbl->GetDesc(vb, &desc) == S_OK && desc.Format == D3DFMT_VERTEXDATA && desc.FVF == 0x102 &&
                  desc.Size == 1000 && desc.Pool == D3DPOOL_MANAGED && desc.Type == D3DRTYPE_VERTEXBUFFER,
              "vertex-desc");
        CHECK_EQ(vb->lpVtbl->GetType(vb), D3DRTYPE_VERTEXBUFFER, "vertex-type");
        lock_table(vb);
        nested_and_read_back(vb);
        discard_without_dynamic(vb);
        /* Released while locked: the buffer unlocks itself. */
        void *data = NULL;
        vb->lpVtbl->Lock(vb, 0, 0, &data, 0);
        CHECK_EQ(vb->lpVtbl->Release(vb), 0, "vertex-release-locked");
    }
    index_buffer();
}

/* A buffer the game keeps after its device went: its bytes stay lockable,
   and its release is harmless. */
static void outliving_the_device(void)
{
    IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    IDirect3DDevice9 *device = make_depth_device(d3d, 32, 32);
    IDirect3DVertexBuffer9 *vb = NULL;
    if (device && device->lpVtbl->CreateVertexBuffer(device, 256, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &vb, NULL) ==
                      S_OK) {
        CHECK_EQ(device->lpVtbl->Release(device), 0, "device-gone-first");
        BYTE *data = NULL;
        CHECK(vb->lpVtbl->Lock(vb, 0, 0, (void **)&data, D3DLOCK_DISCARD) == S_OK && data, "lock-after-device");
        if (data)
            memset(data, 7, 256);
        CHECK_EQ(vb->lpVtbl->Unlock(vb), S_OK, "unlock-after-device");
        CHECK_EQ(vb->lpVtbl->Release(vb), 0, "release-after-device");
    }
    d3d->lpVtbl->Release(d3d);
}

static void run_all(IDirect3DDevice9 *device)
{
    run(device);
    outliving_the_device();
}

void entry(void)
{
    run_device_program(run_all);
}
