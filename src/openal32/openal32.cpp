#include "openal32/openal32.h"

#include "common/comobject.h"
#include "common/logging.h"
#include "kernel32/loader/libtable.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kInvalidParameter = -1;
constexpr int kDeviceSpecifier = 0x1005;
constexpr int kCaptureDeviceSpecifier = 0x310;
constexpr int kAllDevicesSpecifier = 0x1013;
constexpr unsigned kMostSlots = 1;

const host::OpenAL* Library()
{
    return host::OpenAL::Get();
}

// Strings the library hands out live in its own memory, above 2 GB: the
// game gets a copy below, one per distinct text, kept for the process.
const char* LowCopy(const char* text, std::size_t bytes)
{
    static std::mutex lock;
    static std::map<std::string, char*>* copies = new std::map<std::string, char*>;
    std::string key(text, bytes);
    std::lock_guard<std::mutex> guard(lock);
    auto found = copies->find(key);
    if (found != copies->end())
        return found->second;
    auto* copy = static_cast<char*>(Com_Allocate(bytes + 1, true));
    if (!copy)
        return nullptr;
    std::memcpy(copy, text, bytes);
    copies->emplace(std::move(key), copy);
    return copy;
}

// A list of names, each ended by a NUL, the list by another.
std::size_t ListBytes(const char* list)
{
    std::size_t at = 0;
    while (list[at])
        at += std::strlen(list + at) + 1;
    return at + 1;
}

// Devices and contexts are the library's objects, above 2 GB, where the
// game cannot hold a pointer: it holds a handle below 2 GB instead, a small
// block of low memory that stands for one object while it lives. A value
// that is no handle goes to the library as it is: being no object of the
// library's either, it is refused there with the library's own error.
struct AlcHandles {
    std::mutex lock;
    std::unordered_map<void*, void*> objects; // handle -> the library's object
    std::unordered_map<void*, void*> handles; // the library's object -> handle
    std::unordered_map<void*, void*> deviceOf; // context handle -> device handle
};

AlcHandles& Handles()
{
    static AlcHandles* handles = new AlcHandles;
    return *handles;
}

// The handle that stands for `object` (made on first sight); null for null.
void* HandleFor(void* object)
{
    if (!object)
        return nullptr;
    AlcHandles& h = Handles();
    std::lock_guard<std::mutex> guard(h.lock);
    auto found = h.handles.find(object);
    if (found != h.handles.end())
        return found->second;
    void* handle = Com_Allocate(sizeof(void*), true);
    if (!handle) {
        Qin_Log(QIN_LOG_ERROR, "OpenAL: no low memory for a device or context handle");
        return nullptr;
    }
    h.objects.emplace(handle, object);
    h.handles.emplace(object, handle);
    return handle;
}

void* ObjectOf(void* handle)
{
    if (!handle)
        return nullptr;
    AlcHandles& h = Handles();
    std::lock_guard<std::mutex> guard(h.lock);
    auto found = h.objects.find(handle);
    return found != h.objects.end() ? found->second : handle;
}

void ForgetLocked(AlcHandles& h, void* handle)
{
    auto found = h.objects.find(handle);
    if (found == h.objects.end())
        return;
    h.handles.erase(found->second);
    h.objects.erase(found);
    h.deviceOf.erase(handle);
    Com_Free(handle);
}

// A closed device takes its contexts with it.
void ForgetDevice(void* device)
{
    AlcHandles& h = Handles();
    std::lock_guard<std::mutex> guard(h.lock);
    std::vector<void*> contexts;
    for (const auto& [context, owner] : h.deviceOf)
        if (owner == device)
            contexts.push_back(context);
    for (void* context : contexts)
        ForgetLocked(h, context);
    ForgetLocked(h, device);
}

void ForgetContext(void* context)
{
    AlcHandles& h = Handles();
    std::lock_guard<std::mutex> guard(h.lock);
    ForgetLocked(h, context);
}

void NoteContextOf(void* context, void* device)
{
    if (!context || !device)
        return;
    AlcHandles& h = Handles();
    std::lock_guard<std::mutex> guard(h.lock);
    h.deviceOf[context] = device;
}

struct Slots {
    std::mutex lock;
    std::vector<unsigned> live;
    unsigned next = 1;
};

