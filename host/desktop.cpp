/*
 * Starts an opener on a target: the test override from the environment, else xdg-open when an X or
 * Wayland display is named, looked up through PATH with the target as its one argument.
 */
#include "host/desktop.h"

#include <cerrno>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace host {

OpenResult OpenWithDesktop(const char* target)
{
    const char* opener = std::getenv("QIN_TEST_OPENER");
    if (!opener || !*opener) {
        const char* x11 = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if ((!x11 || !*x11) && (!wayland || !*wayland))
            return OpenResult::NoDisplay;
        opener = "xdg-open";
    }
    char* argv[] = {const_cast<char*>(opener), const_cast<char*>(target), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, opener, nullptr, nullptr, argv, environ) != 0)
        return OpenResult::Failed;
    std::thread([child] {
        int status = 0;
        // Retries only a wait a signal interrupted, so the child gets reaped.
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return OpenResult::Opened;
}

} // namespace host
