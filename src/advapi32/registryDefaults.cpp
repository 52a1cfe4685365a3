// The keys and values a Windows XP machine with DirectX 9 offers games,
// written at every load over whatever the game stored under their names.
#include "advapi32/registry.h"
#include "advapi32/registryInternal.h"
#include "common/commonWindowsFunctions.h"
#include "host/machine.h"
#include "host/memory.h"
#include "kernel32/strings/strings.h"

#include <string>

namespace {

// When the host tells no clock rate.
constexpr DWORD kFallbackMegahertz = 2160;

// These keys are created empty before any value is written. Each path starts with a predefined
// key's name, which is how the tree's top level is named.
const char* const kDefaultKeys[] = {
    "HKEY_CLASSES_ROOT",
    "HKEY_CURRENT_USER",
    "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA",
    "HKEY_DYN_DATA",
    "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Hardware Profiles\\Current",
    "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\TcpIp\\Parameters",
    "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\Winsock2\\Parameters",
    "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\Winsock\\Parameters",
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
    "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion",
    "HKEY_CURRENT_USER\\Software\\GameSpy\\GameSpy 3D\\Registration",
};

// Each pair becomes a REG_DWORD value under PhysX_A32_Engines, named by the version string and
// holding the number beside it.
const struct {
    const char* version;
    DWORD value;
} kPhysXEngines[] = {
    {"2.3.1", 2}, {"2.3.2", 5}, {"2.3.3", 4},  {"2.4.0", 3},  {"2.4.1", 4},  {"2.4.4", 4},  {"2.5.0", 16},
    {"2.5.1", 5}, {"2.5.2", 0}, {"2.5.3", 2},  {"2.5.4", 2},  {"2.6.0", 5},  {"2.6.1", 6},  {"2.6.2", 6},
    {"2.6.3", 6}, {"2.6.4", 5}, {"2.7.0", 9},  {"2.7.1", 25}, {"2.7.2", 9},  {"2.7.3", 35}, {"2.7.4", 15},
    {"2.7.5", 22}, {"2.7.6", 15}, {"2.8.0", 24}, {"2.8.1", 31},
};

// Writes into the tree at one root. It takes ANSI paths, turns them into UTF-16, and walks each
// one from that root with Qin_MakeRegistryPath_.
class Defaults {
public:
    explicit Defaults(std::shared_ptr<RegistryNode> root) : mRoot(std::move(root)) {}

    void Key(const std::string& path) { Qin_MakeRegistryPath_(mRoot, CodePage_AnsiToWide(path.c_str())); }

    // The path's last component names the value; an empty one is the
    // key's default value.
    void Value(const std::string& path, DWORD type, const void* data, DWORD size)
    {
        std::u16string wide = CodePage_AnsiToWide(path.c_str());
        // Everything before the last backslash names the key and everything after it names the
        // value. For "...\\AGEIA Technologies\\" the key is "...\\AGEIA Technologies" and the name
        // is empty. Every path passed here holds a backslash.
        size_t separator = wide.rfind(u'\\');
        std::shared_ptr<RegistryNode> key = Qin_MakeRegistryPath_(mRoot, std::u16string_view(wide).substr(0, separator));
        // `narrow` is false because the data here is either already UTF-16 or not text at all.
        Qin_SetRegistryValue_(key.get(), std::u16string_view(wide).substr(separator + 1), type,
                              static_cast<const BYTE*>(data), size, false);
    }

    // Stored with its terminator counted.
    void String(const std::string& path, const std::u16string& text)
    {
        // For "5.1" that is three units plus the terminator: four UTF-16 units, or eight bytes.
        Value(path, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
    }
    void String(const std::string& path, const char* text) { String(path, CodePage_AnsiToWide(text)); }

    // The DWORD goes in as its own four bytes in memory.
    void Dword(const std::string& path, DWORD value) { Value(path, REG_DWORD, &value, sizeof value); }

private:
    std::shared_ptr<RegistryNode> mRoot;
};

} // namespace

// Keys come first, then values. Each value call replaces a value of the same name, so whatever the
// game stored under these names is overwritten while its other values stay.
void Qin_SetDefaultRegistryKeys(const std::shared_ptr<RegistryNode>& root)
{
    Defaults defaults(root);
    for (const char* key : kDefaultKeys)
        defaults.Key(key);

    // There is one CentralProcessor subkey per processor the host reports, numbered from 0: four
    // processors give subkeys 0 to 3, each with the same name string and clock rate. Zero
    // processors give none.
    unsigned processors = host::Machine::ProcessorCount();
    DWORD megahertz = host::ProcessorClockMegahertz();
    // Zero is taken to mean the host does not know the rate.
    if (!megahertz)
        megahertz = kFallbackMegahertz;
    for (unsigned i = 0; i < processors; ++i) {
        std::string processor =
            "HKEY_LOCAL_MACHINE\\Hardware\\Description\\System\\CentralProcessor\\" + std::to_string(i);
        defaults.String(processor + "\\ProcessorNameString", "Some Intel CPU");
        defaults.Dword(processor + "\\~MHz", megahertz);
    }

    // The trailing backslash makes each word appended to this path a value name in this key.
    const std::string currentVersion = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\";
    defaults.String(currentVersion + "CurrentVersion", "5.1");
    defaults.String(currentVersion + "CurrentBuildNumber", "2600");
    defaults.Key("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Direct3D");

    // The folder's path is UTF-8: read as such, a home folder with letters
    // beyond ASCII still names a folder the game can open.
    defaults.String("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\Personal",
                    CodePage_ToWide(CP_UTF8, GetSystemFolderForGameDocuments()));

    defaults.String("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\DirectX\\Version", "4.09.00.0904");
    const BYTE installedVersion[8] = {0, 0, 0, 9, 0, 0, 0, 0};
    // Stored as REG_BINARY, byte for byte as the array above, eight bytes long.
    defaults.Value("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\DirectX\\InstalledVersion", REG_BINARY, installedVersion,
                   sizeof installedVersion);

    const std::string physX = "HKEY_LOCAL_MACHINE\\SOFTWARE\\AGEIA Technologies\\";
    defaults.Key("HKEY_LOCAL_MACHINE\\SOFTWARE\\AGEIA Technologies");
    defaults.String(physX + "CPanelDoc", "NVIDIA_PhysX_Help.mht");
    defaults.String(physX + "HwSelection", "GPU");
    defaults.Dword(physX + "PhysX BuildCL", 0);
    defaults.Dword(physX + "PhysX Version", 9090720);
    defaults.String(physX + "PhysXCore Path", "PhysXCore");
    // EnableQuietMode is made a subkey, not a value.
    defaults.Key(physX + "EnableQuietMode");
    // The bare path with its trailing backslash sets the key's default value, the one with the
    // empty name, to an empty string: two bytes, the terminator alone.
    defaults.String(physX, "");
    for (const auto& engine : kPhysXEngines)
        defaults.Dword(physX + "PhysX_A32_Engines\\" + engine.version, engine.value);

    // Only this one layout's subkey is seeded, with its layout file and its display text.
    const std::string layout = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Keyboard Layouts\\00000809\\";
    defaults.String(layout + "Layout File", "KBDUK.DLL");
    defaults.String(layout + "Layout Text", "United Kingdom");
}