Slots& EffectSlots()
{
    static Slots* slots = new Slots;
    return *slots;
}

} // namespace

#define QIN_OPENAL_FORWARD(result, name, parameters, arguments)                                                   \
    result WINAPIV Qin_##name parameters                                                                         \
    {                                                                                                            \
        const host::OpenAL* al = Library();                                                                      \
        if (!al)                                                                                                 \
            return static_cast<result>(0);                                                                       \
        return al->name arguments;                                                                               \
    }
QIN_OPENAL_ENTRY_POINTS(QIN_OPENAL_FORWARD)
#undef QIN_OPENAL_FORWARD

// --- Devices and contexts: the game's handles mapped to the library's objects --------------

void* WINAPIV Qin_alcOpenDevice(const char* name)
{
    const host::OpenAL* al = Library();
    return al ? HandleFor(al->alcOpenDevice(name)) : nullptr;
}

unsigned char WINAPIV Qin_alcCloseDevice(void* device)
{
    const host::OpenAL* al = Library();
    if (!al)
        return 0;
    unsigned char closed = al->alcCloseDevice(ObjectOf(device));
    if (closed)
        ForgetDevice(device);
    return closed;
}

void* WINAPIV Qin_alcCreateContext(void* device, const int* attributes)
{
    const host::OpenAL* al = Library();
    if (!al)
        return nullptr;
    void* context = HandleFor(al->alcCreateContext(ObjectOf(device), attributes));
    NoteContextOf(context, device);
    return context;
}

void WINAPIV Qin_alcDestroyContext(void* context)
{
    const host::OpenAL* al = Library();
    if (!al)
        return;
    // A handle stands only for a live context, which the library destroys.
    al->alcDestroyContext(ObjectOf(context));
    ForgetContext(context);
}

unsigned char WINAPIV Qin_alcMakeContextCurrent(void* context)
{
    const host::OpenAL* al = Library();
    return al ? al->alcMakeContextCurrent(ObjectOf(context)) : 0;
}

void* WINAPIV Qin_alcGetCurrentContext()
{
    const host::OpenAL* al = Library();
    return al ? HandleFor(al->alcGetCurrentContext()) : nullptr;
}

void* WINAPIV Qin_alcGetContextsDevice(void* context)
{
    const host::OpenAL* al = Library();
    return al ? HandleFor(al->alcGetContextsDevice(ObjectOf(context))) : nullptr;
}

void WINAPIV Qin_alcGetIntegerv(void* device, int parameter, int size, int* values)
{
    if (const host::OpenAL* al = Library())
        al->alcGetIntegerv(ObjectOf(device), parameter, size, values);
}

int WINAPIV Qin_alcGetError(void* device)
{
    const host::OpenAL* al = Library();
    return al ? al->alcGetError(ObjectOf(device)) : 0;
}

void* WINAPIV Qin_alcCaptureOpenDevice(const char* name, unsigned frequency, int format, int samples)
{
    const host::OpenAL* al = Library();
    return al ? HandleFor(al->alcCaptureOpenDevice(name, frequency, format, samples)) : nullptr;
}

unsigned char WINAPIV Qin_alcCaptureCloseDevice(void* device)
{
    const host::OpenAL* al = Library();
    if (!al)
        return 0;
    unsigned char closed = al->alcCaptureCloseDevice(ObjectOf(device));
    if (closed)
        ForgetDevice(device);
    return closed;
}

void WINAPIV Qin_alcCaptureStart(void* device)
{
    if (const host::OpenAL* al = Library())
        al->alcCaptureStart(ObjectOf(device));
}

void WINAPIV Qin_alcCaptureStop(void* device)
{
    if (const host::OpenAL* al = Library())
        al->alcCaptureStop(ObjectOf(device));
}

void WINAPIV Qin_alcCaptureSamples(void* device, void* buffer, int samples)
{
    if (const host::OpenAL* al = Library())
        al->alcCaptureSamples(ObjectOf(device), buffer, samples);
}

// --- Strings and names ---------------------------------------------------------------------------

const char* WINAPIV Qin_alGetString(int parameter)
{
    const host::OpenAL* al = Library();
    const char* text = al ? al->alGetString(parameter) : nullptr;
    return text ? LowCopy(text, std::strlen(text)) : nullptr;
}

