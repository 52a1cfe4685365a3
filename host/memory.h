// Host virtual memory for the low 2 GB the runtime manages for Windows code.
#pragma once

#include <cstdint>

namespace host {

class Memory {
public:
    enum Access { None = 0, Read = 1, Write = 2, Execute = 4 };

    // Maps fresh zeroed pages at exactly [address, address + size), replacing
    // whatever the range held. No-access pages reserve no backing store.
    static bool MapFixed(std::uint32_t address, std::uint32_t size, int access);
    static bool Protect(std::uint32_t address, std::uint32_t size, int access);
    static std::uint32_t PageSize() { return 4096; }
};

} // namespace host
