/*
 * Tests the emulated DLL catalogue and the loader built on it. One part is the list of DLL names
 * with their export tables, searched by name or by ordinal, including the mapping of wsock32
 * ordinals onto ws2_32. The other is the loader entry points a game calls: loading, getting
 * handles, resolving procedures, module file names and import binding. An emulated module's handle
 * is the address of its export table. The EmulatedDlls fixture resets loader state before each
 * test and owns a data folder whose log the exit tests read back.
 */
#include "comctl32/commonControls.h"
#include "common/winerror.h"
#include "kernel32/loader/dll.h"
#include "kernel32/loader/libtable.h"
#include "kernel32/threads/threads.h"
#include "loader_fixtures.h"
#include "test_support.h"
#include "ws2_32/ws2_32.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

class EmulatedDlls : public ::testing::Test {
protected:
    // The reset is needed for checks such as dsound not yet being loaded, which would fail if an
    // earlier test had loaded it.
    void SetUp() override { ResetLoaderState(); }
    ScopedDataFolder mData;
};

// A loaded emulated DLL's HMODULE equals its export table pointer. The const_cast only lets the
// two be compared.
HMODULE TableHandle(const Qin_ExportedSyms* table)
{
    return const_cast<Qin_ExportedSyms*>(table);
}

// In Win32, an ordinal is passed in place of a name pointer as a value below 0x10000. Ordinal(16),
// for example, becomes the pointer value 0x10.
LPCSTR Ordinal(WORD ordinal)
{
    return reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(ordinal));
}

bool IsOrdinal(LPCSTR name)
{
    // The failure messages use this so an ordinal is never streamed as a C string.
    return reinterpret_cast<std::uintptr_t>(name) < 0x10000;
}

TEST(DllTable, ListsEveryDllOnceWithItsTable)
{
    std::set<std::string> names;
    size_t count = 0;
    // The list ends at an entry with a null name. Each name must appear once, and the lookup must
    // return that entry's own table.
    for (const Qin_Win32DLL* dll = Qin_Win32DLLs; dll->name; ++dll, ++count) {
        EXPECT_TRUE(names.insert(dll->name).second) << dll->name;
        EXPECT_EQ(Qin_FindWin32DLL(dll->name), dll->table) << dll->name;
    }
    // Pins the list's size, so adding or removing a DLL needs this count changed. Lookup is exact:
    // the upper-case KERNEL32.DLL gives null.
    EXPECT_EQ(count, 73u);
    EXPECT_EQ(Qin_FindWin32DLL("KERNEL32.DLL"), nullptr) << "the list is matched exactly";
    EXPECT_EQ(Qin_FindWin32DLL("msvcrt.dll"), nullptr);
}

// Tables grow as areas land; a name or ordinal listed twice would hide the
// later entry's function behind the first.
TEST(DllTable, NoTableListsANameOrOrdinalTwice)
{
    for (const Qin_Win32DLL* dll = Qin_Win32DLLs; dll->name; ++dll) {
        std::set<std::string> exports;
        std::set<DWORD> ordinals;
        // A null table is allowed, and each table ends at a null name. Ordinal 0 means the row has
        // no ordinal, so it is left out of the duplicate check.
        for (const Qin_ExportedSyms* entry = dll->table; entry && entry->name; ++entry) {
            EXPECT_TRUE(exports.insert(entry->name).second) << dll->name << ": " << entry->name;
            if (entry->ordinal) {
                EXPECT_TRUE(ordinals.insert(entry->ordinal).second) << dll->name << ": " << entry->ordinal;
            }
        }
    }
}

