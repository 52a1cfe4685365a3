/* Vertex declarations through the device: element arrays read back with
   GetDeclaration (terminator included), the limits on element count and
   stream refused with D3DERR_INVALIDCALL and nothing handed out,
   GetDevice adding a reference to the device, and a declaration released
   after its device. */
#include "devicetest.h"

/* One declaration to round-trip: `count` real elements in order, with the D3DDECL_END terminator
   appended by read_back rather than stored here, so `count` can be at most 4. */
struct DeclarationCase {
    const char *name;
    UINT count; /* elements before the terminator */
    D3DVERTEXELEMENT9 elements[4];
};

/* Offsets follow the sizes of the types before them: in the three-element case the colour starts
   at 12, after the 12-byte FLOAT3, and the texcoord at 16, after the 4-byte colour. */
static const struct DeclarationCase kCases[] = {
    {"position", 1, {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}}},
    {"position-color-texcoord",
     3,
     {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
      {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
      {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0}}},
    {"two-streams",
     2,
     {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
      {1, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0}}},
};

static void read_back(IDirect3DDevice9 *device)
{
    static const D3DVERTEXELEMENT9 kEnd = D3DDECL_END();
    /* Each case is built, created, sized, read back and released in turn; a failed create is
       reported under the case's name and skipped with nothing to release. */
    for (unsigned i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
        const struct DeclarationCase *c = &kCases[i];
        /* Five slots hold up to four elements plus the terminator. */
        D3DVERTEXELEMENT9 elements[5];
        for (UINT e = 0; e < c->count; ++e)
            elements[e] = c->elements[e];
        elements[c->count] = kEnd;
        IDirect3DVertexDeclaration9 *declaration = NULL;
        if (device->lpVtbl->CreateVertexDeclaration(device, elements, &declaration) != S_OK || !declaration) {
            qintest_check(0, c->name, "CreateVertexDeclaration failed", 0);
            continue;
        }
        UINT count = 0;
        D3DVERTEXELEMENT9 back[8];
        /* Filling with 0xCD makes any slot that GetDeclaration leaves unwritten differ from the
           expected bytes. */
        memset(back, 0xCD, sizeof back);
        /* A NULL buffer asks only for the count, which includes the terminator (4 for the
           three-element case); the second call fills `back`, and the bytes are compared through
           the terminator. The chain stops at the first failure, so the reported count is the last
           one written. */
        int ok = declaration->lpVtbl->GetDeclaration(declaration, NULL, &count) == S_OK && count == c->count + 1 &&
                 declaration->lpVtbl->GetDeclaration(declaration, back, &count) == S_OK &&
                 qintest_same_bytes(back, elements, (c->count + 1) * sizeof(D3DVERTEXELEMENT9));
        qintest_check(ok, c->name, "elements read back", count);
        CHECK_EQ(declaration->lpVtbl->Release(declaration), 0, "declaration-release");
    }
}

