/* Direct3D 8's objects and state over Direct3D 9: what a Direct3D 8 game
   reads back (transforms, the FVF as its vertex shader, render states,
   texture-stage states that became sampler states, the base vertex index),
   the one wrapper per object (the same surface twice, a level's container
   the Direct3D 8 texture), private data, descriptions (a DXT1 level's Size
   counts its blocks), a device made with the synchronised copy swap
   effect, a screenshot through GetFrontBuffer, and bad input: invented and
   deleted handles, declarations with a register or a type outside Direct3D
   8's, constant ranges past register 255, all after a Present. Every object
   handed out lies below 2 GB; every count goes back to 0. */
#define COBJMACROS
#include "qincalls.h"

#include <initguid.h>
#include <d3d8.h>

/* kWidth and kHeight size the window, the back buffer and the screenshot surface alike, so
   GetFrontBuffer sees one size throughout. */
enum { kWidth = 64, kHeight = 48 };

/* Counts every object pointer passed to note that sits at or above 0x80000000; entry requires it
   to stay 0 at the end. */
static DWORD gHigh;

/* Null pointers are skipped, so a failed creation that wrote NULL never counts as a high address;
   only the low 32 bits of the pointer are compared. */
static void note(const void *pointer)
{
    if (pointer && (DWORD)pointer >= 0x80000000u)
        ++gHigh;
}

static LRESULT WINAPI window_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

/* WS_POPUP has no border or caption, so the window's client area is exactly kWidth by kHeight,
   matching the back buffer the device is given. */
static HWND make_window(void)
{
    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = window_procedure;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.lpszClassName = "QinD3D8Objects";
    RegisterClassA(&windowClass);
    return CreateWindowExA(0, "QinD3D8Objects", "d3d8 objects", WS_POPUP | WS_VISIBLE, 40, 40, kWidth, kHeight, NULL,
                           NULL, GetModuleHandleA(NULL), NULL);
}

/* d3d8.dll's validators, which the SDK's import library leaves out. */
typedef HRESULT(WINAPI *ValidateVertexShaderFunction)(const DWORD *code, const DWORD *reserved1,
                                                      const DWORD *reserved2, BOOL returnErrors, char **errors);
/* Both validators are looked up at run time with GetProcAddress; these typedefs give the calls
   their argument lists. */
typedef HRESULT(WINAPI *ValidatePixelShaderFunction)(const DWORD *code, const DWORD *reserved, BOOL returnErrors,
                                                     char **errors);

/* Runs before any device exists, since the validators only need the module, not an IDirect3D8
   object. */
static void object_rows(void)
{
    /* GetModuleHandleA does not load anything; d3d8.dll is already mapped because the executable
       imports Direct3DCreate8 from it. */
    HMODULE d3d8 = GetModuleHandleA("d3d8.dll");
    ValidateVertexShaderFunction ValidateVertexShader =
        (ValidateVertexShaderFunction)GetProcAddress(d3d8, "ValidateVertexShader");
    ValidatePixelShaderFunction ValidatePixelShader =
        (ValidatePixelShaderFunction)GetProcAddress(d3d8, "ValidatePixelShader");
    CHECK(ValidateVertexShader && ValidatePixelShader, "validators-exported");
    /* Without both validators none of the rows below can be called, so the failure is recorded
       once and the function returns. */
    if (!ValidateVertexShader || !ValidatePixelShader)
        return;
    /* Each array holds two words and differs from the others only in its first word; the check
       names give the version each one is meant to carry. */
    static const DWORD vs10[] = {0xFFFE0100, 0x0000FFFF};
    static const DWORD vs11[] = {0xFFFE0101, 0x0000FFFF};
    static const DWORD vs20[] = {0xFFFE0200, 0x0000FFFF};
    static const DWORD ps14[] = {0xFFFF0104, 0x0000FFFF};
    static const DWORD ps20[] = {0xFFFF0105, 0x0000FFFF};
    DWORD reserved = 0;
    CHECK_EQ(ValidateVertexShader(vs10, NULL, NULL, FALSE, NULL), S_OK, "validate-vs10");
    CHECK_EQ(ValidateVertexShader(vs11, NULL, NULL, FALSE, NULL), S_OK, "validate-vs11");
    CHECK_EQ(ValidateVertexShader(vs20, NULL, NULL, FALSE, NULL), E_FAIL, "validate-vs20-refused");
    CHECK_EQ(ValidatePixelShader(ps14, NULL, FALSE, NULL), S_OK, "validate-ps14");
    CHECK_EQ(ValidatePixelShader(ps20, NULL, FALSE, NULL), E_FAIL, "validate-ps105-refused");
    /* The same shader that passes on the line above is refused once the reserved argument is
       non-null, so only that argument decides this result. */
    CHECK_EQ(ValidatePixelShader(ps14, &reserved, FALSE, NULL), E_FAIL, "validate-ps-reserved-refused");
}

/* Each round trip sets a value and reads it back; read buffers are preset to a fill pattern so a
   getter that writes nothing is caught. */
