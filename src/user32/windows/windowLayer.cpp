// The window layer's answers to the application: posting, the views of
// game windows and the host windows made on the main thread.
#include "user32/windows/windowLayer.h"

#include "user32/clipboard.h"
#include "user32/cursors/cursor.h"
#include "user32/input/rawInput.h"
#include "user32/messages/closeRequest.h"
#include "user32/messages/messageQueue.h"
#include "user32/windows/window.h"
#include "user32/windows/windowLayerServices.h"
#include "user32/windows/windowPainting.h"

namespace {

// Each override forwards to the user32 free function of the same name. The `::` qualifier is
// needed because the unqualified name would call the member itself.
class GameWindowLayer final : public WindowLayerServices {
public:
    BOOL Qin_PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        return ::Qin_PostMessageA(window, message, wParam, lParam);
    }
    BOOL Qin_Internal_PostMessageToWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        return ::Qin_Internal_PostMessageToWindow(window, message, wParam, lParam);
    }
    // Close requests and their progress go to the close-request module.
    BOOL PostCloseRequest(HWND window) override { return CloseRequest_Post(window); }
    CloseRequestProgress CloseRequestProgressSoFar() override { return CloseRequest_Progress(); }
    host::View* GetNSViewFromHWND(HWND window) override { return ::GetNSViewFromHWND(window); }
    // Runs on the main thread for a waiting caller, which keeps the window alive until this
    // returns.
    void MainThreadSide_CreateNSWindow(Qin_Window* window) override
    {
        // The caller holds the window while it waits.
        window->CreateNSWindow();
    }
    void MainThreadSide_DeleteNSWindow(Qin_Window* window) override { window->DeleteNSWindow(); }
    void MainThreadSide_ApplyCurrentCursor() override { ::MainThreadSide_ApplyCurrentCursor(); }
    void Qin_Animated_Cursor_Tick() override { ::Qin_Animated_Cursor_Tick(); }
    void CheckForNewClipboardText(int force) override { ::CheckForNewClipboardText(force); }

    BOOL NeedRawInputFromMouse() override { return ::NeedRawInputFromMouse(); }
    BOOL NeedRawInputFromKeyboard() override { return ::NeedRawInputFromKeyboard(); }
    void RawInput_ProcessMouseMoved() override { ::RawInput_ProcessMouseMoved(); }
    void RawInput_ProcessMouseButton(int button, int down) override { ::RawInput_ProcessMouseButton(button, down); }
    void RawInput_ProcessMouseWheel(float delta) override { ::RawInput_ProcessMouseWheel(delta); }
    // The host key code is passed on as unsigned.
    void RawInput_ProcessKeyboard(int hostKeyCode, int down) override
    {
        ::RawInput_ProcessKeyboard(unsigned(hostKeyCode), down);
    }
    void RawInput_ReleasePressedFunctionKeys() override { ::RawInput_ReleasePressedFunctionKeys(); }
};

// One instance with static lifetime; it is installed by address, so it lives as long as the
// program.
GameWindowLayer sWindowLayer;

} // namespace

// Installs the window layer first, then the message queue services, then painting.
void User32_Install()
{
    WindowLayer_Install(&sWindowLayer);
    MessageQueues_InstallServices();
    WindowPainting_Install();
}
