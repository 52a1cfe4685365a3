/*
 * Fills a buffer with bytes from the kernel generator through getrandom, falling back to
 * /dev/urandom only when the call itself is missing (ENOSYS). Both loops accept partial reads and
 * retry on EINTR.
 */
#include "host/random.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace host {

namespace {

// Kernels without getrandom (or emulators that refuse it) still have the
// device; it reads the same pool.
bool ReadUrandom(unsigned char* bytes, size_t size)
{
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < size) {
        ssize_t got = read(fd, bytes + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        // End of file or an error other than EINTR stops the loop, and the short count makes the
        // result false.
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    close(fd);
    return done == size;
}

} // namespace

bool RandomBytes(void* buffer, size_t size)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < size) {
        ssize_t got = getrandom(bytes + done, size - done, 0);
        if (got < 0 && errno == EINTR)
            continue;
        // Only ENOSYS falls back, and then just for the bytes not yet filled; any other error
        // fails.
        if (got < 0)
            return errno == ENOSYS && ReadUrandom(bytes + done, size - done);
        done += static_cast<size_t>(got);
    }
    return true;
}

} // namespace host
