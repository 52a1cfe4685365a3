// SDL's wayland driver, as Debian 12 ships it, faults while it starts on a
// compositor that offers no input seat (wl_seat): it sets up the pointer
// state of a seat it never got. Before SDL chooses its video driver, the
// compositor it would reach is asked for its globals; one without a seat is
// left out of SDL's choice, with one line saying so. libwayland-client is
// loaded by soname for that question (its headers only at build time), as
// SDL itself loads it.
#include "host/library.h"
#include "host/process.h"
#include "host/sdl_internal.h"

#include <wayland-client-core.h>

#include <cstring>
#include <string>
#include <vector>

namespace host {
namespace {

struct WaylandClient {
    decltype(&wl_display_connect) connect = nullptr;
    decltype(&wl_display_disconnect) disconnect = nullptr;
    decltype(&wl_display_roundtrip) roundtrip = nullptr;
    decltype(&wl_proxy_marshal_flags) marshalFlags = nullptr;
    decltype(&wl_proxy_add_listener) addListener = nullptr;
    decltype(&wl_proxy_get_version) version = nullptr;
    decltype(&wl_proxy_destroy) destroy = nullptr;
    const wl_interface* registryInterface = nullptr;
};

bool LoadWaylandClient(WaylandClient* client)
{
    void* library = OpenLibrary(QIN_SONAME_WAYLAND_CLIENT);
    if (!library)
        return false;
    client->registryInterface = static_cast<const wl_interface*>(LibraryFunction(library, "wl_registry_interface"));
    return ResolveFunction(library, "wl_display_connect", client->connect) &&
           ResolveFunction(library, "wl_display_disconnect", client->disconnect) &&
           ResolveFunction(library, "wl_display_roundtrip", client->roundtrip) &&
           ResolveFunction(library, "wl_proxy_marshal_flags", client->marshalFlags) &&
           ResolveFunction(library, "wl_proxy_add_listener", client->addListener) &&
           ResolveFunction(library, "wl_proxy_get_version", client->version) &&
           ResolveFunction(library, "wl_proxy_destroy", client->destroy) && client->registryInterface;
}

// The wl_display request that asks for the registry, and the registry's
// two events, as the Wayland core protocol numbers and orders them.
constexpr std::uint32_t kGetRegistryRequest = 1;

void NoteGlobal(void* data, wl_proxy*, std::uint32_t, const char* interface, std::uint32_t)
{
    if (std::strcmp(interface, "wl_seat") == 0)
        *static_cast<bool*>(data) = true;
}

void IgnoreRemovedGlobal(void*, wl_proxy*, std::uint32_t) {}

struct RegistryListener {
    void (*global)(void*, wl_proxy*, std::uint32_t, const char*, std::uint32_t);
    void (*globalRemove)(void*, wl_proxy*, std::uint32_t);
};
// libwayland-client takes the table through a pointer that is not const.
RegistryListener gRegistryListener = {NoteGlobal, IgnoreRemovedGlobal};

// True when a compositor answers where SDL would look for one
// ($WAYLAND_DISPLAY, else wayland-0) and offers no seat.
bool CompositorLacksSeat()
{
    WaylandClient client;
    if (!LoadWaylandClient(&client))
        return false;
    wl_display* display = client.connect(nullptr);
    if (!display)
        return false;
    auto* displayProxy = reinterpret_cast<wl_proxy*>(display);
    wl_proxy* registry = client.marshalFlags(displayProxy, kGetRegistryRequest, client.registryInterface,
                                             client.version(displayProxy), 0, nullptr);
    bool seat = false;
    bool answered = false;
    if (registry) {
        client.addListener(registry, reinterpret_cast<void (**)(void)>(&gRegistryListener), &seat);
        answered = client.roundtrip(display) >= 0;
        client.destroy(registry);
    }
    client.disconnect(display);
    return answered && !seat;
}

std::vector<std::string> SplitNames(const char* list)
{
    std::vector<std::string> names;
    std::string name;
    for (const char* at = list;; ++at) {
        if (*at == ',' || *at == 0) {
            if (!name.empty())
                names.push_back(name);
            name.clear();
            if (*at == 0)
                return names;
        } else {
            name += *at;
        }
    }
}

} // namespace

bool Wayland_LeaveOutSeatlessCompositor()
{
    // The drivers SDL would try, in its order: those the hint names, else
    // all it has.
    const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    std::vector<std::string> candidates;
    if (hint && *hint) {
        candidates = SplitNames(hint);
    } else {
        for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i)
            candidates.push_back(SDL_GetVideoDriver(i));
    }
    std::vector<std::string> others;
    for (const std::string& name : candidates)
        if (SDL_strcasecmp(name.c_str(), "wayland") != 0)
            others.push_back(name);
    if (others.size() == candidates.size() || !CompositorLacksSeat())
        return true;
    Process::Console("grylhold: the Wayland compositor offers no input seat, without which SDL's wayland "
                     "driver cannot start; it is not used");
    if (others.empty())
        return false;
    std::string remaining;
    for (const std::string& name : others)
        remaining += (remaining.empty() ? "" : ",") + name;
    // Over the environment's choice, which SDL's hints otherwise keep.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, remaining.c_str(), SDL_HINT_OVERRIDE);
    return true;
}

} // namespace host
