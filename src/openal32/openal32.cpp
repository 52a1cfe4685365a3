#include "openal32/openal32.h"

#include "common/comobject.h"
#include "common/logging.h"
#include "kernel32/loader/libtable.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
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

const char* WINAPIV Qin_alGetString(int parameter)
{
    const host::OpenAL* al = Library();
    const char* text = al ? al->alGetString(parameter) : nullptr;
    return text ? LowCopy(text, std::strlen(text)) : nullptr;
}

const char* WINAPIV Qin_alcGetString(void* device, int parameter)
{
    const host::OpenAL* al = Library();
    const char* text = al ? al->alcGetString(device, parameter) : nullptr;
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
    unsigned char present = al && name ? al->alcIsExtensionPresent(device, name) : 0;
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