static void state_rows(IDirect3DDevice8 *device)
{
    /* Transforms: set, multiplied, read back. */
    D3DMATRIX scale = {{{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}}};
    D3DMATRIX read;
    /* 0xAB bytes make every float differ from the expected 4, 9, 16, 1 and 0, so an unwritten
       matrix cannot pass. */
    FillMemory(&read, sizeof read, 0xAB);
    IDirect3DDevice8_SetTransform(device, D3DTS_WORLD, &scale);
    CHECK_EQ(IDirect3DDevice8_MultiplyTransform(device, D3DTS_WORLD, &scale), S_OK, "multiply-transform");
    CHECK_EQ(IDirect3DDevice8_GetTransform(device, D3DTS_WORLD, &read), S_OK, "get-transform");
    /* The world matrix is diag(2, 3, 4, 1) multiplied by itself, giving diag(4, 9, 16, 1); _12
       checks an off-diagonal stays 0. */
    CHECK(read._11 == 4.0f && read._22 == 9.0f && read._33 == 16.0f && read._44 == 1.0f && read._12 == 0.0f,
          "get-transform-is-product");

    /* The FVF reads back as the vertex shader. */
    DWORD handle = 0xDEAD;
    IDirect3DDevice8_SetVertexShader(device, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    CHECK_EQ(IDirect3DDevice8_GetVertexShader(device, &handle), S_OK, "get-vertex-shader");
    CHECK_EQ(handle, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, "get-vertex-shader-is-fvf");

    /* Render states Direct3D 9 dropped, the read-back range. */
    DWORD value = 0xDEAD;
    CHECK_EQ(IDirect3DDevice8_SetRenderState(device, D3DRS_ZBIAS, 1), S_OK, "zbias-accepted");
    CHECK_EQ(IDirect3DDevice8_GetRenderState(device, D3DRS_ZBIAS, &value), S_OK, "zbias-read");
    /* The zbias value is accepted but not kept: setting 1 still reads back as 0. */
    CHECK_EQ(value, 0, "zbias-stays-0");
    CHECK_EQ(IDirect3DDevice8_SetRenderState(device, D3DRS_SOFTWAREVERTEXPROCESSING, TRUE), S_OK, "swvp-accepted");
    value = 0xDEAD;
    /* A refused read must leave the output alone, so value is preset to 0xDEAD and checked
       unchanged on the next line. */
    CHECK_EQ(IDirect3DDevice8_GetRenderState(device, (D3DRENDERSTATETYPE)174, &value), D3DERR_INVALIDCALL,
             "render-state-174-refused");
    CHECK_EQ(value, 0xDEAD, "render-state-174-untouched");
    IDirect3DDevice8_SetRenderState(device, D3DRS_AMBIENT, 0x00102030);
    CHECK_EQ(IDirect3DDevice8_GetRenderState(device, D3DRS_AMBIENT, &value), S_OK, "ambient-read");
    CHECK_EQ(value, 0x00102030, "ambient-round-trip");

    /* Stage states that became sampler states, and one that stayed. */
    IDirect3DDevice8_SetTextureStageState(device, 1, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    /* Stage 1, not 0, is used so the round trip cannot pass just by reading stage 0's state. */
    CHECK_EQ(IDirect3DDevice8_GetTextureStageState(device, 1, D3DTSS_MAGFILTER, &value), S_OK, "magfilter-read");
    CHECK_EQ(value, D3DTEXF_LINEAR, "magfilter-round-trip");
    IDirect3DDevice8_SetTextureStageState(device, 0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    CHECK_EQ(IDirect3DDevice8_GetTextureStageState(device, 0, D3DTSS_TEXTURETRANSFORMFLAGS, &value), S_OK,
             "ttff-read");
    CHECK_EQ(value, D3DTTFF_COUNT2, "ttff-round-trip");

    /* Material, light, clip plane read back through Direct3D 9. */
    D3DMATERIAL8 material = {{1, 0.5f, 0.25f, 1}, {0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, 8};
    D3DMATERIAL8 materialRead;
    IDirect3DDevice8_SetMaterial(device, &material);
    CHECK_EQ(IDirect3DDevice8_GetMaterial(device, &materialRead), S_OK, "get-material");
    CHECK(qintest_same_bytes(&material, &materialRead, sizeof material), "material-round-trip");
    float plane[4] = {1, 2, 3, 4}, planeRead[4] = {0};
    CHECK_EQ(IDirect3DDevice8_SetClipPlane(device, 0, plane), S_OK, "set-clip-plane");
    CHECK_EQ(IDirect3DDevice8_GetClipPlane(device, 0, planeRead), S_OK, "get-clip-plane");
    CHECK(qintest_same_bytes(plane, planeRead, sizeof plane), "clip-plane-round-trip");

    /* Vertex shader constants: 250 + 6 fits, 250 + 7 does not. */
    float constants[7 * 4] = {0};
    /* Only the first float is marked; reading register 250 back must return 1.5 in its x
       component. */
    constants[0] = 1.5f;
    /* Registers 250 to 255 are six, the last that fit under 256; asking for seven would reach
       register 256 and is refused. */
    CHECK_EQ(IDirect3DDevice8_SetVertexShaderConstant(device, 250, constants, 6), S_OK, "constants-250-6");
    CHECK_EQ(IDirect3DDevice8_SetVertexShaderConstant(device, 250, constants, 7), D3DERR_INVALIDCALL,
             "constants-250-7-refused");
    float back[4] = {0};
    CHECK_EQ(IDirect3DDevice8_GetVertexShaderConstant(device, 250, back, 1), S_OK, "get-constants");
    CHECK(back[0] == 1.5f, "constants-round-trip");

    /* Raster status through the Direct3D 9 device. */
    D3DRASTER_STATUS raster;
    /* With 0xAB fill InVBlank reads 0xABABABAB, neither TRUE nor FALSE, so the check below proves
       the call wrote it. */
    FillMemory(&raster, sizeof raster, 0xAB);
    CHECK_EQ(IDirect3DDevice8_GetRasterStatus(device, &raster), S_OK, "raster-status");
    CHECK(raster.InVBlank == TRUE || raster.InVBlank == FALSE, "raster-status-written");
    DWORD passes = 0xDEAD;
    /* passes starts at 0xDEAD; any value ValidateDevice writes counts, only an untouched one
       fails. */
    CHECK_EQ(IDirect3DDevice8_ValidateDevice(device, &passes), S_OK, "validate-device");
    CHECK(passes != 0xDEAD, "validate-device-passes-written");
}

/* A screenshot: GetFrontBuffer into an image surface gives the picture
   Present showed, top row first; a clear after it is not seen. */
static void front_buffer_rows(IDirect3DDevice8 *device)
{
    /* Covers pixels x 0 to 7 and y 0 to 3, the same box the pixel loop tests with x < 8 && y < 4. */
    const D3DRECT corner = {0, 0, 8, 4};
    IDirect3DDevice8_Clear(device, 0, NULL, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
    IDirect3DDevice8_Clear(device, 1, &corner, D3DCLEAR_TARGET, 0xFFA0B0C0, 1.0f, 0);
    /* This is the device's first Present; the picture it shows is the blue-grey fill with the
       lighter corner. */
    CHECK_EQ(IDirect3DDevice8_Present(device, NULL, NULL, NULL, NULL), S_OK, "present-first");
    /* Cleared to green after Present; if GetFrontBuffer returned the back buffer instead of the
       shown picture, every pixel would be wrong. */
    IDirect3DDevice8_Clear(device, 0, NULL, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    IDirect3DSurface8 *shot = NULL, *small = NULL;
    CHECK_EQ(IDirect3DDevice8_CreateImageSurface(device, kWidth, kHeight, D3DFMT_A8R8G8B8, &shot), S_OK,
             "screenshot-surface");
    note(shot);
    if (shot) {
        CHECK_EQ(IDirect3DDevice8_GetFrontBuffer(device, shot), S_OK, "get-front-buffer");
        D3DLOCKED_RECT locked;
        if (IDirect3DSurface8_LockRect(shot, &locked, NULL, D3DLOCK_READONLY) == S_OK) {
            int wrong = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    /* Pitch is in bytes, so the row start is found through a BYTE pointer before
                       indexing DWORD pixels; the mask drops alpha and compares only RGB. */
                    DWORD pixel = ((const DWORD *)((const BYTE *)locked.pBits + y * locked.Pitch))[x] & 0xFFFFFF;
                    /* For example pixel (3, 2) must be 0xA0B0C0 and pixel (8, 2) 0x102030; wrong
                       counts every mismatch. */
                    wrong += pixel != (x < 8 && y < 4 ? 0xA0B0C0u : 0x102030u);
                }
            CHECK_EQ(wrong, 0, "front-buffer-is-picture-presented");
            IDirect3DSurface8_UnlockRect(shot);
        }
        IDirect3DSurface8_Release(shot);
    }
    /* Half the back buffer's width, so the size check in GetFrontBuffer is what refuses it, not
       the format. */
    IDirect3DDevice8_CreateImageSurface(device, kWidth / 2, kHeight, D3DFMT_A8R8G8B8, &small);
    if (small) {
        CHECK_EQ(IDirect3DDevice8_GetFrontBuffer(device, small), D3DERR_INVALIDCALL, "front-buffer-other-size-refused");
        IDirect3DSurface8_Release(small);
    }
    CHECK_EQ(IDirect3DDevice8_GetFrontBuffer(device, NULL), D3DERR_INVALIDCALL, "front-buffer-null-refused");
}

static void handle_rows(IDirect3DDevice8 *device)
{
    /* State blocks: a recorded block applies; invented and deleted handles
       are refused without being called through. */
    DWORD block = 0;
    /* Only the ambient colour is recorded between Begin and End, so applying the block must bring
       back 0x00445566 after it is zeroed. */
    CHECK_EQ(IDirect3DDevice8_BeginStateBlock(device), S_OK, "begin-state-block");
    IDirect3DDevice8_SetRenderState(device, D3DRS_AMBIENT, 0x00445566);
    CHECK_EQ(IDirect3DDevice8_EndStateBlock(device, &block), S_OK, "end-state-block");
    IDirect3DDevice8_SetRenderState(device, D3DRS_AMBIENT, 0);
    CHECK_EQ(IDirect3DDevice8_ApplyStateBlock(device, block), S_OK, "apply-state-block");
    DWORD value = 0;
    IDirect3DDevice8_GetRenderState(device, D3DRS_AMBIENT, &value);
    CHECK_EQ(value, 0x00445566, "state-block-applied");
    DWORD created = 0;
    CHECK_EQ(IDirect3DDevice8_CreateStateBlock(device, D3DSBT_ALL, &created), S_OK, "create-state-block");
    CHECK(created != 0, "create-state-block-handle");
    /* The created block and the recorded block are both deleted, leaving block as a handle that is
       no longer valid. */
    CHECK_EQ(IDirect3DDevice8_DeleteStateBlock(device, created), S_OK, "delete-created-state-block");
    CHECK_EQ(IDirect3DDevice8_DeleteStateBlock(device, block), S_OK, "delete-state-block");

    /* Handles that were never handed out, including 0 and all-ones; each call below must refuse
       them with D3DERR_INVALIDCALL. */
    static const DWORD invented[] = {0, 0xFFFFFFFF, 0x12345678, 0xF7000000};
    for (int i = 0; i < 4; ++i) {
        CHECK_EQ(IDirect3DDevice8_ApplyStateBlock(device, invented[i]), D3DERR_INVALIDCALL, "apply-invented-block");
        CHECK_EQ(IDirect3DDevice8_CaptureStateBlock(device, invented[i]), D3DERR_INVALIDCALL,
                 "capture-invented-block");
        CHECK_EQ(IDirect3DDevice8_DeleteStateBlock(device, invented[i]), D3DERR_INVALIDCALL, "delete-invented-block");
        /* 0 is replaced by 7 because SetPixelShader with 0 unbinds the shader, as done further
           down, and would succeed. */
        CHECK_EQ(IDirect3DDevice8_SetPixelShader(device, invented[i] ? invented[i] : 7), D3DERR_INVALIDCALL,
                 "set-invented-pixel-shader");
        CHECK_EQ(IDirect3DDevice8_DeletePixelShader(device, invented[i]), D3DERR_INVALIDCALL,
                 "delete-invented-pixel-shader");
    }
    /* block was deleted above, so applying it again must be refused, just as an invented handle
       is. */
    CHECK_EQ(IDirect3DDevice8_ApplyStateBlock(device, block), D3DERR_INVALIDCALL, "apply-deleted-block");

    /* Pixel shaders: handle, byte code out, deletion. */
    static const DWORD ps11[] = {0xFFFF0101, 0x00000001, 0x800F0000, 0x90E40000, 0x0000FFFF}; /* mov r0, v0 */
    DWORD pixel = 0;
    CHECK_EQ(IDirect3DDevice8_CreatePixelShader(device, ps11, &pixel), S_OK, "create-pixel-shader");
    CHECK_EQ(IDirect3DDevice8_SetPixelShader(device, pixel), S_OK, "set-pixel-shader");
    DWORD current = 0;
    CHECK_EQ(IDirect3DDevice8_GetPixelShader(device, &current), S_OK, "get-pixel-shader");
    CHECK_EQ(current, pixel, "get-pixel-shader-is-handle");
    DWORD size = 0;
    BYTE code[sizeof ps11];
    /* A null buffer asks only for the size, which must equal the byte code's five words, 20 bytes. */
    CHECK_EQ(IDirect3DDevice8_GetPixelShaderFunction(device, pixel, NULL, &size), S_OK, "ps-function-size");
    CHECK_EQ(size, sizeof ps11, "ps-function-size-value");
    /* One byte short of the code's length: the copy is refused rather than cut short. */
    size = sizeof ps11 - 1;
    CHECK_EQ(IDirect3DDevice8_GetPixelShaderFunction(device, pixel, code, &size), D3DERR_INVALIDCALL,
             "ps-function-short-refused");
    size = sizeof ps11;
    CHECK_EQ(IDirect3DDevice8_GetPixelShaderFunction(device, pixel, code, &size), S_OK, "ps-function");
    CHECK(qintest_same_bytes(code, ps11, sizeof ps11), "ps-function-bytes");
    /* The shader is unbound before deletion, so the deletion is tested on a shader the device no
       longer uses. */
    IDirect3DDevice8_SetPixelShader(device, 0);
    CHECK_EQ(IDirect3DDevice8_DeletePixelShader(device, pixel), S_OK, "delete-pixel-shader");
    CHECK_EQ(IDirect3DDevice8_SetPixelShader(device, pixel), D3DERR_INVALIDCALL, "set-deleted-pixel-shader");

    /* Vertex shaders from declarations. */
    DWORD good[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_SKIP(2),
                    D3DVSD_REG(3, D3DVSDT_FLOAT3), D3DVSD_REG(5, D3DVSDT_D3DCOLOR), D3DVSD_REG(7, D3DVSDT_FLOAT2),
                    D3DVSD_END()};
    DWORD first = 0, second = 0;
    CHECK_EQ(IDirect3DDevice8_CreateVertexShader(device, good, NULL, &first, 0), S_OK, "create-fixed-vertex-shader");
    CHECK_EQ(IDirect3DDevice8_CreateVertexShader(device, good, NULL, &second, 0), S_OK,
             "create-second-vertex-shader");
    /* Handles from declarations are expected at or above 0xF0000000 and given out in order, the
       second one more than the first. */
    CHECK(first >= 0xF0000000u && second == first + 1, "vertex-shader-handles-count-up");
    CHECK_EQ(IDirect3DDevice8_SetVertexShader(device, first), S_OK, "set-declared-vertex-shader");
    CHECK_EQ(IDirect3DDevice8_GetVertexShader(device, &current), S_OK, "get-declared-vertex-shader");
    CHECK_EQ(current, first, "get-vertex-shader-is-handle");
    size = 0;
    CHECK_EQ(IDirect3DDevice8_GetVertexShaderDeclaration(device, first, NULL, &size), S_OK, "declaration-size");
    CHECK_EQ(size, sizeof good, "declaration-size-value");
    /* size still holds sizeof good from the query above, and copy is exactly that many bytes. */
    DWORD copy[sizeof good / 4];
    CHECK_EQ(IDirect3DDevice8_GetVertexShaderDeclaration(device, first, copy, &size), S_OK, "declaration-copy");
    CHECK(qintest_same_bytes(copy, good, sizeof good), "declaration-bytes");
    CHECK_EQ(IDirect3DDevice8_DeleteVertexShader(device, first), S_OK, "delete-current-vertex-shader");
    CHECK_EQ(IDirect3DDevice8_GetVertexShader(device, &current), S_OK, "get-after-delete");
    /* Deleting the shader in use resets the current vertex shader to 0 instead of leaving a
       dangling handle. */
    CHECK_EQ(current, 0, "deleting-current-leaves-fvf-0");
    CHECK_EQ(IDirect3DDevice8_SetVertexShader(device, first), D3DERR_INVALIDCALL, "set-deleted-vertex-shader");
    CHECK_EQ(IDirect3DDevice8_DeleteVertexShader(device, first), D3DERR_INVALIDCALL, "delete-deleted-vertex-shader");
    CHECK_EQ(IDirect3DDevice8_GetVertexShaderDeclaration(device, first, NULL, &size), D3DERR_INVALIDCALL,
             "declaration-of-deleted");
    /* 0xF7654321 lies in the declared-handle range but was never handed out, so it is refused. */
    CHECK_EQ(IDirect3DDevice8_SetVertexShader(device, 0xF7654321), D3DERR_INVALIDCALL, "set-invented-vertex-shader");
    CHECK_EQ(IDirect3DDevice8_DeleteVertexShader(device, second), S_OK, "delete-second-vertex-shader");

    /* Each bad declaration fits in four words; unused words stay 0 after the listed tokens. */
    struct {
        const char *name;
        DWORD tokens[4];
    } bad[] = {
        {"declaration-register-17", {D3DVSD_STREAM(0), D3DVSD_REG(17, D3DVSDT_FLOAT3), D3DVSD_END()}},
        {"declaration-type-8", {D3DVSD_STREAM(0), D3DVSD_REG(0, 8), D3DVSD_END()}},
        {"declaration-end-only", {D3DVSD_END()}},
        {"declaration-fixed-normal-float4",
         {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(3, D3DVSDT_FLOAT4), D3DVSD_END()}},
    };
    for (int i = 0; i < 4; ++i) {
        DWORD made = 0xDEAD;
        CHECK_EQ(IDirect3DDevice8_CreateVertexShader(device, bad[i].tokens, NULL, &made, 0), D3DERR_INVALIDCALL,
                 bad[i].name);
        /* A refused creation must leave the handle output at its preset 0xDEAD. */
        CHECK_EQ(made, 0xDEAD, bad[i].name);
    }
    /* A declaration without an end token stops at 4096 words. */
    static DWORD endless[5000];
    for (int i = 0; i < 5000; ++i)
        endless[i] = D3DVSD_NOP();
    /* The only end token sits at word 4999, past the 4096-word limit, so the scan gives up before
       reaching it. */
    endless[1] = D3DVSD_REG(0, D3DVSDT_FLOAT3);
    endless[4999] = D3DVSD_END();
    DWORD made = 0xDEAD;
    CHECK_EQ(IDirect3DDevice8_CreateVertexShader(device, endless, NULL, &made, 0), D3DERR_INVALIDCALL,
             "declaration-without-end-refused");
}

static void resource_rows(IDirect3DDevice8 *device)
{
    /* One wrapper per object. */
    IDirect3DSurface8 *target = NULL, *again = NULL;
    /* Two GetRenderTarget calls each take a reference; the same pointer both times proves one
       wrapper, and both references are released below. */
    CHECK_EQ(IDirect3DDevice8_GetRenderTarget(device, &target), S_OK, "get-render-target");
    CHECK_EQ(IDirect3DDevice8_GetRenderTarget(device, &again), S_OK, "get-render-target-again");
    CHECK(target && target == again, "render-target-one-wrapper");
    note(target);
    /* Preset to a non-null value so the check after the refused calls proves the failing call
       wrote NULL. */
    IDirect3DSurface8 *back = (IDirect3DSurface8 *)0x1234;
    CHECK_EQ(IDirect3DDevice8_GetBackBuffer(device, 0, (D3DBACKBUFFER_TYPE)1, &back), D3DERR_INVALIDCALL,
             "back-buffer-type-1-refused");
    /* The device has one back buffer, so index 1 is out of range. */
    CHECK_EQ(IDirect3DDevice8_GetBackBuffer(device, 1, D3DBACKBUFFER_TYPE_MONO, &back), D3DERR_INVALIDCALL,
             "back-buffer-1-refused");
    CHECK(back == NULL, "back-buffer-1-null");
    CHECK_EQ(IDirect3DDevice8_GetBackBuffer(device, 0, D3DBACKBUFFER_TYPE_MONO, &back), S_OK, "back-buffer-0");
    note(back);
    if (back)
        IDirect3DSurface8_Release(back);
    if (target) {
        IUnknown *unknown = (IUnknown *)0x1234;
        void *other = (void *)0x1234;
        CHECK_EQ(IDirect3DSurface8_QueryInterface(target, &IID_IUnknown, (void **)&unknown), S_OK, "qi-unknown");
        CHECK(unknown == (IUnknown *)target, "qi-unknown-is-object");
        /* Released only when the expected pointer came back, so a wrong answer never releases
           whatever the output holds. */
        if (unknown == (IUnknown *)target)
            IUnknown_Release(unknown);
        CHECK_EQ(IDirect3DSurface8_QueryInterface(target, &IID_IDirect3DTexture8, &other), E_NOINTERFACE,
                 "qi-other-refused");
        IDirect3DSurface8_Release(target);
        IDirect3DSurface8_Release(again);
    }

    /* A level's container is the Direct3D 8 texture. */
    IDirect3DTexture8 *texture = NULL;
    CHECK_EQ(IDirect3DDevice8_CreateTexture(device, 16, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), S_OK,
             "create-texture");
    note(texture);
    if (texture) {
        IDirect3DSurface8 *level = NULL, *levelAgain = NULL;
        /* Level 1 of a 16 by 16 chain is 8 by 8; asking twice must give the same surface object. */
        CHECK_EQ(IDirect3DTexture8_GetSurfaceLevel(texture, 1, &level), S_OK, "surface-level");
        CHECK_EQ(IDirect3DTexture8_GetSurfaceLevel(texture, 1, &levelAgain), S_OK, "surface-level-again");
        CHECK(level && level == levelAgain, "surface-level-one-wrapper");
        note(level);
        if (level) {
            IDirect3DTexture8 *container = NULL;
            CHECK_EQ(IDirect3DSurface8_GetContainer(level, &IID_IDirect3DTexture8, (void **)&container), S_OK,
                     "level-container");
            CHECK(container == texture, "level-container-is-d3d8-texture");
            if (container) {
                /* Levels 0 asks for the full chain, 16, 8, 4, 2 and 1, which is five levels. */
                CHECK_EQ(IDirect3DTexture8_GetLevelCount(container), 5, "container-level-count");
                IDirect3DTexture8_Release(container);
            }
            D3DSURFACE_DESC desc;
            CHECK_EQ(IDirect3DSurface8_GetDesc(level, &desc), S_OK, "level-desc");
            /* 8 by 8 pixels of four bytes each give a Size of 256. */
            CHECK(desc.Width == 8 && desc.Height == 8 && desc.Size == 8 * 8 * 4 && desc.Format == D3DFMT_A8R8G8B8,
                  "level-desc-values");
            IDirect3DDevice8 *owner = NULL;
            CHECK_EQ(IDirect3DSurface8_GetDevice(level, &owner), S_OK, "level-device");
            CHECK(owner == device, "level-device-is-device");
            if (owner)
                IDirect3DDevice8_Release(owner);
            IDirect3DSurface8_Release(level);
            IDirect3DSurface8_Release(levelAgain);
        }

        /* Private data kept; an unknown identifier is not found. */
        static const GUID kData = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
        static const GUID kOther = {0x87654321, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
        /* size is in and out: the buffer's length on entry, the stored length on return; it is
           reset before the second read. */
        DWORD stored = 0xCAFEF00D, readBack = 0, size = sizeof readBack;
        CHECK_EQ(IDirect3DTexture8_SetPrivateData(texture, &kData, &stored, sizeof stored, 0), S_OK, "private-set");
        CHECK_EQ(IDirect3DTexture8_GetPrivateData(texture, &kData, &readBack, &size), S_OK, "private-get");
        CHECK_EQ(readBack, stored, "private-round-trip");
        size = sizeof readBack;
        CHECK_EQ(IDirect3DTexture8_GetPrivateData(texture, &kOther, &readBack, &size), D3DERR_NOTFOUND,
                 "private-unknown-not-found");
        CHECK_EQ(IDirect3DTexture8_GetType(texture), D3DRTYPE_TEXTURE, "texture-type");
        /* Release must reach 0, so every reference taken by GetSurfaceLevel, GetContainer and the
           surfaces has been given back. */
        CHECK_EQ(IDirect3DTexture8_Release(texture), 0, "texture-release");
    }

    /* A DXT1 level's Size counts its blocks. */
    IDirect3DTexture8 *dxt = NULL;
    if (IDirect3DDevice8_CreateTexture(device, 256, 256, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &dxt) == S_OK) {
        D3DSURFACE_DESC desc;
        CHECK_EQ(IDirect3DTexture8_GetLevelDesc(dxt, 0, &desc), S_OK, "dxt1-level-desc");
        /* DXT1 stores each 4 by 4 block in 8 bytes; 256 by 256 is 64 by 64 blocks, so 4096 times 8
           gives 32768. */
        CHECK_EQ(desc.Size, 32768, "dxt1-size-in-blocks");
        IDirect3DTexture8_Release(dxt);
    } else {
        /* A failed creation still records a failed row, so the missing texture is not silently
           skipped. */
        CHECK(0, "dxt1-texture");
    }

    /* A render target of its own, usable as the target. */
    IDirect3DSurface8 *made = NULL, *original = NULL;
    CHECK_EQ(IDirect3DDevice8_CreateRenderTarget(device, 32, 32, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, TRUE, &made),
             S_OK, "create-render-target");
    note(made);
    /* The original target is held so it can be put back before made is released. */
    IDirect3DDevice8_GetRenderTarget(device, &original);
    if (made && original) {
        CHECK_EQ(IDirect3DDevice8_SetRenderTarget(device, made, NULL), S_OK, "set-render-target");
        CHECK_EQ(IDirect3DDevice8_Clear(device, 0, NULL, D3DCLEAR_TARGET, 0xFF112233, 1.0f, 0), S_OK,
                 "clear-made-target");
        D3DLOCKED_RECT locked;
        if (IDirect3DSurface8_LockRect(made, &locked, NULL, D3DLOCK_READONLY) == S_OK) {
            note(locked.pBits);
            /* The whole ARGB value is compared, alpha included, against the clear colour. */
            CHECK_EQ(((DWORD *)locked.pBits)[0], 0xFF112233, "made-target-cleared");
            IDirect3DSurface8_UnlockRect(made);
        }
        /* Restoring the original target drops the device's hold on made, so its Release below can
           reach 0. */
        IDirect3DDevice8_SetRenderTarget(device, original, NULL);
    }
    if (made)
        CHECK_EQ(IDirect3DSurface8_Release(made), 0, "render-target-release");
    if (original)
        IDirect3DSurface8_Release(original);

    /* CopyRects between two image surfaces, and its refusals. */
    IDirect3DSurface8 *from = NULL, *to = NULL;
    IDirect3DDevice8_CreateImageSurface(device, 8, 8, D3DFMT_A8R8G8B8, &from);
    IDirect3DDevice8_CreateImageSurface(device, 8, 8, D3DFMT_A8R8G8B8, &to);
    if (from && to) {
        D3DLOCKED_RECT locked;
        /* Locked without flags because the loop writes; each pixel holds y * 8 + x. */
        IDirect3DSurface8_LockRect(from, &locked, NULL, 0);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ((DWORD *)((BYTE *)locked.pBits + y * locked.Pitch))[x] = (DWORD)(y * 8 + x);
        IDirect3DSurface8_UnlockRect(from);
        RECT rect = {1, 2, 4, 5};
        POINT point = {4, 0};
        /* The 3 by 3 box from (1, 2) to (4, 5) lands with its top-left at (4, 0). */
        CHECK_EQ(IDirect3DDevice8_CopyRects(device, from, &rect, 1, to, &point), S_OK, "copy-rects");
        IDirect3DSurface8_LockRect(to, &locked, NULL, D3DLOCK_READONLY);
        const DWORD *row0 = (const DWORD *)locked.pBits;
        const DWORD *row2 = (const DWORD *)((BYTE *)locked.pBits + 2 * locked.Pitch);
        /* Destination (4, 0) gets source (1, 2), 17; (6, 0) gets (3, 2), 19; (5, 2) gets (2, 4),
           34. */
        CHECK(row0[4] == 2 * 8 + 1 && row0[6] == 2 * 8 + 3 && row2[5] == 4 * 8 + 2, "copy-rects-moved");
        IDirect3DSurface8_UnlockRect(to);
        /* The right edge 9 is past the 8-pixel width. */
        RECT outside = {4, 4, 9, 8};
        CHECK_EQ(IDirect3DDevice8_CopyRects(device, from, &outside, 1, to, NULL), D3DERR_INVALIDCALL,
                 "copy-rects-outside-refused");
        /* A count past what any list of rectangles could hold: the first
           one, outside, is refused, and copies go on afterwards. */
        CHECK_EQ(IDirect3DDevice8_CopyRects(device, from, &outside, 0x10000001u, to, NULL), D3DERR_INVALIDCALL,
                 "copy-rects-huge-count-refused");
        /* The same copy that passed before must pass again, showing the refused huge count left
           nothing broken. */
        CHECK_EQ(IDirect3DDevice8_CopyRects(device, from, &rect, 1, to, &point), S_OK, "copy-rects-after-huge-count");
        /* A 3 by 3 box at (6, 6) would run to 9, past the 8 by 8 destination. */
        POINT past = {6, 6};
        CHECK_EQ(IDirect3DDevice8_CopyRects(device, from, &rect, 1, to, &past), D3DERR_INVALIDCALL,
                 "copy-rects-past-destination-refused");
        CHECK_EQ(IDirect3DDevice8_CopyRects(device, from, NULL, 0, from, NULL), D3DERR_INVALIDCALL,
                 "copy-rects-onto-itself-refused");
        CHECK_EQ(IDirect3DDevice8_CopyRects(device, from, NULL, 0, NULL, NULL), D3DERR_INVALIDCALL,
                 "copy-rects-null-refused");
    }
    if (from)
        IDirect3DSurface8_Release(from);
    if (to)
        IDirect3DSurface8_Release(to);

    /* The base vertex index comes back with the index buffer. */
    IDirect3DIndexBuffer8 *indices = NULL, *read = NULL;
    IDirect3DDevice8_CreateIndexBuffer(device, 64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices);
    note(indices);
    if (indices) {
        UINT base = 0;
        /* The base vertex index of 100 is stored with the buffer and must come back from
           GetIndices. */
        IDirect3DDevice8_SetIndices(device, indices, 100);
        CHECK_EQ(IDirect3DDevice8_GetIndices(device, &read, &base), S_OK, "get-indices");
        CHECK(read == indices && base == 100, "get-indices-base-100");
        if (read)
            IDirect3DIndexBuffer8_Release(read);
        CHECK_EQ(IDirect3DIndexBuffer8_GetType(indices), D3DRTYPE_INDEXBUFFER, "index-buffer-type");
        /* Unbinding first lets the device drop its reference, so Release can reach 0. */
        IDirect3DDevice8_SetIndices(device, NULL, 0);
        CHECK_EQ(IDirect3DIndexBuffer8_Release(indices), 0, "index-buffer-release");
    }

    /* What is not made here answers so, writing null. */
    IDirect3DVolumeTexture8 *volume = (IDirect3DVolumeTexture8 *)0x1234;
    CHECK_EQ(IDirect3DDevice8_CreateVolumeTexture(device, 4, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &volume),
             D3DERR_NOTAVAILABLE, "volume-texture-not-available");
    CHECK(volume == NULL, "volume-texture-null");
}

void entry(void)
{
    object_rows();
    HWND window = make_window();
    /* Every row below needs this object; the validator rows above are the only ones that run
       without it. */
    IDirect3D8 *d3d = Direct3DCreate8(D3D_SDK_VERSION);
    CHECK(d3d != NULL, "direct3d-create");
    if (!d3d)
        qintest_finish();
    note(d3d);
    void *unknown = (void *)0x1234;
    /* The out pointer is preset so the next check can prove a refused QueryInterface leaves it
       unwritten. */
    CHECK_EQ(IDirect3D8_QueryInterface(d3d, &IID_IDirect3DDevice8, &unknown), E_NOINTERFACE, "d3d-qi-refused");
    CHECK(unknown == (void *)0x1234, "d3d-qi-out-untouched");
    CHECK(IDirect3D8_GetAdapterModeCount(d3d, 0) > 0, "adapter-modes");
    D3DCAPS8 caps;
    CHECK_EQ(IDirect3D8_GetDeviceCaps(d3d, 0, D3DDEVTYPE_HAL, &caps), S_OK, "caps");
    /* The reported caps must not exceed what Direct3D 8 can express: vertex shader 1.1, pixel
       shader 1.4, 256 constants. */
    CHECK(caps.VertexShaderVersion <= D3DVS_VERSION(1, 1) && caps.PixelShaderVersion <= D3DPS_VERSION(1, 4) &&
              caps.MaxVertexShaderConst <= 256,
          "caps-clamped");

    D3DPRESENT_PARAMETERS pp;
    FillMemory(&pp, sizeof pp, 0);
    pp.BackBufferWidth = kWidth;
    pp.BackBufferHeight = kHeight;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_COPY_VSYNC;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    IDirect3DDevice8 *device = NULL;
    CHECK_EQ(IDirect3D8_CreateDevice(d3d, 0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
             S_OK, "device-copy-vsync");
    /* The parameter block is passed by pointer and may be written; the swap effect in it must
       still read back as given. */
    CHECK_EQ(pp.SwapEffect, D3DSWAPEFFECT_COPY_VSYNC, "copy-vsync-kept-in-parameters");
    note(device);
    if (device) {
        IDirect3D8 *parent = NULL;
        CHECK_EQ(IDirect3DDevice8_GetDirect3D(device, &parent), S_OK, "get-direct3d");
        CHECK(parent == d3d, "get-direct3d-is-object");
        if (parent)
            IDirect3D8_Release(parent);
        /* A frame shown first: everything after runs on a device that presented. */
        front_buffer_rows(device);
        state_rows(device);
        handle_rows(device);
        resource_rows(device);
        /* A final Present after all rows, so the bad-input rows run on a device that presented and
           the device must still present. */
        CHECK_EQ(IDirect3DDevice8_Present(device, NULL, NULL, NULL, NULL), S_OK, "present");
        CHECK_EQ(IDirect3DDevice8_Release(device), 0, "device-release");
    }
    CHECK_EQ(IDirect3D8_Release(d3d), 0, "direct3d-release");
    /* Every pointer passed to note, from Direct3D, device, surfaces, textures, index buffer and
       locked memory, had to lie below 2 GB. */
    CHECK_EQ(gHigh, 0, "objects-below-2gb");
    qintest_finish();
}
