// Where the application and the user's data live on the host.
#pragma once

#include <string>

namespace host {

class Paths {
public:
    // Records argv[0] and the working folder at launch. The executable's
    // folder is taken as invoked, without resolving links, so a game folder
    // can hold a link to an installed runtime and keep its own Resources.
    static void SetInvocation(const char* argv0);

    static const std::string& ExecutableFolder();
    // "Resources" beside the executable: the archive, the manual, movies.
    static std::string ResourcesFolder();
    // $XDG_DATA_HOME, or ~/.local/share when it is unset or not absolute.
    static std::string UserDataFolder();
    // The application's version ("1.0.0"), fixed at build time.
    static const char* BundleVersion();
};

} // namespace host
