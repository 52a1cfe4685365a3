/* The demo game: a small Windows program bundled in the archive. It reads
   a data file that travels with it in the archive, writes a save file
   (which the runtime redirects into the game data folder, as the archive
   is read-only) and reports both on its standard output. Then it opens a
   window with a windowed Direct3D 9 device and animates it: every frame
   clears the back buffer to a colour that is a function of the frame
   number, clears a square that moves across it with a rectangle Clear,
   and presents with vertical sync. With a frame count on its command line
   it stops after that many frames, releases everything and reports the
   frames it showed; without one it runs until its window is closed. It
   ends with status 0 when everything worked and 1 otherwise. */
#include "qind3d9.h"

static HANDLE sOut;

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

enum { kWidth = 320, kHeight = 240, kSquare = 64 };

/* The frame's colours, as the demo's check works them out too. */
static D3DCOLOR BackgroundColor(DWORD frame)
{
    return 0xFF000000u | ((frame * 5) & 255) << 16 | ((frame * 3 + 64) & 255) << 8 | ((255 - frame * 2) & 255);
}

static D3DCOLOR SquareColor(DWORD frame)
{
    return 0xFF000000u | (~BackgroundColor(frame) & 0x00FFFFFFu);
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

static LRESULT WINAPI WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProcA(window, message, wParam, lParam);
}

static int Animate(DWORD frames)
{
    WNDCLASSA windowClass = {0};
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.lpszClassName = "GrylholdDemo";
    RegisterClassA(&windowClass);
    RECT frame = {0, 0, kWidth, kHeight};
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
    pp.BackBufferWidth = kWidth;
    pp.BackBufferHeight = kHeight;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    IDirect3DDevice9 *device = NULL;
    if (d3d->lpVtbl->CreateDevice(d3d, 0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                  &device) != S_OK) {
        Say("Could not make the Direct3D device\n");
        d3d->lpVtbl->Release(d3d);
        return 0;
    }
    DWORD shown = 0;
    for (;;) {
        MSG message;
        while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT)
                goto done;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (frames && shown == frames)
            break;
        LONG x = (LONG)((shown * 4) % (kWidth - kSquare));
        D3DRECT square = {x, (kHeight - kSquare) / 2, x + kSquare, (kHeight + kSquare) / 2};
        device->lpVtbl->Clear(device, 0, NULL, D3DCLEAR_TARGET, BackgroundColor(shown), 1.0f, 0);
        device->lpVtbl->Clear(device, 1, &square, D3DCLEAR_TARGET, SquareColor(shown), 1.0f, 0);
        device->lpVtbl->Present(device, NULL, NULL, NULL, NULL);
        ++shown;
    }
done:
    device->lpVtbl->Release(device);
    d3d->lpVtbl->Release(d3d);
    DestroyWindow(window);
    /* One write, so that the line reaches the log whole. */
    char report[40] = "Showed ";
    int at = 7;
    char digits[11];
    int count = 0;
    do {
        digits[count++] = (char)('0' + shown % 10);
        shown /= 10;
    } while (shown);
    while (count)
        report[at++] = digits[--count];
    const char *tail = " frames\n";
    while (*tail)
        report[at++] = *tail++;
    report[at] = 0;
    Say(report);
    return 1;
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