const char* WINAPIV Qin_alcGetString(void* device, int parameter)
{
    const host::OpenAL* al = Library();
    const char* text = al ? al->alcGetString(ObjectOf(device), parameter) : nullptr;
    if (!text)
        return nullptr;
    bool list = !device && (parameter == kDeviceSpecifier || parameter == kCaptureDeviceSpecifier ||
                            parameter == kAllDevicesSpecifier);
    return LowCopy(text, list ? ListBytes(text) : std::strlen(text));
}

unsigned char WINAPIV Qin_alIsExtensionPresent(const char* name)
{
    const host::OpenAL* al = Library();
    unsigned char present = al && name ? al->alIsExtensionPresent(name) : 0;
    Qin_Log(QIN_LOG_DEBUG, "OpenAL: Checking for extension: %s - %s", name ? name : "(null)",
            present ? "found" : "NOT FOUND");
    return present;
}

unsigned char WINAPIV Qin_alcIsExtensionPresent(void* device, const char* name)
{
    const host::OpenAL* al = Library();
    unsigned char present = al && name ? al->alcIsExtensionPresent(ObjectOf(device), name) : 0;
    Qin_Log(QIN_LOG_DEBUG, "OpenALC: Checking device %p for extension: %s - %s", device, name ? name : "(null)",
            present ? "found" : "NOT FOUND");
    return present;
}

void* WINAPIV Qin_alGetProcAddress(const char* name)
{
    // The game calls what it gets with its own conventions: only this DLL's
    // exports (which realign the stack) are handed out, never the library's.
    const Qin_ExportedSyms* found = name ? Qin_GetSymByName(openal32_syms, name) : nullptr;
    if (!found || !found->function) {
        Qin_Log(QIN_LOG_DEBUG, "OpenAL: Procedure address for '%s' NOT FOUND!", name ? name : "(null)");
        return nullptr;
    }
    return found->function;
}

// --- The effects extension: placeholders --------------------------------------------------------

void WINAPIV Qin_alGenAuxiliaryEffectSlots(int n, unsigned* slots)
{
    if (n <= 0 || !slots)
        return;
    Slots& s = EffectSlots();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.live.size() + static_cast<unsigned>(n) > kMostSlots) {
        // The game hears of it from alGetError as an invalid enum: the
        // library raises one for a listener property it does not know.
        float ignored = 0;
        if (const host::OpenAL* al = Library())
            al->alGetListenerf(kInvalidParameter, &ignored);
        return;
    }
    for (int i = 0; i < n; ++i) {
        s.live.push_back(s.next);
        slots[i] = s.next++;
    }
}

void WINAPIV Qin_alDeleteAuxiliaryEffectSlots(int n, const unsigned* slots)
{
    if (n <= 0 || !slots)
        return;
    Slots& s = EffectSlots();
    std::lock_guard<std::mutex> guard(s.lock);
    for (int i = 0; i < n; ++i)
        s.live.erase(std::remove(s.live.begin(), s.live.end(), slots[i]), s.live.end());
}

unsigned char WINAPIV Qin_alIsAuxiliaryEffectSlot(unsigned slot)
{
    Slots& s = EffectSlots();
    std::lock_guard<std::mutex> guard(s.lock);
    return slot && std::find(s.live.begin(), s.live.end(), slot) != s.live.end();
}

void WINAPIV Qin_alAuxiliaryEffectSloti(unsigned, int, int) {}
void WINAPIV Qin_alGenEffects(int, unsigned*) {}
void WINAPIV Qin_alDeleteEffects(int, const unsigned*) {}
void WINAPIV Qin_alEffecti(unsigned, int, int) {}
void WINAPIV Qin_alEffectf(unsigned, int, float) {}
unsigned char WINAPIV Qin_alIsEffect(unsigned)
{
    return 0;
}
void WINAPIV Qin_alGenFilters(int, unsigned*) {}
void WINAPIV Qin_alDeleteFilters(int, const unsigned*) {}
void WINAPIV Qin_alFilteri(unsigned, int, int) {}
void WINAPIV Qin_alFilterf(unsigned, int, float) {}
unsigned char WINAPIV Qin_alIsFilter(unsigned)
{
    return 0;
}
