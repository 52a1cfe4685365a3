/* The demo game: a small Windows program bundled in the archive. It reads
   a data file that travels with it in the archive, writes a save file
   (which the runtime redirects into the game data folder, as the archive
   is read-only) and reports both on its standard output. Then it opens a
   window with a windowed Direct3D 9 device and draws the scene of
   demo_scene.h: a lit, fogged cube with a texture it generates and uploads
   level by level, a pyramid drawn by vs_2_0 and ps_2_0 shaders and a
   translucent overlay bar, all moved by the frame number alone, so that
   every run draws the same frames; it presents with vertical sync. With a
   frame count on its command line it stops after that many frames,
   releases everything and reports the frames it showed; without one it
   runs until its window is closed; with the word "hold" before the count
   it keeps its last frame in the window until the window is closed, so
   that the screen can be read. It ends with status 0 when everything
   worked and 1 otherwise. */
#include "qind3d9.h"

#include "demo_scene.h"

static HANDLE sOut;

/* The compiler turns struct copies and clears into these calls, and there
   is no C library to answer them (the test programs' qincalls.h brings the
   test harness along). */
void *memset(void *destination, int value, size_t size)
{
    unsigned char *d = destination;
    while (size--)
        *d++ = (unsigned char)value;
    return destination;
}

void *memcpy(void *destination, const void *source, size_t size)
{
    unsigned char *d = destination;
    const unsigned char *s = source;
    while (size--)
        *d++ = *s++;
    return destination;
}

static DWORD Length(const char *text)
{
    DWORD length = 0;
    while (text[length])
        ++length;
    return length;
}

static void Say(const char *text)
{
    DWORD written;
    WriteFile(sOut, text, Length(text), &written, NULL);
}

static void SayNumber(DWORD value)
{
    char digits[11];
    int at = 10;
    digits[at] = 0;
    do {
        digits[--at] = (char)('0' + value % 10);
        value /= 10;
    } while (value && at > 0);
    Say(digits + at);
}