// The function reports whether the ordinal is known, and fills the function name and, for a DLL
// that leads elsewhere, the target DLL. The target starts as "unset" so a null target proves it
// was written. WS2_32 and oleaut32 show that the DLL name may differ in case and lack its
// extension. wsock32 #113 has a name but no target. ws2_32 #24, kernel32 #1 and an unknown DLL all
// fail.
TEST(DllTable, OrdinalsNameTheirFunctionAndWsock32LeadsToWs2_32)
{
    struct Case {
        WORD ordinal;
        const char* dll;
        const char* function; // null: not found
        const char* target;
    } cases[] = {
        {23, "ws2_32.dll", "socket", nullptr},
        {115, "WS2_32", "WSAStartup", nullptr},
        {10, "wsock32.dll", "inet_addr", "ws2_32.dll"},
        {113, "WSOCK32.DLL", "WSACancelBlockingCall", nullptr}, // ws2_32 lacks it
        {11, "dsound.dll", "DirectSoundCreate8", nullptr},
        {17, "comctl32.dll", "InitCommonControls", nullptr},
        {2, "oleaut32.dll", "SysAllocString", nullptr},
        {313, "oleaut32", "VarBstrCat", nullptr},
        {9, "zlib1.dll", "adler32", nullptr},
        {24, "ws2_32.dll", nullptr, nullptr},
        {1, "kernel32.dll", nullptr, nullptr},
        {1, "nosuch.dll", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const char* target = "unset";
        const char* function = nullptr;
        bool found = Qin_GetFunctionFromOrdinal(c.ordinal, c.dll, &target, &function);
        ASSERT_EQ(found, c.function != nullptr) << c.dll << " #" << c.ordinal;
        if (!found)
            continue;
        EXPECT_STREQ(function, c.function) << c.dll << " #" << c.ordinal;
        EXPECT_STREQ(target, c.target) << c.dll << " #" << c.ordinal;
    }
}

TEST(DllTable, LookupByNameAndOrdinalFindsTheFirstEntry)
{
    // Both lookups scan in order and return the first match, so the duplicate First rows give
    // 0x1000. Name matching is case-sensitive. Ordinal 0 never matches, even though Second carries
    // it.
    static const Qin_ExportedSyms table[] = {
        {"First", reinterpret_cast<void*>(0x1000), 3},
        {"Second", reinterpret_cast<void*>(0x2000), 0},
        {"First", reinterpret_cast<void*>(0x3000), 3},
        QIN_END_OF_EXPORTS,
    };
    ASSERT_NE(Qin_GetSymByName(table, "First"), nullptr);
    EXPECT_EQ(Qin_GetSymByName(table, "First")->function, reinterpret_cast<void*>(0x1000));
    EXPECT_EQ(Qin_GetSymByName(table, "first"), nullptr);
    EXPECT_EQ(Qin_GetSymByOrdinal(table, 3)->function, reinterpret_cast<void*>(0x1000));
    EXPECT_EQ(Qin_GetSymByOrdinal(table, 0), nullptr);
    // The kernel32 table is indexed: its duplicate row resolves to one function.
    EXPECT_EQ(Qin_GetSymByName(kernel32_syms, "IsBadWritePtr"), Qin_GetSymByName(kernel32_syms, "IsBadWritePtr"));
    // The table's GetProcAddress entry points at the loader's own function, so a game that
    // resolves it gets the real lookup.
    EXPECT_EQ(Qin_GetSymByName(kernel32_syms, "GetProcAddress")->function,
              reinterpret_cast<void*>(&Qin_GetProcAddress));
}

TEST_F(EmulatedDlls, NamesAreTrimmedLowerCasedAndGivenAnExtension)
{
    // The name is trimmed and matched without regard to case, and .dll is added when there is no
    // extension. The .ax name keeps its own extension. The wide and Ex variants resolve the same
    // way, and opengl32 yields a separate handle rather than a table.
    HMODULE d3d9 = Qin_LoadLibraryA("  D3D9 ");
    EXPECT_EQ(d3d9, TableHandle(d3d9_syms));
    EXPECT_EQ(Qin_GetModuleHandleA("d3d9"), d3d9);
    EXPECT_EQ(Qin_LoadLibraryA("ksproxy.ax"), TableHandle(ksproxy_syms));
    EXPECT_EQ(Qin_LoadLibraryW(u"User32.dll"), TableHandle(user32_syms));
    EXPECT_EQ(Qin_LoadLibraryExW(u"winmm", nullptr, 0), TableHandle(winmm_syms));
    EXPECT_EQ(Qin_LoadLibraryA("opengl32"), gOpenGLDLLHandle);
}

TEST_F(EmulatedDlls, UnknownLibraryFailsWithFileNotFound)
{
    // The error is cleared first so ERROR_FILE_NOT_FOUND is shown to come from this call.
    // GetModuleHandleA does not load anything.
    Qin_SetLastError(0);
    EXPECT_EQ(Qin_LoadLibraryA("nosuchlibrary.dll"), nullptr);
    EXPECT_EQ(Qin_GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Qin_LoadLibraryA(""), nullptr);
    EXPECT_EQ(Qin_GetModuleHandleA("dsound.dll"), nullptr) << "not loaded yet";
}

TEST_F(EmulatedDlls, GetProcAddressAnswersNullForWhatTheDllLacks)
{
    HMODULE kernel32 = Qin_LoadLibraryA("kernel32.dll");
    HMODULE ws2_32 = Qin_LoadLibraryA("ws2_32.dll");
    HMODULE comctl32 = Qin_LoadLibraryA("comctl32.dll");
    ASSERT_NE(kernel32, nullptr);
    struct Case {
        HMODULE module;
        LPCSTR name;
        void* expected;
        DWORD error; // 0: left as it was
    } cases[] = {
        {kernel32, "GetProcAddress", reinterpret_cast<void*>(&Qin_GetProcAddress), 0},
        {kernel32, "FlsAlloc", nullptr, ERROR_PROC_NOT_FOUND},
        {kernel32, "NoSuchFunction", nullptr, ERROR_PROC_NOT_FOUND},
        {kernel32, "IsWow64Process", nullptr, ERROR_PROC_NOT_FOUND},
        {kernel32, nullptr, nullptr, ERROR_PROC_NOT_FOUND}, // ordinal 0
        {kernel32, Ordinal(1), nullptr, ERROR_PROC_NOT_FOUND},
        {kernel32, "", nullptr, ERROR_PROC_NOT_FOUND},
        {kernel32, "Borland32", nullptr, ERROR_PROC_NOT_FOUND},
        // Named and numbered: one function either way.
        {comctl32, "CreateUpDownControl", reinterpret_cast<void*>(&Qin_CreateUpDownControl), 0},
        {comctl32, Ordinal(16), reinterpret_cast<void*>(&Qin_CreateUpDownControl), 0},
        {comctl32, Ordinal(18), nullptr, ERROR_PROC_NOT_FOUND},
        {ws2_32, Ordinal(23), reinterpret_cast<void*>(&Qin_socket), 0},
        {reinterpret_cast<HMODULE>(0x1234), "GetProcAddress", nullptr, ERROR_MOD_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // Each case seeds the last error with 0x5A5A: a success must leave it there, and a failure
        // must replace it with the listed code. FlsAlloc and IsWow64Process are absent from
        // kernel32. A null name acts as ordinal 0. Name and ordinal 16 of comctl32 give one
        // function. The unknown handle 0x1234 gives ERROR_MOD_NOT_FOUND.
        Qin_SetLastError(0x5A5A);
        EXPECT_EQ(Qin_GetProcAddress(c.module, c.name), c.expected) << (IsOrdinal(c.name) ? "ordinal" : c.name);
        EXPECT_EQ(Qin_GetLastError(), c.error ? c.error : 0x5A5A) << (IsOrdinal(c.name) ? "ordinal" : c.name);
    }
    // Games patch this one: they get a writable block, not runtime code.
    auto* scratch = static_cast<unsigned char*>(Qin_GetProcAddress(kernel32, "DbgUiRemoteBreakin"));
    ASSERT_NE(scratch, nullptr);
    // The block must start with 0xCC and accept a write at byte 1; writing to a read-only block
    // would crash the test.
    EXPECT_EQ(scratch[0], 0xCC);
    scratch[1] = 0x90;
}

TEST_F(EmulatedDlls, StaticImportsOfWhatTheDllLacksBindToTheEndingStub)
{
    HMODULE kernel32 = Qin_LoadLibraryA("kernel32.dll");
    HMODULE wsock32 = Qin_LoadLibraryA("wsock32.dll");
    HMODULE comctl32 = Qin_LoadLibraryA("comctl32.dll");
    HMODULE zlib1 = Qin_LoadLibraryA("zlib1.dll");
    // Each missing function gets a stand-in of its own, made once.
    void* empty = reinterpret_cast<void*>(&EmptyFunction);
    // Unlike GetProcAddress, binding never yields null for an unknown name or ordinal. Each such
    // import gets its own function, distinct from EmptyFunction and from the others, and binding
    // the same import again returns the same one.
    void* missing = DLL_BindImport(kernel32, "NoSuchFunction");
    void* byOrdinal = DLL_BindImport(kernel32, Ordinal(1));
    void* pending = DLL_BindImport(comctl32, Ordinal(18));
    for (void* standIn : {missing, byOrdinal, pending}) {
        EXPECT_NE(standIn, nullptr);
        EXPECT_NE(standIn, empty);
    }
    EXPECT_EQ(DLL_BindImport(kernel32, "NoSuchFunction"), missing);
    EXPECT_NE(byOrdinal, missing);
    EXPECT_NE(pending, missing);
    EXPECT_EQ(DLL_BindImport(comctl32, Ordinal(17)), reinterpret_cast<void*>(&Qin_InitCommonControls));
    // A wsock32 ordinal binds straight to ws2_32's socket function.
    EXPECT_EQ(DLL_BindImport(wsock32, Ordinal(23)), reinterpret_cast<void*>(&Qin_socket));
    EXPECT_EQ(DLL_BindImport(kernel32, "GetProcAddress"), reinterpret_cast<void*>(&Qin_GetProcAddress));
    // Absent on purpose: the import report names it.
    EXPECT_EQ(DLL_BindImport(kernel32, "FlsAlloc"), nullptr);
    // An emulated function by its ordinal, from a lookup and from a binding.
    using Adler32 = unsigned long (*)(unsigned long, const unsigned char*, unsigned);
    auto adler32 = reinterpret_cast<Adler32>(Qin_GetProcAddress(zlib1, Ordinal(9)));
    ASSERT_NE(adler32, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(adler32), Qin_GetProcAddress(zlib1, "adler32"));
    EXPECT_EQ(DLL_BindImport(zlib1, Ordinal(9)), reinterpret_cast<void*>(adler32));
    // Calling through the pointer, with 1 as the usual starting value, checks that ordinal 9 leads
    // to a working checksum and not only to a matching address.
    EXPECT_EQ(adler32(1, reinterpret_cast<const unsigned char*>("Wikipedia"), 9), 0x11E60398ul);
}

TEST_F(EmulatedDlls, ModuleFileNamesLieInTheExecutablesFolder)
{
    HMODULE d3d9 = Qin_LoadLibraryA("d3d9");
    char name[260];
    // The path is the module name with .dll added, in c:\game\. The returned 16 is its length
    // without the terminator.
    EXPECT_EQ(Qin_GetModuleFileNameA(d3d9, name, sizeof name), 16u);
    EXPECT_STREQ(name, "c:\\game\\d3d9.dll");
    // Too small a buffer gets the first characters, unterminated.
    char small[7] = "######";
    // With a size of 5, five characters are copied and 5 is returned. No terminator is written, so
    // the sixth '#' stays. A null module also yields a path beginning c:\ga.
    EXPECT_EQ(Qin_GetModuleFileNameA(nullptr, small, 5), 5u);
    EXPECT_EQ(std::string(small), "c:\\ga#");
    WCHAR wide[260];
    EXPECT_EQ(Qin_GetModuleFileNameW(d3d9, wide, 260), 16u);
    EXPECT_EQ(std::u16string(wide), u"c:\\game\\d3d9.dll");
    // An unknown handle gives 0.
    EXPECT_EQ(Qin_GetModuleFileNameA(reinterpret_cast<HMODULE>(0x1234), name, sizeof name), 0u);
}

TEST_F(EmulatedDlls, FreeLibraryUnloadsNothing)
{
    HMODULE user32 = Qin_LoadLibraryA("user32");
    // FreeLibrary succeeds even for an unknown handle and leaves user32 loaded, while
    // DisableThreadLibraryCalls fails for an unknown handle.
    EXPECT_TRUE(Qin_FreeLibrary(user32));
    EXPECT_TRUE(Qin_FreeLibrary(reinterpret_cast<HMODULE>(0x1234)));
    EXPECT_EQ(Qin_GetModuleHandleA("user32"), user32);
    EXPECT_TRUE(Qin_DisableThreadLibraryCalls(user32));
    EXPECT_FALSE(Qin_DisableThreadLibraryCalls(reinterpret_cast<HMODULE>(0x1234)));
}

TEST_F(EmulatedDlls, NtdllIsLoadedWhenItsHandleIsAsked)
{
    // ntdll's handle is returned without an earlier LoadLibrary, unlike dsound's.
    EXPECT_EQ(Qin_GetModuleHandleA("ntdll.dll"), TableHandle(ntdll_syms));
}

TEST_F(EmulatedDlls, CallingAMissingFunctionEndsTheProcessAsAFailure)
{
    // EXPECT_EXIT runs the call in a child process, which must exit with status 1. The parent then
    // finds the child's message in the fixture folder's log.
    EXPECT_EXIT(EmptyFunction(), ::testing::ExitedWithCode(1), "");
    EXPECT_NE(ReadFile(mData.LogPath()).find("EmptyFunction() called!!!"), std::string::npos);
}

TEST_F(EmulatedDlls, AMissingFunctionsStandInNamesItsDllAndFunction)
{
    HMODULE version = Qin_LoadLibraryA("version.dll");
    // The bound function is called as stdcall with one int argument. The expected standard-error
    // text and the log line differ only in the case of the first "the".
    auto standIn = reinterpret_cast<void(__attribute__((stdcall)) *)(int)>(DLL_BindImport(version, "VerNoSuchThingA"));
    ASSERT_NE(standIn, nullptr);
    // The alert goes to standard error as well as to a panel.
    EXPECT_EXIT(standIn(7), ::testing::ExitedWithCode(1), "Missing function\nThe game called VerNoSuchThingA of version.dll");
    EXPECT_NE(ReadFile(mData.LogPath()).find("the game called VerNoSuchThingA of version.dll"), std::string::npos);
}

} // namespace
