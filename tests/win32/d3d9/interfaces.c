/* The COM interfaces of the objects a device makes, as a game calls them
   through their tables: each method in the header's order (a slot off by
   one shows as a wrong answer from GetType, GetDesc's sizes,
   GetLevelCount or GetDataSize); QueryInterface as a table of (object,
   identifier) answered with the same pointer or E_NOINTERFACE and NULL;
   the counts of an FVF declaration and of a texture held twice;
   GetDepthStencilSurface with none set; a declaration outliving its
   device; every object below 2 GB. */
#include "devicetest.h"

/* Position and diffuse-colour bits; SetFVF with both later gives a declaration whose
   GetDeclaration count is 3: two elements plus the D3DDECL_END marker. */
#define FVF_XYZ 0x002
#define FVF_DIFFUSE 0x040
#define D3DSBT_ALL 1

/* One object with the identifiers its QueryInterface must answer; the aggregate initializers leave
   unused entries NULL, and that NULL ends the scan in among. */
typedef struct {
    const char *name;
    void *object;
    /* Room for five, while the longest list below has four, so every list ends in at least one
       NULL. */
    const GUID *answered[5];
} Answers;

/* Every object is asked all twelve identifiers: those in its own Answers list must be answered,
   and all the rest must be refused. */
static const GUID *const kIdentifiers[] = {&QIN_IID_IUnknown,         &IID_IDirect3DResource9,
                                           &IID_IDirect3DBaseTexture9, &IID_IDirect3DTexture9,
                                           &IID_IDirect3DCubeTexture9, &IID_IDirect3DVolumeTexture9,
                                           &IID_IDirect3DSurface9,     &IID_IDirect3DVertexBuffer9,
                                           &IID_IDirect3DIndexBuffer9, &IID_IDirect3DStateBlock9,
                                           &IID_IDirect3DQuery9,       &IID_IDirect3DDevice9};

/* Raw pointers let one loop call QueryInterface and Release on objects of different interface
   types; slots 0 and 2 hold them in every COM table. */
typedef HRESULT(WINAPI *QueryInterfaceMethod)(void *self, const GUID *iid, void **object);
typedef ULONG(WINAPI *ReleaseMethod)(void *self);

/* Stops at the first NULL or after five entries, and compares the GUID bytes rather than the
   pointers, so an equal identifier stored elsewhere still matches. */
static int among(const GUID *iid, const GUID *const *answered)
{
    for (int i = 0; i < 5 && answered[i]; ++i)
        if (qintest_same_bytes(iid, answered[i], sizeof *iid))
            return 1;
    return 0;
}

/* Makes one CHECK per object, counting every wrong answer, so a failure names the object and not
   the identifier. */
static void query_interface_table(const Answers *answers, int count)
{
    for (int i = 0; i < count; ++i) {
        /* A COM object's first pointer-sized field points to its method table. */
        void **table = *(void ***)answers[i].object;
        QueryInterfaceMethod queryInterface = (QueryInterfaceMethod)table[0];
        ReleaseMethod release = (ReleaseMethod)table[2];
        int wrong = 0;
        for (unsigned j = 0; j < sizeof kIdentifiers / sizeof kIdentifiers[0]; ++j) {
            /* Seeded non-NULL so that a refusal which never writes the out-pointer counts as
               wrong. */
            void *out = (void *)1;
            HRESULT answer = queryInterface(answers[i].object, kIdentifiers[j], &out);
            if (among(kIdentifiers[j], answers[i].answered)) {
                /* An answered identifier must give back the very same object pointer, with S_OK. */
                wrong += answer != S_OK || out != answers[i].object;
                /* Only a successful answer added a reference, so only that one is released; the
                   count stays as it was for the checks at the end. */
                if (answer == S_OK)
                    release(out);
            } else {
                /* A refusal must be E_NOINTERFACE and must write NULL over the seed. */
                wrong += answer != E_NOINTERFACE || out != NULL;
            }
        }
        CHECK_EQ(wrong, 0, answers[i].name);
    }
}

