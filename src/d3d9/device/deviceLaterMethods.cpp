// The IDirect3DDevice9 methods whose parts of the device come later
// (the cursor). Each answers D3DERR_INVALIDCALL with a
// line naming it: a game learns at once that nothing was done, never S_OK
// over nothing.
#include "d3d9/device/direct3ddevice9.h"

#include "common/logging.h"

namespace {

HRESULT NotYet(const char* method)
{
    Qin_Log(QIN_LOG_WARNING, "IDirect3DDevice9::%s is not available in this runtime yet: D3DERR_INVALIDCALL",
            method);
    return D3DERR_INVALIDCALL;
}

} // namespace

#define QIN_DEVICE9_LATER(name, ...) \
    HRESULT Direct3DDevice9Imp::name(__VA_ARGS__) { return NotYet(#name); }

QIN_DEVICE9_LATER(SetCursorProperties, UINT, UINT, IDirect3DSurface9*)

void Direct3DDevice9Imp::SetCursorPosition(int, int, DWORD)
{
    NotYet("SetCursorPosition");
}

BOOL Direct3DDevice9Imp::ShowCursor(BOOL)
{
    NotYet("ShowCursor");
    return FALSE_;
}


