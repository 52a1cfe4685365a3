// A windowed Direct3D 9 device made the way a game makes it, on an emulated
// thread, for the tests of the device's own members.
#pragma once

#include "common/comobject.h"
#include "d3d9/device/direct3ddevice9.h"
#include "d3d9/object/direct3d9.h"
#include "d3d9_gl_support.h"
#include "host_test_support.h"
#include "main/windowLayerApplication.h"
#include "memory_test_support.h"
#include "thread_support.h"
#include "user32/messages/messageQueue.h"
#include "user32/windows/windowClasses.h"
#include "user32/windows/windowLayer.h"

#include <gtest/gtest.h>

#include <functional>

namespace d3dtest {

inline LRESULT WINAPI PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return Qin_DefWindowProcA(hwnd, message, wParam, lParam);
}

inline D3DPRESENT_PARAMETERS Windowed(HWND window, UINT width, UINT height)
{
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE_;
    pp.EnableAutoDepthStencil = TRUE_;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return pp;
}

// Runs `body` on an emulated thread with a windowed 64 x 48 device on a
// window of the given class; the device's last reference goes afterwards.
inline void WithDevice(const char* className, const std::function<void(Direct3DDevice9Imp&, HWND)>& body)
{
    EnsureThreadRuntime();
    PrepareMemoryManagers();
    HostAppFixture app;
    User32_Install();
    WindowLayerApplication_Install();
    RunLoopWhile([&] {
        RunOnEmulatedThread([&] {
            WNDCLASSA windowClass{};
            windowClass.lpfnWndProc = PlainProc;
            windowClass.lpszClassName = className;
            Qin_RegisterClassA(&windowClass);
            HWND window = Qin_CreateWindowExA(0, className, className, WS_POPUP | WS_VISIBLE, 40, 40, 160, 120,
                                              nullptr, nullptr, nullptr, nullptr);
            ASSERT_NE(window, nullptr);
            IDirect3D9QIN* d3d = Qin_Direct3DCreate9(D3D_SDK_VERSION);
            ASSERT_NE(d3d, nullptr);
            D3DPRESENT_PARAMETERS pp = Windowed(window, 64, 48);
            IDirect3DDevice9* wrapper = nullptr;
            ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                        &wrapper),
                      S_OK);
            body(*Direct3DDevice9_Implementation(wrapper), window);
            EXPECT_EQ(Com_Release(wrapper), 0u);
            Com_Release(d3d);
            Qin_DestroyWindow(window);
        });
    });
}

} // namespace d3dtest