static void slots(IDirect3DDevice9 *device)
{
    IDirect3DTexture9 *texture = NULL;
    IDirect3DCubeTexture9 *cube = NULL;
    IDirect3DVolumeTexture9 *volume = NULL;
    IDirect3DVertexBuffer9 *vertices = NULL;
    IDirect3DIndexBuffer9 *indices = NULL;
    IDirect3DStateBlock9 *block = NULL;
    IDirect3DQuery9 *query = NULL;
    IDirect3DSurface9 *level = NULL;
    /* 16x8 with 3 levels halves to 8x4 and then 4x2, which is why level 1 is checked for 8 by 4
       and the level count for 3. */
    CHECK_EQ(device->lpVtbl->CreateTexture(device, 16, 8, 3, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, (void **)&texture, NULL),
             S_OK, "create-texture");
    /* An edge of 8 with two levels gives an edge of 4 at level 1. */
    CHECK_EQ(device->lpVtbl->CreateCubeTexture(device, 8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, (void **)&cube,
                                               NULL),
             S_OK, "create-cube");
    /* 8x4x2 with two levels; level 0 must report exactly these sizes back. */
    CHECK_EQ(device->lpVtbl->CreateVolumeTexture(device, 8, 4, 2, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                 (void **)&volume, NULL),
             S_OK, "create-volume");
    CHECK_EQ(device->lpVtbl->CreateVertexBuffer(device, 64, 0, 0, D3DPOOL_MANAGED, &vertices, NULL), S_OK,
             "create-vertices");
    CHECK_EQ(device->lpVtbl->CreateIndexBuffer(device, 32, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, NULL), S_OK,
             "create-indices");
    CHECK_EQ(device->lpVtbl->CreateStateBlock(device, D3DSBT_ALL, &block), S_OK, "create-block");
    /* An occlusion query's data is a single DWORD, hence the data size of 4 below. */
    CHECK_EQ(device->lpVtbl->CreateQuery(device, D3DQUERYTYPE_OCCLUSION, (void **)&query), S_OK, "create-query");
    /* Each failed creation has already been recorded; everything below dereferences all seven
       objects. */
    if (!texture || !cube || !volume || !vertices || !indices || !block || !query)
        return;
    /* Level 1 is 8 wide; the surface it returns is released only after the QueryInterface table. */
    CHECK_EQ(texture->lpVtbl->GetSurfaceLevel(texture, 1, &level), S_OK, "texture-level");

    /* level may still be NULL here, and a NULL counts as below the limit. */
    const void *objects[] = {texture, cube, volume, vertices, indices, block, query, level};
    int high = 0;
    for (unsigned i = 0; i < sizeof objects / sizeof objects[0]; ++i)
        high += (ULONG_PTR)objects[i] >= 0x80000000u;
    CHECK_EQ(high, 0, "objects-below-2gb");

    /* Each method in its slot. */
    D3DSURFACE_DESC surfaceDesc;
    D3DVOLUME_DESC volumeDesc;
    D3DVERTEXBUFFER_DESC vertexDesc;
    D3DINDEXBUFFER_DESC indexDesc;
    /* A table off by one slot would call a neighbouring method here, and the resource type would
       come back wrong. */
    CHECK_EQ(texture->lpVtbl->GetType(texture), D3DRTYPE_TEXTURE, "texture-type");
    CHECK_EQ(texture->lpVtbl->GetLevelCount(texture), 3, "texture-levels");
    CHECK(texture->lpVtbl->GetLevelDesc(texture, 1, &surfaceDesc) == S_OK && surfaceDesc.Width == 8 &&
              surfaceDesc.Height == 4,
          "texture-level-desc");
    CHECK_EQ(cube->lpVtbl->GetType(cube), D3DRTYPE_CUBETEXTURE, "cube-type");
    CHECK_EQ(cube->lpVtbl->GetLevelCount(cube), 2, "cube-levels");
    CHECK(cube->lpVtbl->GetLevelDesc(cube, 1, &surfaceDesc) == S_OK && surfaceDesc.Width == 4, "cube-level-desc");
    CHECK_EQ(volume->lpVtbl->GetType(volume), D3DRTYPE_VOLUMETEXTURE, "volume-type");
    CHECK_EQ(volume->lpVtbl->GetLevelCount(volume), 2, "volume-levels");
    CHECK(volume->lpVtbl->GetLevelDesc(volume, 0, &volumeDesc) == S_OK && volumeDesc.Width == 8 &&
              volumeDesc.Height == 4 && volumeDesc.Depth == 2,
          "volume-level-desc");
    CHECK_EQ(vertices->lpVtbl->GetType(vertices), D3DRTYPE_VERTEXBUFFER, "vertices-type");
    CHECK(vertices->lpVtbl->GetDesc(vertices, &vertexDesc) == S_OK && vertexDesc.Size == 64, "vertices-desc");
    CHECK_EQ(indices->lpVtbl->GetType(indices), D3DRTYPE_INDEXBUFFER, "indices-type");
    CHECK(indices->lpVtbl->GetDesc(indices, &indexDesc) == S_OK && indexDesc.Size == 32 &&
              indexDesc.Format == D3DFMT_INDEX16,
          "indices-desc");
    CHECK_EQ(query->lpVtbl->GetType(query), D3DQUERYTYPE_OCCLUSION, "query-type");
    /* Occlusion gives one DWORD of data: 4 bytes. */
    CHECK_EQ(query->lpVtbl->GetDataSize(query), 4, "query-data-size");
    IDirect3DDevice9 *owner = NULL;
    /* GetDevice adds a reference to the device, which is dropped straight after. */
    CHECK(query->lpVtbl->GetDevice(query, &owner) == S_OK && owner == device, "query-device");
    if (owner)
        owner->lpVtbl->Release(owner);
    /* Cleared so that a failed GetDevice on the block cannot release the query's answer a second
       time. */
    owner = NULL;
    CHECK(block->lpVtbl->GetDevice(block, &owner) == S_OK && owner == device, "block-device");
    if (owner)
        owner->lpVtbl->Release(owner);
    if (level) {
        CHECK_EQ(level->lpVtbl->GetType(level), D3DRTYPE_SURFACE, "level-type");
        CHECK(level->lpVtbl->GetDesc(level, &surfaceDesc) == S_OK && surfaceDesc.Width == 8, "level-desc");
    }

    /* Textures answer Resource and BaseTexture as well as their own identifier; buffers and the
       surface answer Resource but not BaseTexture; the block and the query answer only IUnknown
       and their own. No list holds IID_IDirect3DDevice9, so every object must refuse it. */
    const Answers answers[] = {
        {"qi-texture", texture, {&QIN_IID_IUnknown, &IID_IDirect3DResource9, &IID_IDirect3DBaseTexture9,
                                 &IID_IDirect3DTexture9}},
        {"qi-cube", cube, {&QIN_IID_IUnknown, &IID_IDirect3DResource9, &IID_IDirect3DBaseTexture9,
                           &IID_IDirect3DCubeTexture9}},
        {"qi-volume", volume, {&QIN_IID_IUnknown, &IID_IDirect3DResource9, &IID_IDirect3DBaseTexture9,
                               &IID_IDirect3DVolumeTexture9}},
        {"qi-vertices", vertices, {&QIN_IID_IUnknown, &IID_IDirect3DResource9, &IID_IDirect3DVertexBuffer9}},
        {"qi-indices", indices, {&QIN_IID_IUnknown, &IID_IDirect3DResource9, &IID_IDirect3DIndexBuffer9}},
        {"qi-block", block, {&QIN_IID_IUnknown, &IID_IDirect3DStateBlock9}},
        {"qi-query", query, {&QIN_IID_IUnknown, &IID_IDirect3DQuery9}},
        {"qi-surface", level, {&QIN_IID_IUnknown, &IID_IDirect3DResource9, &IID_IDirect3DSurface9}},
    };
    /* The surface row comes last, so a count of 7 drops just that row when level is NULL. */
    query_interface_table(answers, level ? 8 : 7);

    /* A texture held twice (the level held the texture too). */
    if (level)
        level->lpVtbl->Release(level);
    /* With the level released, only the creation reference is left: AddRef gives 2, then the two
       Releases give 1 and 0. */
    CHECK_EQ(texture->lpVtbl->AddRef(texture), 2, "texture-addref");
    CHECK_EQ(texture->lpVtbl->Release(texture), 1, "texture-release-once");
    CHECK_EQ(texture->lpVtbl->Release(texture), 0, "texture-release-last");
    /* All QueryInterface references were released, so each remaining object drops straight to 0. */
    CHECK_EQ(cube->lpVtbl->Release(cube), 0, "cube-release");
    CHECK_EQ(volume->lpVtbl->Release(volume), 0, "volume-release");
    CHECK_EQ(vertices->lpVtbl->Release(vertices), 0, "vertices-release");
    CHECK_EQ(indices->lpVtbl->Release(indices), 0, "indices-release");
    CHECK_EQ(block->lpVtbl->Release(block), 0, "block-release");
    CHECK_EQ(query->lpVtbl->Release(query), 0, "query-release");
}

