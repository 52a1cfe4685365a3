/*
 * Gives each unit test its own data folder: the constructor points XDG_DATA_HOME at a new
 * temporary directory, then resets the host folders and logging so they follow it. The destructor
 * resets them again before deleting the tree. The other functions read, write and probe whole
 * files, and load Liberation Sans into the font cache.
 */
#include "test_support.h"

#include "common/commonWindowsFunctions.h"
#include "common/logging.h"
#include "gdi32/text/fontCache.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

ScopedDataFolder::ScopedDataFolder()
{
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern has to be a writable array,
    // not a string literal.
    char pattern[] = "/tmp/qin-test-XXXXXX";
    mRoot = mkdtemp(pattern);
    setenv("XDG_DATA_HOME", mRoot.c_str(), 1);
    HostFolders_Reset();
    Logging_Reset();
}

ScopedDataFolder::~ScopedDataFolder()
{
    Logging_Reset();
    HostFolders_Reset();
    std::error_code ignored;
    std::filesystem::remove_all(mRoot, ignored);
}

bool FileExists(const std::string& path)
{
    std::error_code ignored;
    // symlink_status with an error code gives false for a missing path instead of throwing, and
    // counts a dangling link as present.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

bool AddLiberationSansToFontCache()
{
    std::string bytes = ReadFile("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf");
    return !bytes.empty() && FontCache_AddFontResource(bytes.data(), bytes.size()) != 0;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}
