#include "kernel32/loader/dll.h"
#include "kernel32/loader/peformat.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/process/process.h"
#include "loader_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <strings.h>

namespace {

constexpr DWORD kDllPreferredBase = 0x10000000;

template <typename T>
T* Export(HMODULE module, const char* name)
{
    return reinterpret_cast<T*>(Qin_GetProcAddress(module, name));
}

LPCSTR Ordinal(WORD ordinal)
{
    return reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(ordinal));
}

class PeLoader : public ::testing::Test {
protected:
    void SetUp() override { ResetLoaderState(); }
    ScopedDataFolder mData;
};

TEST_F(PeLoader, DllAwayFromItsBaseIsRelocatedAndRuns)
{
    HMODULE dll = LoadFixtureDll();
    ASSERT_NE(dll, nullptr);
    EXPECT_NE(reinterpret_cast<std::uintptr_t>(dll), kDllPreferredBase);
    int* value = Export<int>(dll, "gValue");
    int** pointer = Export<int*>(dll, "gPointerToValue");
    ASSERT_NE(value, nullptr);
    ASSERT_NE(pointer, nullptr);
    EXPECT_EQ(*pointer, value);
    EXPECT_EQ(*value, 42);
    auto add = Export<int(int, int)>(dll, "AddNumbers");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(2, 3), 5);
}

TEST_F(PeLoader, ExportsByNameOrdinalAndForwarder)
{
    HMODULE dll = LoadFixtureDll();
    ASSERT_NE(dll, nullptr);
    void* add = Qin_GetProcAddress(dll, "AddNumbers");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(Qin_GetProcAddress(dll, Ordinal(5)), add);
    // Exported by ordinal only.
    auto secret = reinterpret_cast<int (*)()>(Qin_GetProcAddress(dll, Ordinal(8)));
    ASSERT_NE(secret, nullptr);
    EXPECT_EQ(secret(), 1234);
    // Ordinals below the base (5) and past the last export find nothing.
    EXPECT_EQ(Qin_GetProcAddress(dll, Ordinal(4)), nullptr);
    EXPECT_EQ(Qin_GetProcAddress(dll, Ordinal(14)), nullptr);
    EXPECT_EQ(Qin_GetProcAddress(dll, "NoSuchExport"), nullptr);
    // A forwarder is followed to the named DLL's function, not handed out
    // as the address of its text.
    EXPECT_EQ(Qin_GetProcAddress(dll, "ForwardedProcessId"), reinterpret_cast<void*>(&Qin_GetCurrentProcessId));
    EXPECT_EQ(Qin_GetProcAddress(dll, Ordinal(9)), reinterpret_cast<void*>(&Qin_GetCurrentProcessId));
}

TEST_F(PeLoader, LoadedDllIsFoundByNameAndNamedWithItsFolder)
{
    HMODULE dll = LoadFixtureDll();
    ASSERT_NE(dll, nullptr);
    EXPECT_EQ(Qin_GetModuleHandleA("LoaderDll"), dll);
    EXPECT_EQ(Qin_LoadLibraryA("loaderdll.dll"), dll);
    char name[260];
    ASSERT_GT(Qin_GetModuleFileNameA(dll, name, sizeof name), 0u);
    EXPECT_STREQ(name, "c:\\game\\loaderdll.dll");
    HMODULE fromAddress = nullptr;
    EXPECT_TRUE(Qin_GetModuleHandleExA(0x6, Export<char>(dll, "AddNumbers"), &fromAddress));
    EXPECT_EQ(fromAddress, dll);
    char inside[260];
    EXPECT_EQ(AddressIsInsideModule(reinterpret_cast<std::uintptr_t>(dll) + 0x10, inside), 0x10u);
    EXPECT_STREQ(inside, "loaderdll.dll");
}

TEST_F(PeLoader, StartUpRunsTlsCallbacksThenDllMainWithTlsIndices)
{
    HMODULE dll = LoadFixtureDll();
    ASSERT_NE(dll, nullptr);
    int* attaches = Export<int>(dll, "gAttachCount");
    int* callbacks = Export<int>(dll, "gTlsCallbackCount");
    DWORD* index = Export<DWORD>(dll, "gTlsIndex");
    EXPECT_EQ(*attaches, 0) << "entry points wait for the end of start-up";
    ASSERT_TRUE(FinishExecutableInitialization());
    EXPECT_EQ(*callbacks, 1);
    EXPECT_EQ(*attaches, 1);
    EXPECT_EQ(*Export<void*>(dll, "gAttachReserved"), reinterpret_cast<void*>(1)) << "static load";
    EXPECT_EQ(*index, 0u);
    EXPECT_EQ(gTlsModuleCount, 1u);
    EXPECT_EQ(gTlsTotalSize, 16u);
}