/* The data file sits beside the executable in the archive. */
static int ReadGreeting(char *text, DWORD size, DWORD *length)
{
    HANDLE file = CreateFileA("data\\greeting.txt", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    BOOL ok = ReadFile(file, text, size - 1, length, NULL);
    CloseHandle(file);
    if (!ok)
        return 0;
    text[*length] = 0;
    return 1;
}

static int WriteSave(const char *text, DWORD length, DWORD *written)
{
    CreateDirectoryA("save", NULL);
    HANDLE file = CreateFileA("save\\demo.sav", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    BOOL ok = WriteFile(file, text, length, written, NULL) && *written == length;
    CloseHandle(file);
    return ok;
}

/* The last word of the command line, when it is a number; 0 otherwise. */
static DWORD FrameCountFromCommandLine(void)
{
    const char *line = GetCommandLineA();
    const char *word = line;
    for (const char *p = line; *p; ++p)
        if (*p == ' ')
            word = p + 1;
    DWORD count = 0;
    for (const char *p = word; *p; ++p) {
        if (*p < '0' || *p > '9')
            return 0;
        count = count * 10 + (DWORD)(*p - '0');
    }
    return count;
}

/* Whether the command line holds the word "hold". */
static int HoldAsked(void)
{
    const char *line = GetCommandLineA();
    for (const char *p = line; *p; ++p)
        if ((p == line || p[-1] == ' ') && p[0] == 'h' && p[1] == 'o' && p[2] == 'l' && p[3] == 'd' &&
            (p[4] == ' ' || p[4] == 0))
            return 1;
    return 0;
}

static LRESULT WINAPI WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProcA(window, message, wParam, lParam);
}

/* What the scene draws with, made once. */
typedef struct {
    IDirect3DTexture9 *texture;
    IDirect3DVertexBuffer9 *cube;
    IDirect3DIndexBuffer9 *cubeIndices;
    IDirect3DVertexBuffer9 *pyramid;
    IDirect3DVertexShader9 *vertexShader;
    IDirect3DPixelShader9 *pixelShader;
} Scene;

static void ReleaseScene(Scene *scene)
{
    if (scene->texture)
        scene->texture->lpVtbl->Release(scene->texture);
    if (scene->cube)
        scene->cube->lpVtbl->Release(scene->cube);
    if (scene->cubeIndices)
        scene->cubeIndices->lpVtbl->Release(scene->cubeIndices);
    if (scene->pyramid)
        scene->pyramid->lpVtbl->Release(scene->pyramid);
    if (scene->vertexShader)
        scene->vertexShader->lpVtbl->Release(scene->vertexShader);
    if (scene->pixelShader)
        scene->pixelShader->lpVtbl->Release(scene->pixelShader);
}

/* The managed texture, every level written through its own lock. */
static int MakeTexture(IDirect3DDevice9 *device, Scene *scene)
{
    if (device->lpVtbl->CreateTexture(device, DEMO_TEXTURE_SIZE, DEMO_TEXTURE_SIZE, DEMO_TEXTURE_LEVELS, 0,
                                      D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, (void **)&scene->texture, NULL) != S_OK)
        return 0;
    for (int level = 0; level < DEMO_TEXTURE_LEVELS; ++level) {
        D3DLOCKED_RECT locked;
        if (scene->texture->lpVtbl->LockRect(scene->texture, (UINT)level, &locked, NULL, 0) != S_OK)
            return 0;
        int size = DEMO_TEXTURE_SIZE >> level;
        for (int y = 0; y < size; ++y) {
            DWORD *row = (DWORD *)((BYTE *)locked.pBits + y * locked.Pitch);
            for (int x = 0; x < size; ++x)
                row[x] = DemoScene_Texel(level, x, y);
        }
        if (scene->texture->lpVtbl->UnlockRect(scene->texture, (UINT)level) != S_OK)
            return 0;
    }
    return 1;
}

static int Fill(IDirect3DVertexBuffer9 *buffer, const void *data, UINT size)
{
    void *bits = NULL;
    if (buffer->lpVtbl->Lock(buffer, 0, 0, &bits, 0) != S_OK)
        return 0;
    memcpy(bits, data, size);
    return buffer->lpVtbl->Unlock(buffer) == S_OK;
}

static D3DCOLORVALUE Colour(const float *rgba)
{
    D3DCOLORVALUE colour = {rgba[0], rgba[1], rgba[2], rgba[3]};
    return colour;
}

static int MakeScene(IDirect3DDevice9 *device, Scene *scene)
{
    DemoLitVertex cube[DEMO_CUBE_VERTICES];
    unsigned short indices[DEMO_CUBE_INDICES];
    DemoColourVertex pyramid[DEMO_PYRAMID_VERTICES];
    DemoScene_Cube(cube, indices);
    DemoScene_Pyramid(pyramid);
    void *bits = NULL;
    if (!MakeTexture(device, scene) ||
        device->lpVtbl->CreateVertexBuffer(device, sizeof cube, D3DUSAGE_WRITEONLY,
                                           DEMO_FVF_XYZ | DEMO_FVF_NORMAL | DEMO_FVF_TEX1, D3DPOOL_MANAGED,
                                           &scene->cube, NULL) != S_OK ||
        !Fill(scene->cube, cube, sizeof cube) ||
        device->lpVtbl->CreateIndexBuffer(device, sizeof indices, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                          D3DPOOL_MANAGED, &scene->cubeIndices, NULL) != S_OK ||
        scene->cubeIndices->lpVtbl->Lock(scene->cubeIndices, 0, 0, &bits, 0) != S_OK)
        return 0;
    memcpy(bits, indices, sizeof indices);
    if (scene->cubeIndices->lpVtbl->Unlock(scene->cubeIndices) != S_OK ||
        device->lpVtbl->CreateVertexBuffer(device, sizeof pyramid, D3DUSAGE_WRITEONLY,
                                           DEMO_FVF_XYZ | DEMO_FVF_DIFFUSE | DEMO_FVF_TEX1, D3DPOOL_MANAGED,
                                           &scene->pyramid, NULL) != S_OK ||
        !Fill(scene->pyramid, pyramid, sizeof pyramid) ||
        device->lpVtbl->CreateVertexShader(device, (const DWORD *)kvs20_demo, &scene->vertexShader) != S_OK ||
        device->lpVtbl->CreatePixelShader(device, (const DWORD *)kps20_demo, &scene->pixelShader) != S_OK)
        return 0;

    /* What stays for the whole run: the light, the material, the camera. */
    D3DLIGHT9 light;
    memset(&light, 0, sizeof light);
    light.Type = DEMO_LIGHT_DIRECTIONAL;
    light.Diffuse = Colour(kDemoLightDiffuse);
    light.Direction.x = kDemoLightDirection[0];
    light.Direction.y = kDemoLightDirection[1];
    light.Direction.z = kDemoLightDirection[2];
    D3DMATERIAL9 material;
    memset(&material, 0, sizeof material);
    material.Diffuse = Colour(kDemoMaterialDiffuse);
    material.Ambient = Colour(kDemoMaterialAmbient);
    DemoFrame first;
    DemoScene_Frame(0, &first);
    return device->lpVtbl->SetLight(device, 0, &light) == S_OK &&
           device->lpVtbl->LightEnable(device, 0, TRUE) == S_OK &&
           device->lpVtbl->SetMaterial(device, &material) == S_OK &&
           device->lpVtbl->SetTransform(device, DEMO_TS_VIEW, (const D3DMATRIX *)&first.view) == S_OK &&
           device->lpVtbl->SetTransform(device, DEMO_TS_PROJECTION, (const D3DMATRIX *)&first.projection) == S_OK;
}

static void SetStates(IDirect3DDevice9 *device, const DemoState *states, int count)
{
    for (int i = 0; i < count; ++i) {
        if (states[i].kind == DEMO_RENDER_STATE)
            device->lpVtbl->SetRenderState(device, states[i].state, states[i].value);
        else if (states[i].kind == DEMO_STAGE_STATE)
            device->lpVtbl->SetTextureStageState(device, 0, states[i].state, states[i].value);
        else
            device->lpVtbl->SetSamplerState(device, 0, states[i].state, states[i].value);
    }
}

/* One frame of the scene; 0 when a draw was refused. */
static int DrawFrame(IDirect3DDevice9 *device, const Scene *scene, DWORD number)
{
    DemoFrame frame;
    DemoScene_Frame(number, &frame);
    int drawn = device->lpVtbl->Clear(device, 0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, DEMO_FOG_COLOUR, 1.0f,
                                      0) == S_OK &&
                device->lpVtbl->BeginScene(device) == S_OK;

    SetStates(device, kDemoCubeStates, DEMO_STATE_COUNT(kDemoCubeStates));
    device->lpVtbl->SetVertexShader(device, NULL);
    device->lpVtbl->SetPixelShader(device, NULL);
    device->lpVtbl->SetFVF(device, DEMO_FVF_XYZ | DEMO_FVF_NORMAL | DEMO_FVF_TEX1);
    device->lpVtbl->SetTransform(device, DEMO_TS_WORLD, (const D3DMATRIX *)&frame.cubeWorld);
    device->lpVtbl->SetTexture(device, 0, scene->texture);
    device->lpVtbl->SetStreamSource(device, 0, scene->cube, 0, sizeof(DemoLitVertex));
    device->lpVtbl->SetIndices(device, scene->cubeIndices);
    drawn = drawn && device->lpVtbl->DrawIndexedPrimitive(device, DEMO_PT_TRIANGLELIST, 0, 0, DEMO_CUBE_VERTICES,
                                                          0, DEMO_CUBE_INDICES / 3) == S_OK;

    SetStates(device, kDemoPyramidStates, DEMO_STATE_COUNT(kDemoPyramidStates));
    device->lpVtbl->SetFVF(device, DEMO_FVF_XYZ | DEMO_FVF_DIFFUSE | DEMO_FVF_TEX1);
    device->lpVtbl->SetVertexShader(device, scene->vertexShader);
    device->lpVtbl->SetPixelShader(device, scene->pixelShader);
    device->lpVtbl->SetVertexShaderConstantF(device, 0, &frame.vertexConstants[0][0], 5);
    device->lpVtbl->SetPixelShaderConstantF(device, 0, &frame.pixelConstants[0][0], 1);
    device->lpVtbl->SetStreamSource(device, 0, scene->pyramid, 0, sizeof(DemoColourVertex));
    drawn = drawn &&
            device->lpVtbl->DrawPrimitive(device, DEMO_PT_TRIANGLELIST, 0, DEMO_PYRAMID_VERTICES / 3) == S_OK;

    SetStates(device, kDemoOverlayStates, DEMO_STATE_COUNT(kDemoOverlayStates));
    device->lpVtbl->SetVertexShader(device, NULL);
    device->lpVtbl->SetPixelShader(device, NULL);
    device->lpVtbl->SetTexture(device, 0, NULL);
    device->lpVtbl->SetFVF(device, DEMO_FVF_XYZRHW | DEMO_FVF_DIFFUSE);
    drawn = drawn && device->lpVtbl->DrawPrimitiveUP(device, DEMO_PT_TRIANGLESTRIP, DEMO_OVERLAY_VERTICES - 2,
                                                     frame.overlay, sizeof(DemoScreenVertex)) == S_OK;
    return device->lpVtbl->EndScene(device) == S_OK && drawn;
}

static void SayFrames(const char *what, DWORD frames)
{
    /* One write, so that the line reaches the log whole. */
    char report[64];
    int at = 0;
    while (*what)
        report[at++] = *what++;
    char digits[11];
    int count = 0;
    do {
        digits[count++] = (char)('0' + frames % 10);
        frames /= 10;
    } while (frames);
    while (count)
        report[at++] = digits[--count];
    const char *tail = " frames\n";
    while (*tail)
        report[at++] = *tail++;
    report[at] = 0;
    Say(report);
}

static int Animate(DWORD frames)
{
    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.lpszClassName = "GrylholdDemo";
    RegisterClassA(&windowClass);
    RECT frame = {0, 0, DEMO_WIDTH, DEMO_HEIGHT};
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = CreateWindowExA(0, "GrylholdDemo", "Grylhold demo", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 60,
                                  frame.right - frame.left, frame.bottom - frame.top, NULL, NULL,
                                  GetModuleHandleA(NULL), NULL);
    IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!window || !d3d) {
        Say("Could not open the window or Direct3D\n");
        return 0;
    }
    ShowWindow(window, SW_SHOWNORMAL);
    D3DPRESENT_PARAMETERS pp = {0};
    pp.BackBufferWidth = DEMO_WIDTH;
    pp.BackBufferHeight = DEMO_HEIGHT;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    IDirect3DDevice9 *device = NULL;
    if (d3d->lpVtbl->CreateDevice(d3d, 0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                  &device) != S_OK) {
        Say("Could not make the Direct3D device\n");
        d3d->lpVtbl->Release(d3d);
        return 0;
    }
    Scene scene = {0};
    int ok = MakeScene(device, &scene);
    if (!ok)
        Say("Could not make the scene's texture, buffers or shaders\n");
    DWORD shown = 0;
    while (ok) {
        MSG message;
        while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT)
                goto done;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (frames && shown == frames) {
            if (!HoldAsked())
                break;
            /* The last frame stays in the window until the window is closed. */
            while (GetMessageA(&message, NULL, 0, 0) > 0) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
            break;
        }
        if (!DrawFrame(device, &scene, shown)) {
            SayFrames("A draw was refused at frame ", shown);
            ok = 0;
        }
        device->lpVtbl->Present(device, NULL, NULL, NULL, NULL);
        ++shown;
    }