static void depth_stencil_and_declarations(IDirect3DDevice9 *device)
{
    IDirect3DSurface9 *depth = NULL;
    /* The current surface, if any, comes back with a reference added, which is dropped after
       restoring it. */
    CHECK_EQ(device->lpVtbl->GetDepthStencilSurface(device, &depth), S_OK, "depth-stencil");
    CHECK_EQ(device->lpVtbl->SetDepthStencilSurface(device, NULL), S_OK, "depth-stencil-unset");
    /* Seeded non-NULL so the check proves that NULL is written on D3DERR_NOTFOUND. */
    IDirect3DSurface9 *none = (IDirect3DSurface9 *)1;
    CHECK_EQ(device->lpVtbl->GetDepthStencilSurface(device, &none), D3DERR_NOTFOUND, "no-depth-stencil");
    CHECK(none == NULL, "no-depth-stencil-null");
    if (depth) {
        /* The surface is restored before the test's reference is dropped, so the device's own
           reference keeps it alive. */
        device->lpVtbl->SetDepthStencilSurface(device, depth);
        depth->lpVtbl->Release(depth);
    }

    /* The declaration an FVF made stays the device's. */
    CHECK_EQ(device->lpVtbl->SetFVF(device, FVF_XYZ | FVF_DIFFUSE), S_OK, "set-fvf");
    IDirect3DVertexDeclaration9 *declaration = NULL;
    /* GetVertexDeclaration hands out a reference of its own. */
    CHECK_EQ(device->lpVtbl->GetVertexDeclaration(device, &declaration), S_OK, "fvf-declaration");
    if (declaration) {
        CHECK((ULONG_PTR)declaration < 0x80000000u, "fvf-declaration-below-2gb");
        /* The device holds it still (its FVF table and the current declaration). */
        CHECK_EQ(declaration->lpVtbl->Release(declaration), 2, "fvf-declaration-release");
        UINT count = 0;
        /* A NULL element buffer asks only for the count; the declaration must still be usable
           after the test's reference is gone. */
        CHECK(declaration->lpVtbl->GetDeclaration(declaration, NULL, &count) == S_OK && count == 3,
              "fvf-declaration-usable");
    }
}

