#include "host/random.h"

#include <cerrno>
#include <sys/random.h>

namespace host {

bool Random::Fill(void* out, size_t size)
{
    auto* bytes = static_cast<unsigned char*>(out);
    size_t done = 0;
    while (done < size) {
        // The kernel hands out at most 32 MiB per call; a signal may cut a
        // call short.
        ssize_t got = getrandom(bytes + done, size - done, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

} // namespace host