TEST_F(PeLoader, DllLoadedAfterStartUpRunsItsEntryPointAtOnce)
{
    gStaticModulesLoadedAndInitialized = true;
    HMODULE dll = LoadFixtureDll();
    ASSERT_NE(dll, nullptr);
    EXPECT_EQ(*Export<int>(dll, "gAttachCount"), 1);
    EXPECT_EQ(*Export<void*>(dll, "gAttachReserved"), nullptr) << "dynamic load";
    EXPECT_TRUE(gStaticModulesInitializationOrder.empty());
}

// The executable runs on the calling thread and ends the process itself, so
// it runs in a child process.
void RunExecutable()
{
    if (!LoadFixtureDll())
        _exit(2);
    std::vector<BYTE> bytes = ReadFixture("loaderexe.exe");
    HMODULE exe = LoadWindowsPEFileFromMemory(kGameFolder, "loaderexe.exe", bytes.data(), bytes.size(), true);
    if (!exe || exe != gMainExecutableHandle || !FinishExecutableInitialization())
        _exit(3);
    PE_EnterExecutable(PE_EntryPoint(exe));
}

TEST_F(PeLoader, ExecutableRunsWithItsImportsBoundAndEndsThroughExitProcess)
{
    EXPECT_EXIT(RunExecutable(), ::testing::ExitedWithCode(77), "");
}

TEST_F(PeLoader, EntryPointThatReturnsEndsTheProcessWithItsResult)
{
    auto run = [] {
        HMODULE dll = LoadFixtureDll();
        PE_EnterExecutable(Qin_GetProcAddress(dll, Ordinal(8)));
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1234 & 0xFF), "");
}

TEST_F(PeLoader, UnresolvedImportsEndTheProcessWithTheirNames)
{
    auto run = [] {
        LoadFixtureDll();
        std::vector<BYTE> bytes = ReadFixture("missingimport.exe");
        LoadWindowsPEFileFromMemory(kGameFolder, "missingimport.exe", bytes.data(), bytes.size(), true);
        _exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "");
    std::string log = ReadFile(mData.LogPath());
    EXPECT_NE(log.find("Unsupported functions:"), std::string::npos) << log;
    EXPECT_NE(log.find("loaderdll.dll.NotThere"), std::string::npos) << log;
    EXPECT_EQ(log.find("AddNumbers"), std::string::npos) << "only what is missing is listed";
}

// Import binding against a table of the test's own, on an image mapped by
// hand.
class TableResolver : public PEImportResolver {
public:
    std::map<std::string, std::map<std::string, void*>> dlls;
    std::vector<std::string> asked;
    char unresolved = 0;

    HMODULE LoadModule(const char* name) override
    {
        for (auto& [dll, functions] : dlls) {
            if (strcasecmp(dll.c_str(), name) == 0)
                return &functions;
        }
        return nullptr;
    }
    void* Resolve(HMODULE module, const char* name, WORD) override
    {
        auto& functions = *static_cast<std::map<std::string, void*>*>(module);
        asked.push_back(name ? name : "");
        auto found = functions.find(name ? name : "");
        return found == functions.end() ? nullptr : found->second;
    }
    void* Unresolved() override { return &unresolved; }
};

std::vector<BYTE> MapByHand(const std::vector<BYTE>& file, PEHeaders* headers)
{
    EXPECT_EQ(PE_ParseHeaders(file.data(), file.size(), headers), nullptr);
    std::vector<BYTE> image(std::max(headers->imageSize, kPEHeaderCopySize));
    std::copy_n(file.begin(), std::min<size_t>(file.size(), kPEHeaderCopySize), image.begin());
    for (const PESection& section : headers->sections) {
        if (section.rawOffset)
            std::copy_n(file.begin() + section.rawOffset, section.CopySize(), image.begin() + section.virtualAddress);
    }
    return image;
}

size_t CountDwords(const std::vector<BYTE>& image, const void* value)
{
    DWORD wanted = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(value));
    size_t count = 0;
    for (size_t at = 0; at + 4 <= image.size(); at += 4)
        count += std::memcmp(image.data() + at, &wanted, 4) == 0;
    return count;
}

TEST(PeImports, BindToTheTableAndReportWhatIsMissing)
{
    PEHeaders headers;
    std::vector<BYTE> image = MapByHand(ReadFixture("loaderexe.exe"), &headers);
    char getVersion = 0, loadString = 0;
    TableResolver resolver;
    resolver.dlls["kernel32.dll"] = {{"GetVersion", &getVersion}};
    resolver.dlls["user32.dll"] = {{"LoadStringA", &loadString}};
    std::string report;
    ASSERT_EQ(PE_BindImports(PEImage{image.data(), static_cast<DWORD>(image.size())}, headers.imports, &resolver, &report),
              nullptr);
    EXPECT_EQ(CountDwords(image, &getVersion), 1u);
    EXPECT_EQ(CountDwords(image, &loadString), 1u);
    EXPECT_EQ(report.rfind("Unsupported functions:\n", 0), 0u) << report;
    EXPECT_NE(report.find("KERNEL32.dll.ExitProcess ("), std::string::npos) << report;
    // A DLL that does not load is left unbound and out of the report.
    EXPECT_EQ(report.find("loaderdll"), std::string::npos) << report;
    EXPECT_EQ(std::count(resolver.asked.begin(), resolver.asked.end(), "AddNumbers"), 0);
    EXPECT_EQ(CountDwords(image, reinterpret_cast<void*>(kPEBoundTimeStamp)), 2u) << "the two bound descriptors are stamped";
}

