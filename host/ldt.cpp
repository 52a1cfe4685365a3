/*
 * Hands out local descriptor table data segments from a process-wide bitmap guarded by one mutex.
 * Allocate takes the lowest clear bit, writes the descriptor through modify_ldt and only then
 * marks the slot. Free blanks the descriptor and clears the bit. LoadFs and CurrentFs act on the
 * calling thread's FS register only and touch no shared state.
 */
#include "host/ldt.h"

#include <asm/ldt.h>
#include <bitset>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace host {
namespace {

// modify_ldt's write that honours the "useable" bit and clears empty entries.
constexpr int kWriteLdt = 0x11;

std::mutex gSlotsGuard;
std::bitset<LDT_ENTRIES> gSlotsUsed;

bool WriteEntry(const user_desc& entry)
{
    // The syscall reports success as 0; any other result counts as a refusal.
    return syscall(SYS_modify_ldt, kWriteLdt, &entry, sizeof entry) == 0;
}

} // namespace

int Ldt::Allocate(std::uint32_t base, std::uint32_t size)
{
    if (size == 0)
        return -1;
    std::lock_guard<std::mutex> guard(gSlotsGuard);
    for (int slot = 0; slot < LDT_ENTRIES; ++slot) {
        if (gSlotsUsed.test(slot))
            continue;
        user_desc entry{};
        entry.entry_number = static_cast<unsigned>(slot);
        entry.base_addr = base;
        // The limit is the offset of the segment's last byte, so size 4096 gives limit 4095; a
        // size of 0 was turned away above.
        entry.limit = size - 1;
        entry.seg_32bit = 1;
        entry.contents = MODIFY_LDT_CONTENTS_DATA;
        entry.useable = 1;
        if (!WriteEntry(entry))
            return -1;
        // The slot is marked only after the kernel accepted the entry, so a refused write leaves
        // it free. Allocate then returns -1 without trying higher slots.
        gSlotsUsed.set(slot);
        return slot;
    }
    return -1;
}

void Ldt::Free(int slot)
{
    if (slot < 0 || slot >= LDT_ENTRIES)
        return;
    std::lock_guard<std::mutex> guard(gSlotsGuard);
    if (!gSlotsUsed.test(slot))
        return;
    user_desc empty{};
    empty.entry_number = static_cast<unsigned>(slot);
    // An entry with read_exec_only and seg_not_present set and every other field zero is the empty
    // pattern, which write mode 0x11 clears from the table.
    empty.read_exec_only = 1;
    empty.seg_not_present = 1;
    WriteEntry(empty);
    gSlotsUsed.reset(slot);
}

void Ldt::LoadFs(std::uint16_t selector)
{
    asm volatile("movw %0, %%fs" : : "r"(selector));
}

std::uint16_t Ldt::CurrentFs()
{
    std::uint16_t selector;
    asm volatile("movw %%fs, %0" : "=r"(selector));
    return selector;
}

int Ldt::SlotsInUse()
{
    std::lock_guard<std::mutex> guard(gSlotsGuard);
    return static_cast<int>(gSlotsUsed.count());
}

} // namespace host