/* A declaration whose device is gone answers GetDevice with
   D3DERR_INVALIDCALL, and its own Release still works. */
static void declaration_outlives_device(void)
{
    IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    IDirect3DDevice9 *device = make_depth_device(d3d, 32, 32);
    if (!device) {
        d3d->lpVtbl->Release(d3d);
        return;
    }
    static const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9 *declaration = NULL;
    CHECK_EQ(device->lpVtbl->CreateVertexDeclaration(device, elements, &declaration), S_OK, "declaration");
    /* The device reaches 0 while the declaration is still held. */
    CHECK_EQ(device->lpVtbl->Release(device), 0, "device-gone");
    if (declaration) {
        /* Seeded non-NULL, so an untouched out-pointer shows. */
        IDirect3DDevice9 *owner = (IDirect3DDevice9 *)1;
        CHECK_EQ(declaration->lpVtbl->GetDevice(declaration, &owner), D3DERR_INVALIDCALL, "declaration-no-device");
        /* The creation reference is the only one, so Release gives 0. */
        CHECK_EQ(declaration->lpVtbl->Release(declaration), 0, "declaration-release");
    }
    d3d->lpVtbl->Release(d3d);
}

static void body(IDirect3DDevice9 *device)
{
    /* Runs first, on a Direct3D object and device of its own, apart from the device that body is
       handed. */
    declaration_outlives_device();
    slots(device);
    depth_stencil_and_declarations(device);
}

void entry(void)
{
    /* run_device_program supplies the device that body receives. */
    run_device_program(body);
}
