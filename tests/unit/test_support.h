// Shared fixtures of the unit tests.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

// A fresh game data folder for one test: XDG_DATA_HOME points at a new
// temporary folder, and the cached folders and the log start over.
class ScopedDataFolder {
public:
    ScopedDataFolder();
    ~ScopedDataFolder();

    const std::string& Root() const { return mRoot; }
    std::string GameFolder() const { return mRoot + "/Grylhold"; }
    std::string LogPath() const { return GameFolder() + "/Logs/qin.txt"; }

private:
    std::string mRoot;
};

// Whether the test runs under qemu-i386, as the build's test environment
// says: a few tests cannot do there what they do natively (the address space
// of a process, the time a fuzz run takes). The build itself is the same on
// both paths.
inline bool UnderEmulator()
{
    const char* value = std::getenv("QIN_TESTS_UNDER_EMULATOR");
    return value && *value && std::string(value) != "0";
}

// Adds Liberation Sans, which tools/setup.sh installs, to the font cache;
// false when it is missing.
bool AddLiberationSansToFontCache();

bool FileExists(const std::string& path);
std::string ReadFile(const std::string& path);
std::vector<std::string> ReadLines(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
