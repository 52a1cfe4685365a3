// Whether a range of the game's memory may be read or written. The parsers
// of what games hand in (DIB headers and rows, version blocks) ask this
// before every access to the game's bytes; the runtime answers from its
// page records, the build machine's tests from the blocks they allocated.
#pragma once

#include <cstdint>

class MemoryProbe {
public:
    virtual bool Readable(const void* at, std::uint64_t size) const = 0;
    virtual bool Writable(const void* at, std::uint64_t size) const = 0;

protected:
    ~MemoryProbe() = default;
};
