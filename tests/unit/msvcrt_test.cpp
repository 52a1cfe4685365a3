/*
 * Looks up C runtime exports by name in the msvcrt_syms table, casts them to cdecl function
 * pointers and calls them directly. The tests check how many entries the table holds and that the
 * loader's DLL lookup does not return msvcrt.dll. They check that the settings hooks return the
 * value set before each call, and read the file-mode and environment pointers. The math helpers
 * are called with their argument and result on the x87 stack.
 */
#include "kernel32/loader/libtable.h"
#include "msvcrt/msvcrt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Walks the table up to the entry whose name is null and returns the first exact match. With no
// match it returns nullptr.
void* Find(const char* name)
{
    for (const Qin_ExportedSyms* entry = msvcrt_syms; entry->name; ++entry)
        if (std::strcmp(entry->name, name) == 0)
            return entry->function;
    return nullptr;
}

template <typename Function>
Function As(const char* name)
{
    void* function = Find(name);
    // A missing export is a non-fatal failure that names the symbol; the cast still runs, so the
    // caller receives a null pointer.
    EXPECT_NE(function, nullptr) << name;
    return reinterpret_cast<Function>(function);
}

TEST(CRuntimeTable, HoldsTheStartUpHooksButIsNotOffered)
{
    size_t count = 0;
    for (const Qin_ExportedSyms* entry = msvcrt_syms; entry->name; ++entry)
        ++count;
    // The count covers every entry before the null-named terminator.
    EXPECT_EQ(count, 59u);
    EXPECT_EQ(Qin_FindWin32DLL("msvcrt.dll"), nullptr);
}

TEST(CRuntimeTable, SettingsKeepTheirPreviousValues)
{
    auto setNewMode = As<int(__attribute__((cdecl)) *)(int)>("__set_new_mode");
    // Each call returns the mode that was in force before it: 0 at first, then the 1 that was just
    // set.
    EXPECT_EQ(setNewMode(1), 0);
    EXPECT_EQ(setNewMode(0), 1);
    auto threadLocale = As<int(__attribute__((cdecl)) *)(int)>("_configthreadlocale");
    EXPECT_EQ(threadLocale(2), 2);
    EXPECT_EQ(threadLocale(0), 2);
    auto fileMode = As<int*(__attribute__((cdecl)) *)()>("__p__fmode");
    EXPECT_EQ(*fileMode(), 0x4000);
    auto environment = As<const char***(__attribute__((cdecl)) *)()>("__p__environ");
    const char** entries = *environment();
    EXPECT_STREQ(entries[0], "PATH");
    EXPECT_STREQ(entries[1], "/");
    EXPECT_EQ(entries[2], nullptr) << "a C environment array ends with null";
}

// The helpers take and leave their value in ST(0), as compiled C calls them.
double CallOnFpuStack(void* function, double value)
{
    double result;
    // fldl pushes the argument onto the FPU stack and the helper replaces ST(0) with its result.
    // fstpl then pops that result into memory, and the st clobber tells the compiler the x87 stack
    // was used.
    __asm__ volatile("fldl %1\n\tcall *%2\n\tfstpl %0" : "=m"(result) : "m"(value), "r"(function) : "memory", "st");
    return result;
}

TEST(CRuntimeTable, MathHelpersWorkOnTheFpuStack)
{
    EXPECT_DOUBLE_EQ(CallOnFpuStack(Find("_CIsqrt"), 2.25), 1.5);
    EXPECT_NEAR(CallOnFpuStack(Find("_CIsin"), M_PI / 2), 1.0, 1e-12);
    EXPECT_NEAR(CallOnFpuStack(Find("_CIcos"), 0.0), 1.0, 1e-12);
}

} // namespace
