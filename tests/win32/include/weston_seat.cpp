// A weston module for the Wayland tests (weston --modules=PATH): it gives
// the headless backend, which has no input devices and so offers no
// wl_seat, one seat without devices, as a desktop session's compositor
// always offers one. Built for the build machine, where weston runs.
#include <libweston/libweston.h>

#include <cstdlib>

// libweston exports it to its backends without declaring it in the
// headers it installs.
extern "C" void weston_seat_init(struct weston_seat* seat, struct weston_compositor* compositor, const char* name);

extern "C" WL_EXPORT int wet_module_init(struct weston_compositor* compositor, int*, char*[])
{
    // Lives as long as the compositor: weston unloads no module.
    auto* seat = static_cast<struct weston_seat*>(std::calloc(1, sizeof(struct weston_seat)));
    if (!seat)
        return -1;
    weston_seat_init(seat, compositor, "seat0");
    return 0;
}
