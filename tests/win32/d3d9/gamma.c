/* The device's gamma ramp is the one in force: the host display's tables
   (as GDI reads them, also after GDI set a ramp of its own) until the game
   sets one through the device, then the game's. A host without gamma
   gives no tables, and the device then answers a ramp of zeros. Prints
   whether the host took GDI's ramp ("gamma: the host took the ramp" or
   "gamma: the host refused the ramp") for the script that runs it. */
#include "devicetest.h"

static WORD sHost[3][256], sSet[3][256], sBefore[3][256];
static D3DGAMMARAMP sDevice, sGame;

static int DeviceRampIs(const WORD ramp[3][256])
{
    return qintest_same_bytes(sDevice.red, ramp[0], 512) && qintest_same_bytes(sDevice.green, ramp[1], 512) &&
           qintest_same_bytes(sDevice.blue, ramp[2], 512);
}

void entry(void)
{
    read_lane();
    IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    HWND window = make_window(64, 48);
    D3DPRESENT_PARAMETERS pp = windowed_parameters(window, 64, 48, D3DFMT_X8R8G8B8);
    IDirect3DDevice9 *device = NULL;
    CHECK_EQ(d3d->lpVtbl->CreateDevice(d3d, 0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                       &device),
             S_OK, "create-device");
    if (!device)
        qintest_finish();
    SetForegroundWindow(window);
    HDC dc = GetDC(window);

    BOOL had = GetDeviceGammaRamp(dc, sBefore);
    device->lpVtbl->GetGammaRamp(device, 0, &sDevice);
    if (had) {
        CHECK(DeviceRampIs(sBefore), "gamma-device-answers-the-host-tables");
        /* A ramp GDI put on the display is the one in force. */
        for (int channel = 0; channel < 3; ++channel)
            for (int i = 0; i < 256; ++i)
                sSet[channel][i] = (WORD)(i * 190 + channel * 11);
        if (SetDeviceGammaRamp(dc, sSet) && GetDeviceGammaRamp(dc, sHost)) {
            qintest_write("gamma: the host took the ramp\n");
            device->lpVtbl->GetGammaRamp(device, 0, &sDevice);
            CHECK(DeviceRampIs(sHost), "gamma-device-answers-the-ramp-gdi-set");
        } else {
            qintest_write("gamma: the host refused the ramp\n");
        }
    } else {
        qintest_write("gamma: the host refused the ramp\n");
        static const WORD zeros[3][256];
        CHECK(DeviceRampIs(zeros), "gamma-device-without-host-tables-answers-zeros");
    }

    /* The game's own ramp, from then on. */
    for (int i = 0; i < 256; ++i) {
        sGame.red[i] = (WORD)(i * 250);
        sGame.green[i] = (WORD)(i * 200 + 3);
        sGame.blue[i] = (WORD)(65535 - i * 256);
    }
    device->lpVtbl->SetGammaRamp(device, 0, 0, &sGame);
    memset(&sDevice, 0, sizeof sDevice);
    device->lpVtbl->GetGammaRamp(device, 0, &sDevice);
    CHECK(qintest_same_bytes(&sDevice, &sGame, sizeof sGame), "gamma-device-answers-the-games-ramp");
    device->lpVtbl->SetGammaRamp(device, 0, 0, NULL);
    device->lpVtbl->GetGammaRamp(device, 0, &sDevice);
    CHECK(qintest_same_bytes(&sDevice, &sGame, sizeof sGame), "gamma-null-ramp-changes-nothing");

    if (had)
        SetDeviceGammaRamp(dc, sBefore);
    ReleaseDC(window, dc);
    CHECK_EQ(device->lpVtbl->Release(device), 0, "device-release");
    d3d->lpVtbl->Release(d3d);
    qintest_finish();
}
