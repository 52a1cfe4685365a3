/* Shader objects through the device, from byte code assembled by
   tools/shaderasm: made in low memory, GetFunction's copy and its length
   rules, the interfaces each object answers, GetDevice's reference, and
   malformed byte code or a shader of the other kind refused with nothing
   handed out. */
#include "devicetest.h"
#include "malformedShaders.h"
#include "shaderFixtures.h"

/* Element count of a true array; handed a pointer it would divide the pointer's size instead. */
#define COUNT_OF(array) (sizeof(array) / sizeof((array)[0]))

/* Nonzero when the object's address lies below 0x80000000, the bound that the shader checks name 2
   GB. */
static int low(const void *pointer)
{
    return (ULONG_PTR)pointer < 0x80000000u;
}

/* Walks GetFunction's rules on a vertex shader made from kvs20_alu. A NULL buffer asks for the
   length, a buffer one byte short is refused with both size and buffer left alone, and a NULL size
   pointer is refused. A large enough buffer receives exactly the byte code and nothing past it. */
static void function_copy(IDirect3DDevice9 *device)
{
    IDirect3DVertexShader9 *shader = NULL;
    CHECK_EQ(device->lpVtbl->CreateVertexShader(device, (const DWORD *)kvs20_alu, &shader), S_OK, "create-vertex");
    /* Without a shader every later call would go through NULL, so the test stops here; CHECK_EQ
       above has already recorded the failure. */
    if (!shader)
        return;
    CHECK(low(shader), "vertex-object-below-2gb");
    UINT length = sizeof kvs20_alu;
    /* A value no correct answer would keep, so the next check shows that GetFunction overwrote it. */
    UINT size = 12345;
    CHECK_EQ(shader->lpVtbl->GetFunction(shader, NULL, &size), S_OK, "function-length");
    CHECK_EQ(size, length, "function-length-value");
    /* Sixteen bytes larger than the byte code so that a copy running past its end lands in filler
       that can still be seen. */
    static BYTE buffer[sizeof kvs20_alu + 16];
    memset(buffer, 0xCD, sizeof buffer);
    /* Example: if kvs20_alu is N bytes, offering N-1 must be refused, with size still N-1 and
       buffer[0] still 0xCD. */
    size = length - 1;
    CHECK_EQ(shader->lpVtbl->GetFunction(shader, buffer, &size), D3DERR_INVALIDCALL, "function-one-byte-short");
    CHECK_EQ(size, length - 1, "function-one-byte-short-size-untouched");
    CHECK_EQ(buffer[0], 0xCD, "function-one-byte-short-nothing-written");
    CHECK_EQ(shader->lpVtbl->GetFunction(shader, buffer, NULL), D3DERR_INVALIDCALL, "function-null-size");
    size = sizeof buffer;
    CHECK_EQ(shader->lpVtbl->GetFunction(shader, buffer, &size), S_OK, "function-copy");
    CHECK_EQ(size, length, "function-copy-size");
    CHECK(qintest_same_bytes(buffer, kvs20_alu, length), "function-copy-bytes");
    /* The first byte after the copy still holding filler shows that the copy wrote no more than
       length bytes. */
    CHECK_EQ(buffer[length], 0xCD, "function-copy-stops-at-the-end");
    /* Release returning 0 shows that the device keeps no counted reference of its own on the
       shader. */
    CHECK_EQ(shader->lpVtbl->Release(shader), 0, "vertex-release");
}

/* One row per interface id, giving the HRESULT that QueryInterface must return on the vertex
   shader and on the pixel shader. */
struct InterfaceCase {
    const char *name;
    const GUID *iid;
    HRESULT vertex;
    HRESULT pixel;
};

/* Queries both shader kinds for each id in kCases, then checks that GetDevice returns the creating
   device with one added reference and refuses a NULL out pointer. */
