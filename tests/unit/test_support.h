// Shared fixtures of the unit tests.
#pragma once

#include <chrono>
#include <string>
#include <system_error>
#include <thread>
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

// A host thread running `body`, started again while the system answers
// that it has no room for one for the moment: under qemu-i386 on a loaded
// machine the threads of the test before may still hold their stacks in
// the guest's address space. Throws as std::thread does once a minute has
// passed (a hang guard only).
template <class Body>
std::thread StartTestThread(const Body& body)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        try {
            return std::thread(body);
        } catch (const std::system_error& error) {
            if (error.code() != std::errc::resource_unavailable_try_again ||
                std::chrono::steady_clock::now() - start > std::chrono::minutes(1))
                throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}
