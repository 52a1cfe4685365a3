// Shared fixtures of the unit tests.
#pragma once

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

bool FileExists(const std::string& path);
std::string ReadFile(const std::string& path);
std::vector<std::string> ReadLines(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
