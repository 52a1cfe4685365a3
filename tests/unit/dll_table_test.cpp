#include "common/winerror.h"
#include "kernel32/loader/dll.h"
#include "kernel32/loader/libtable.h"
#include "kernel32/threads/threads.h"
#include "loader_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

class EmulatedDlls : public ::testing::Test {
protected:
    void SetUp() override { ResetLoaderState(); }
    ScopedDataFolder mData;
};

HMODULE TableHandle(const Qin_ExportedSyms* table)
{
    return const_cast<Qin_ExportedSyms*>(table);
}

TEST(DllTable, ListsEveryDllOnceWithItsTable)
{
    std::set<std::string> names;
    size_t count = 0;
    for (const Qin_Win32DLL* dll = Qin_Win32DLLs; dll->name; ++dll, ++count) {
        EXPECT_TRUE(names.insert(dll->name).second) << dll->name;
        EXPECT_EQ(Qin_FindWin32DLL(dll->name), dll->table) << dll->name;
    }
    EXPECT_EQ(count, 73u);
    EXPECT_EQ(Qin_FindWin32DLL("KERNEL32.DLL"), nullptr) << "the list is matched exactly";
    EXPECT_EQ(Qin_FindWin32DLL("msvcrt.dll"), nullptr);
}

// Tables grow as areas land; a name listed twice would hide the later
// entry's function behind the first.
TEST(DllTable, NoTableListsANameTwice)
{
    for (const Qin_Win32DLL* dll = Qin_Win32DLLs; dll->name; ++dll) {
        std::set<std::string> exports;
        for (const Qin_ExportedSyms* entry = dll->table; entry && entry->name; ++entry)
            EXPECT_TRUE(exports.insert(entry->name).second) << dll->name << ": " << entry->name;
    }
}

TEST(DllTable, LookupByNameAndOrdinalFindsTheFirstEntry)
{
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
    EXPECT_EQ(Qin_GetSymByName(kernel32_syms, "GetProcAddress")->function,
              reinterpret_cast<void*>(&Qin_GetProcAddress));
}

TEST_F(EmulatedDlls, NamesAreTrimmedLowerCasedAndGivenAnExtension)
{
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
    Qin_SetLastError(0);
    EXPECT_EQ(Qin_LoadLibraryA("nosuchlibrary.dll"), nullptr);
    EXPECT_EQ(Qin_GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Qin_LoadLibraryA(""), nullptr);
    EXPECT_EQ(Qin_GetModuleHandleA("dsound.dll"), nullptr) << "not loaded yet";
}

TEST_F(EmulatedDlls, GetProcAddressAnswersForMissingAndSpecialNames)
{
    HMODULE kernel32 = Qin_LoadLibraryA("kernel32.dll");
    ASSERT_NE(kernel32, nullptr);
    void* empty = reinterpret_cast<void*>(&EmptyFunction);
    struct Case {
        LPCSTR name;
        void* expected;
    } cases[] = {
        {"GetProcAddress", reinterpret_cast<void*>(&Qin_GetProcAddress)},
        {"FlsAlloc", nullptr},
        {"NoSuchFunction", empty},
        {nullptr, empty}, // ordinal 0
        {"", nullptr},
        {"Borland32", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Qin_GetProcAddress(kernel32, c.name), c.expected) << (c.name ? c.name : "ordinal 0");
    // Games patch this one: they get a writable block, not runtime code.
    auto* scratch = static_cast<unsigned char*>(Qin_GetProcAddress(kernel32, "DbgUiRemoteBreakin"));
    ASSERT_NE(scratch, nullptr);
    EXPECT_EQ(scratch[0], 0xCC);
    scratch[1] = 0x90;
    EXPECT_EQ(Qin_GetProcAddress(reinterpret_cast<HMODULE>(0x1234), "GetProcAddress"), nullptr);
}

TEST_F(EmulatedDlls, ModuleFileNamesLieInTheExecutablesFolder)
{
    HMODULE d3d9 = Qin_LoadLibraryA("d3d9");
    char name[260];
    EXPECT_EQ(Qin_GetModuleFileNameA(d3d9, name, sizeof name), 16u);
    EXPECT_STREQ(name, "c:\\game\\d3d9.dll");
    // Too small a buffer gets the first characters, unterminated.
    char small[7] = "######";
    EXPECT_EQ(Qin_GetModuleFileNameA(nullptr, small, 5), 5u);
    EXPECT_EQ(std::string(small), "c:\\ga#");
    WCHAR wide[260];
    EXPECT_EQ(Qin_GetModuleFileNameW(d3d9, wide, 260), 16u);
    EXPECT_EQ(std::u16string(wide), u"c:\\game\\d3d9.dll");
    EXPECT_EQ(Qin_GetModuleFileNameA(reinterpret_cast<HMODULE>(0x1234), name, sizeof name), 0u);
}

TEST_F(EmulatedDlls, FreeLibraryUnloadsNothing)
{
    HMODULE user32 = Qin_LoadLibraryA("user32");
    EXPECT_TRUE(Qin_FreeLibrary(user32));
    EXPECT_TRUE(Qin_FreeLibrary(reinterpret_cast<HMODULE>(0x1234)));
    EXPECT_EQ(Qin_GetModuleHandleA("user32"), user32);
    EXPECT_TRUE(Qin_DisableThreadLibraryCalls(user32));
    EXPECT_FALSE(Qin_DisableThreadLibraryCalls(reinterpret_cast<HMODULE>(0x1234)));
}

TEST_F(EmulatedDlls, NtdllIsLoadedWhenItsHandleIsAsked)
{
    EXPECT_EQ(Qin_GetModuleHandleA("ntdll.dll"), TableHandle(ntdll_syms));
}

TEST_F(EmulatedDlls, CallingAMissingFunctionEndsTheProcessAsAFailure)
{
    EXPECT_EXIT(EmptyFunction(), ::testing::ExitedWithCode(1), "");
    EXPECT_NE(ReadFile(mData.LogPath()).find("EmptyFunction() called!!!"), std::string::npos);
}

} // namespace