static void refusals(IDirect3DDevice9 *device)
{
    static const D3DVERTEXELEMENT9 kEnd = D3DDECL_END();
    /* Static, being 66 elements; each is a 4-byte colour at offset i * 4 with usage index i, 65 in
       all before the terminator. */
    static D3DVERTEXELEMENT9 many[66];
    for (int i = 0; i < 65; ++i) {
        D3DVERTEXELEMENT9 element = {0, (WORD)(i * 4), D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT,
                                     D3DDECLUSAGE_TEXCOORD, (BYTE)i};
        many[i] = element;
    }
    many[65] = kEnd;
    /* Seeding the out pointer with a non-null value shows whether a refused call writes NULL into
       it. */
    IDirect3DVertexDeclaration9 *declaration = (IDirect3DVertexDeclaration9 *)0xBAADF00D;
    CHECK_EQ(device->lpVtbl->CreateVertexDeclaration(device, many, &declaration), D3DERR_INVALIDCALL,
             "65-elements");
    CHECK(declaration == NULL, "65-elements-nothing");

    D3DVERTEXELEMENT9 stream16[2] = {{16, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                      D3DDECL_END()};
    declaration = (IDirect3DVertexDeclaration9 *)0xBAADF00D;
    CHECK_EQ(device->lpVtbl->CreateVertexDeclaration(device, stream16, &declaration), D3DERR_INVALIDCALL,
             "stream-16");
    CHECK(declaration == NULL, "stream-16-nothing");
    CHECK_EQ(device->lpVtbl->CreateVertexDeclaration(device, NULL, &declaration), D3DERR_INVALIDCALL,
             "null-elements");
    /* The elements here are the terminator alone, and only the out pointer is missing. */
    CHECK_EQ(device->lpVtbl->CreateVertexDeclaration(device, stream16 + 1, NULL), D3DERR_INVALIDCALL,
             "null-out-pointer");
}

static void device_reference(IDirect3DDevice9 *device)
{
    D3DVERTEXELEMENT9 elements[2] = {{0, 0, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                     D3DDECL_END()};
    IDirect3DVertexDeclaration9 *declaration = NULL;
    device->lpVtbl->CreateVertexDeclaration(device, elements, &declaration);
    if (!declaration) {
        CHECK(0, "get-device-declaration");
        return;
    }
    /* AddRef returns the count after its increment, and the Release at once restores it, so
       `before` is one above the resting count; if GetDevice adds a reference, the same probe
       afterwards returns before + 1. */
    ULONG before = device->lpVtbl->AddRef(device);
    device->lpVtbl->Release(device);
    IDirect3DDevice9 *owner = NULL;
    CHECK_EQ(declaration->lpVtbl->GetDevice(declaration, &owner), S_OK, "get-device");
    CHECK(owner == device, "get-device-same");
    CHECK_EQ(device->lpVtbl->AddRef(device), before + 1, "get-device-adds-reference");
    device->lpVtbl->Release(device);
    /* Gives back the reference GetDevice handed out, so the device ends as it began. */
    if (owner)
        owner->lpVtbl->Release(owner);
    void *object = NULL;
    CHECK_EQ(declaration->lpVtbl->QueryInterface(declaration, &IID_IDirect3DVertexDeclaration9, &object), S_OK,
             "declaration-qi");
    /* A successful QueryInterface adds a reference to the declaration; dropping it here leaves the
       creation reference, which the next Release must bring to zero. */
    if (object)
        declaration->lpVtbl->Release(declaration);
    CHECK_EQ(declaration->lpVtbl->Release(declaration), 0, "declaration-last-release");
}

/* Released after its device: the declaration still answers, but no longer
   with a device, and its own last Release touches nothing of the device. */
static void outlives_its_device(IDirect3D9 *d3d, HWND window)
{
    D3DPRESENT_PARAMETERS pp = windowed_parameters(window, 160, 120, D3DFMT_X8R8G8B8);
    IDirect3DDevice9 *device = NULL;
    if (d3d->lpVtbl->CreateDevice(d3d, 0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                  &device) != S_OK) {
        CHECK(0, "outlives-create");
        return;
    }
    D3DVERTEXELEMENT9 elements[2] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                     D3DDECL_END()};
    IDirect3DVertexDeclaration9 *declaration = NULL;
    device->lpVtbl->CreateVertexDeclaration(device, elements, &declaration);
    /* The device must reach zero while the declaration still exists, so the declaration holds no
       reference on it. */
    CHECK_EQ(device->lpVtbl->Release(device), 0, "outlives-device-release");
    if (!declaration) {
        CHECK(0, "outlives-declaration");
        return;
    }
    IDirect3DDevice9 *owner = (IDirect3DDevice9 *)0xBAADF00D;
    /* Once its device is gone, GetDevice is expected to refuse. */
    CHECK_EQ(declaration->lpVtbl->GetDevice(declaration, &owner), D3DERR_INVALIDCALL, "outlives-no-device");
    UINT count = 0;
    /* Two is the one position element plus the terminator. */
    CHECK(declaration->lpVtbl->GetDeclaration(declaration, NULL, &count) == S_OK && count == 2,
          "outlives-declaration-answers");
    CHECK_EQ(declaration->lpVtbl->Release(declaration), 0, "outlives-last-release");
    /* The runtime goes on: a new device works. */
    device = NULL;
    /* The same window and parameters again: a new device working shows the orphaned declaration's
       release left the runtime usable. */
    CHECK_EQ(d3d->lpVtbl->CreateDevice(d3d, 0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                       &device),
             S_OK, "outlives-new-device");
    if (device)
        CHECK_EQ(device->lpVtbl->Release(device), 0, "outlives-new-device-release");
}

void entry(void)
{
    read_lane();
    IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    HWND window = make_window(160, 120);
    D3DPRESENT_PARAMETERS pp = windowed_parameters(window, 160, 120, D3DFMT_X8R8G8B8);
    IDirect3DDevice9 *device = NULL;
    CHECK_EQ(d3d->lpVtbl->CreateDevice(d3d, 0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                       &device),
             S_OK, "create");
    /* The three checks share one device in this order; it must then drop to zero before
       outlives_its_device creates its own devices on the same window. */
    if (device) {
        read_back(device);
        refusals(device);
        device_reference(device);
        CHECK_EQ(device->lpVtbl->Release(device), 0, "device-release");
    }
    outlives_its_device(d3d, window);
    d3d->lpVtbl->Release(d3d);
    qintest_finish();
}
