// The host's cryptographic random source.
#pragma once

#include <cstddef>

namespace host {

class Random {
public:
    // Fills all `size` bytes from the kernel's random source (getrandom),
    // waiting for it to be seeded. False when any byte could not be had;
    // the buffer's contents are then not to be used. There is no weaker
    // fallback.
    static bool Fill(void* out, size_t size);
};

} // namespace host