// A damaged image is refused with a log line and never followed out of
// its bytes.
struct Damage {
    const char* name;
    const char* logged;
    void (*apply)(std::vector<BYTE>& file, const PEHeaders& headers);
};

void PrintTo(const Damage& damage, std::ostream* out)
{
    *out << damage.name;
}

DWORD FileOffsetOf(const PEHeaders& headers, DWORD rva)
{
    for (const PESection& section : headers.sections) {
        if (rva >= section.virtualAddress && rva < section.virtualAddress + section.rawSize)
            return section.rawOffset + rva - section.virtualAddress;
    }
    ADD_FAILURE() << "rva " << rva << " has no file bytes";
    return 0;
}

template <typename T>
void Put(std::vector<BYTE>& file, size_t at, T value)
{
    std::memcpy(file.data() + at, &value, sizeof value);
}

const Damage kDamages[] = {
    {"not an image", "Not PE file", [](std::vector<BYTE>& f, const PEHeaders&) { f[0] = 'X'; }},
    {"file cut inside its headers", "outside the file's headers",
     [](std::vector<BYTE>& f, const PEHeaders& h) { f.resize(h.ntOffset + 0x40); }},
    {"NT headers past the end", "outside the file's headers",
     [](std::vector<BYTE>& f, const PEHeaders&) { Put<DWORD>(f, 0x3C, 0x7FFFFFF0); }},
    {"section table past the headers", "section table",
     [](std::vector<BYTE>& f, const PEHeaders& h) { Put<WORD>(f, h.ntOffset + 6, 0xFFFF); }},
    {"file cut inside a section", "past the end of the file",
     [](std::vector<BYTE>& f, const PEHeaders& h) { f.resize(h.sections.back().rawOffset + 16); }},
    {"section at the top of the address space", "no usable size",
     [](std::vector<BYTE>& f, const PEHeaders& h) {
         Put<DWORD>(f, h.ntOffset + 0xF8 + 40 * (h.sections.size() - 1) + 12, 0xFFFFF000);
     }},
    {"relocation block smaller than its header", "relocation block",
     [](std::vector<BYTE>& f, const PEHeaders& h) { Put<DWORD>(f, FileOffsetOf(h, h.relocations.rva) + 4, 4); }},
    {"relocation outside the image", "relocation lies outside",
     [](std::vector<BYTE>& f, const PEHeaders& h) { Put<DWORD>(f, FileOffsetOf(h, h.relocations.rva), 0x7FFF0000); }},
    {"export directory outside the image", "export directory",
     [](std::vector<BYTE>& f, const PEHeaders& h) { Put<DWORD>(f, h.ntOffset + 0x78, 0x7FFFFFF0); }},
    {"export names outside the image", "export table",
     [](std::vector<BYTE>& f, const PEHeaders& h) {
         Put<DWORD>(f, FileOffsetOf(h, h.exports.rva) + 0x20, 0x7FFFFFF0);
     }},
    {"import directory outside the image", "import directory",
     [](std::vector<BYTE>& f, const PEHeaders& h) { Put<DWORD>(f, h.ntOffset + 0x80, h.imageSize - 4); }},
};

class DamagedImage : public ::testing::TestWithParam<Damage> {
protected:
    void SetUp() override { ResetLoaderState(); }
    ScopedDataFolder mData;
};

TEST_P(DamagedImage, IsRefusedWithALogLine)
{
    std::vector<BYTE> file = ReadFixture("loaderdll.dll");
    PEHeaders headers;
    ASSERT_EQ(PE_ParseHeaders(file.data(), file.size(), &headers), nullptr);
    GetParam().apply(file, headers);
    EXPECT_EQ(LoadFixtureDll(file), nullptr);
    EXPECT_EQ(Qin_GetModuleHandleA("loaderdll.dll"), nullptr);
    std::string log = ReadFile(mData.LogPath());
    EXPECT_NE(log.find(GetParam().logged), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedImage, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             std::string name = info.param.name;
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

TEST(PeSections, ProtectionFollowsTheAccessBits)
{
    const std::pair<DWORD, DWORD> cases[] = {
        {0x00000020, PAGE_NOACCESS},       {0x20000020, PAGE_EXECUTE},
        {0x40000040, PAGE_READONLY},       {0x60000020, PAGE_EXECUTE_READ},
        {0x80000000, PAGE_WRITECOPY},      {0xA0000000, PAGE_EXECUTE_WRITECOPY},
        {0xC0000040, PAGE_READWRITE},      {0xE0000020, PAGE_EXECUTE_READWRITE},
    };
    for (auto [characteristics, protection] : cases)
        EXPECT_EQ(PE_SectionProtection(characteristics), protection) << std::hex << characteristics;
}

} // namespace