done:
    /* The device lets go of what it holds before the objects go. */
    device->lpVtbl->SetTexture(device, 0, NULL);
    device->lpVtbl->SetStreamSource(device, 0, NULL, 0, 0);
    device->lpVtbl->SetIndices(device, NULL);
    device->lpVtbl->SetVertexShader(device, NULL);
    device->lpVtbl->SetPixelShader(device, NULL);
    ReleaseScene(&scene);
    device->lpVtbl->Release(device);
    d3d->lpVtbl->Release(d3d);
    DestroyWindow(window);
    SayFrames("Showed ", shown);
    return ok;
}

void entry(void)
{
    char greeting[256];
    DWORD length = 0, written = 0;
    sOut = GetStdHandle(STD_OUTPUT_HANDLE);

    Say("Grylhold demo\n");
    if (!ReadGreeting(greeting, sizeof greeting, &length)) {
        Say("Could not read data\\greeting.txt from the archive\n");
        ExitProcess(1);
    }
    Say("Read ");
    SayNumber(length);
    Say(" bytes from data\\greeting.txt: ");
    Say(greeting);
    if (!WriteSave(greeting, length, &written)) {
        Say("Could not write save\\demo.sav\n");
        ExitProcess(1);
    }
    Say("Saved ");
    SayNumber(written);
    Say(" bytes to save\\demo.sav\n");
    ExitProcess(Animate(FrameCountFromCommandLine()) ? 0 : 1);
}
