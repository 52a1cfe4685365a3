// The process's local descriptor table: data segments that threads load into
// FS, so Windows code finds its thread environment block at fs:[0].
#pragma once

#include <cstdint>

namespace host {

class Ldt {
public:
    // A 32-bit read-write data segment over [base, base + size) in the
    // lowest free slot; -1 when the table is full or the host refuses.
    static int Allocate(std::uint32_t base, std::uint32_t size);
    // Clears the slot and makes it available again.
    static void Free(int slot);
    // Selector of a slot: table indicator LDT, requested privilege 3.
    static std::uint16_t Selector(int slot) { return static_cast<std::uint16_t>(slot * 8 + 7); }
    static void LoadFs(std::uint16_t selector);
    static std::uint16_t CurrentFs();
    // Slots in use, for tests and diagnostics.
    static int SlotsInUse();
};

} // namespace host
