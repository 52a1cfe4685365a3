/*
 * Turns the host's display list into the adapter and mode records the Direct3D 9 object hands out.
 * List fills a caller's array of display identifiers, Modes and CurrentMode read one display by
 * identifier, and ToD3D converts a host mode into a D3DDISPLAYMODE, so callers pass each host mode
 * through ToD3D before handing it to a game.
 */
#include "d3d9/object/adapterDisplays.h"

#include "host/display.h"

namespace {

// What games get when the host cannot tell the refresh rate.
constexpr UINT kDefaultRefreshRate = 75;

} // namespace

D3DDISPLAYMODE AdapterDisplays_ToD3D(const AdapterHostMode& mode)
{
    D3DDISPLAYMODE d3d = {};
    d3d.Width = UINT(mode.width);
    d3d.Height = UINT(mode.height);
    // A refresh rate of 0 or below becomes 75 Hz; a host rate of 60 stays 60.
    d3d.RefreshRate = mode.refreshRate > 0 ? UINT(mode.refreshRate) : kDefaultRefreshRate;
    switch (mode.bitsPerPixel) {
    case 32: d3d.Format = D3DFMT_X8R8G8B8; break;
    case 16: d3d.Format = D3DFMT_X1R5G5B5; break;
    case 8: d3d.Format = D3DFMT_R3G3B2; break;
    case 30: d3d.Format = D3DFMT_A2R10G10B10; break;
    // Any other depth, such as 24 bits, has no format here and yields D3DFMT_UNKNOWN.
    default: d3d.Format = D3DFMT_UNKNOWN; break;
    }
    return d3d;
}

namespace {

AdapterHostMode FromHost(const host::DisplayMode& mode)
{
    return {mode.width, mode.height, mode.bitsPerPixel, mode.refreshRate};
}

} // namespace

bool AdapterDisplays_List(DWORD* ids, UINT room, UINT* count)
{
    int displays = host::Display::Count();
    *count = 0;
    if (displays < 0)
        return false;
    // Stops at `room` even when the host has more displays, so with room 4 and six displays the
    // first four identifiers are written and *count is 4.
    for (int i = 0; i < displays && *count < room; ++i)
        ids[(*count)++] = host::Display::At(i).Id();
    return true;
}

bool AdapterDisplays_Modes(DWORD display, std::vector<AdapterHostMode>* modes)
{
    host::Display hostDisplay = host::Display::FromId(display);
    modes->clear();
    if (!hostDisplay.IsValid())
        return false;
    // Some drivers (SDL's offscreen one) list an empty mode in place of
    // the one they run in: a display always offers its current mode.
    for (const host::DisplayMode& mode : hostDisplay.Modes())
        if (mode.width > 0 && mode.height > 0)
            modes->push_back(FromHost(mode));
    host::DisplayMode current;
    // The current mode is added only when filtering left nothing; a display whose list and current
    // mode both fail yields false with an empty vector.
    if (modes->empty() && hostDisplay.CurrentMode(&current))
        modes->push_back(FromHost(current));
    return !modes->empty();
}

bool AdapterDisplays_CurrentMode(DWORD display, AdapterHostMode* mode)
{
    host::Display hostDisplay = host::Display::FromId(display);
    host::DisplayMode current;
    if (!hostDisplay.IsValid() || !hostDisplay.CurrentMode(&current))
        return false;
    *mode = FromHost(current);
    return true;
}
