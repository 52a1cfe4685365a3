/*
 * Works out the executable's folder from argv[0] and derives the resources and user data folders
 * from it and the environment. SetInvocation stores the result in gExecutableFolder.
 * ExecutableFolder falls back to the working folder whenever that is empty, and SetInvocation
 * relies on the working folder too, so it has to run before the process changes folder.
 */
#include "host/paths.h"

#include <cstdlib>
#include <cstring>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef QIN_BUNDLE_VERSION
// Used when the build does not define a version.
#define QIN_BUNDLE_VERSION "0"
#endif

namespace host {
namespace {

std::string gExecutableFolder;

std::string CurrentFolder()
{
    char buffer[PATH_MAX];
    // If getcwd fails, for instance on a path longer than PATH_MAX, the root stands in.
    return getcwd(buffer, sizeof buffer) ? buffer : "/";
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    // "/usr/bin/game" gives "/usr/bin", "/game" gives "/" and "game" gives ".".
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Finds a bare program name the way the shell did: along PATH.
std::string SearchPath(const char* name)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return std::string();
    std::string list(path);
    size_t start = 0;
    // The <= lets the entry after the last colon be tried, and an empty entry means the current
    // folder: "/bin::" tries /bin, then "." twice.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        std::string folder = list.substr(start, end - start);
        if (folder.empty())
            folder = ".";
        std::string candidate = folder + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::string();
}

std::string MakeAbsolute(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    return CurrentFolder() + "/" + path;
}

} // namespace

void Paths::SetInvocation(const char* argv0)
{
    std::string invoked = argv0 ? argv0 : "";
    // Without a slash the shell found the program along PATH; if the search fails, the working
    // folder is assumed.
    if (invoked.find('/') == std::string::npos) {
        std::string found = SearchPath(invoked.c_str());
        invoked = found.empty() ? CurrentFolder() + "/" + invoked : found;
    }
    gExecutableFolder = FolderOf(MakeAbsolute(invoked));
}

const std::string& Paths::ExecutableFolder()
{
    if (gExecutableFolder.empty())
        gExecutableFolder = CurrentFolder();
    return gExecutableFolder;
}

std::string Paths::ResourcesFolder()
{
    return ExecutableFolder() + "/Resources";
}

std::string Paths::UserDataFolder()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        // With HOME unset or relative, the password database gives the home folder, and /tmp is
        // used when it has none either.
        const passwd* user = getpwuid(getuid());
        home = user && user->pw_dir ? user->pw_dir : "/tmp";
    }
    return std::string(home) + "/.local/share";
}

const char* Paths::BundleVersion()
{
    return QIN_BUNDLE_VERSION;
}

} // namespace host