static void interfaces(IDirect3DDevice9 *device)
{
    static const struct InterfaceCase kCases[] = {
        {"iunknown", &QIN_IID_IUnknown, S_OK, S_OK},
        {"vertex-shader", &IID_IDirect3DVertexShader9, S_OK, E_NOINTERFACE},
        {"pixel-shader", &IID_IDirect3DPixelShader9, E_NOINTERFACE, S_OK},
        {"device", &IID_IDirect3DDevice9, E_NOINTERFACE, E_NOINTERFACE},
    };
    IDirect3DVertexShader9 *vertex = NULL;
    IDirect3DPixelShader9 *pixel = NULL;
    device->lpVtbl->CreateVertexShader(device, (const DWORD *)kvs11_alu, &vertex);
    device->lpVtbl->CreatePixelShader(device, (const DWORD *)kps20_alu, &pixel);
    CHECK(vertex && pixel, "interfaces-objects");
    if (!vertex || !pixel)
        return;
    CHECK(low(pixel), "pixel-object-below-2gb");
    for (unsigned i = 0; i < COUNT_OF(kCases); ++i) {
        /* A non-null starting value, so a refusal that leaves the out pointer unwritten fails the
           NULL half of the check. */
        void *object = (void *)0x1;
        HRESULT result = vertex->lpVtbl->QueryInterface(vertex, kCases[i].iid, &object);
        qintest_check(result == kCases[i].vertex && (result == S_OK ? object == vertex : object == NULL),
                      "qi-vertex", kCases[i].name, (int)result);
        /* A successful QueryInterface adds a reference; dropping it at once keeps the counts exact
           for the final Release checks that expect 0. */
        if (result == S_OK)
            vertex->lpVtbl->Release(vertex);
        object = (void *)0x1;
        result = pixel->lpVtbl->QueryInterface(pixel, kCases[i].iid, &object);
        qintest_check(result == kCases[i].pixel && (result == S_OK ? object == pixel : object == NULL), "qi-pixel",
                      kCases[i].name, (int)result);
        if (result == S_OK)
            pixel->lpVtbl->Release(pixel);
    }

    /* AddRef returns the count plus one and Release undoes it. Example: with a count of 1, before
       is 2; GetDevice raises the count to 2, so the next AddRef must return 3, which is before +
       1. */
    ULONG before = device->lpVtbl->AddRef(device);
    device->lpVtbl->Release(device);
    IDirect3DDevice9 *owner = NULL;
    CHECK_EQ(pixel->lpVtbl->GetDevice(pixel, &owner), S_OK, "get-device");
    CHECK(owner == device, "get-device-same");
    CHECK_EQ(device->lpVtbl->AddRef(device), before + 1, "get-device-adds-reference");
    device->lpVtbl->Release(device);
    /* Drops GetDevice's reference so the device count is back where it started. */
    if (owner)
        owner->lpVtbl->Release(owner);
    CHECK_EQ(pixel->lpVtbl->GetDevice(pixel, NULL), D3DERR_INVALIDCALL, "get-device-null");
    CHECK_EQ(vertex->lpVtbl->Release(vertex), 0, "interfaces-vertex-release");
    CHECK_EQ(pixel->lpVtbl->Release(pixel), 0, "interfaces-pixel-release");
}

/* Every refused create must also write NULL through its out pointer. The non-null starting value
   set before each call shows that the pointer was overwritten. */
static void refusals(IDirect3DDevice9 *device)
{
    IDirect3DVertexShader9 *vertex = (IDirect3DVertexShader9 *)0xBAADF00D;
    CHECK_EQ(device->lpVtbl->CreateVertexShader(device, (const DWORD *)kps20_alu, &vertex), D3DERR_INVALIDCALL,
             "vertex-given-a-pixel-shader");
    CHECK(vertex == NULL, "vertex-given-a-pixel-shader-nothing");
    IDirect3DPixelShader9 *pixel = (IDirect3DPixelShader9 *)0xBAADF00D;
    CHECK_EQ(device->lpVtbl->CreatePixelShader(device, (const DWORD *)kvs20_alu, &pixel), D3DERR_INVALIDCALL,
             "pixel-given-a-vertex-shader");
    CHECK(pixel == NULL, "pixel-given-a-vertex-shader-nothing");
    vertex = (IDirect3DVertexShader9 *)0xBAADF00D;
    CHECK_EQ(device->lpVtbl->CreateVertexShader(device, (const DWORD *)kMalformed_temporary_above_limit, &vertex),
             D3DERR_INVALIDCALL, "malformed");
    CHECK(vertex == NULL, "malformed-nothing");
    /* vertex is already NULL from the check above and is not reset, so only the return code is
       tested for this byte code and the next. */
    CHECK_EQ(device->lpVtbl->CreateVertexShader(device, (const DWORD *)kMalformed_comment_past_end, &vertex),
             D3DERR_INVALIDCALL, "malformed-comment");
    CHECK_EQ(device->lpVtbl->CreateVertexShader(device, NULL, &vertex), D3DERR_INVALIDCALL, "null-function");
    CHECK_EQ(device->lpVtbl->CreatePixelShader(device, (const DWORD *)kps20_alu, NULL), D3DERR_INVALIDCALL,
             "null-out-pointer");
}

/* Each part releases the objects it made before the next part starts. */
static void run(IDirect3DDevice9 *device)
{
    function_copy(device);
    interfaces(device);
    refusals(device);
}

void entry(void)
{
    run_device_program(run);
}
