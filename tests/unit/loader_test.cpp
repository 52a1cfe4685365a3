/*
 * Tests of the PE loader on fixture DLL and executable images: relocation, exports by name,
 * ordinal and forwarder, module lookup, TLS and entry-point order at start-up, import binding
 * against a resolver of the test's own, refusal of damaged images, section protection, data-file
 * mappings and GetModuleHandleEx flags. Each fixture test resets loader state first. Where the
 * executable runs or the loader ends the process, the test runs in a death-test child and checks
 * its exit code and the log in the scoped data folder.
 */
#include "common/logging.h"
#include "common/winerror.h"
#include "kernel32/loader/dll.h"
#include "kernel32/loader/peformat.h"
#include "kernel32/loader/resources.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/process/process.h"
#include "kernel32/threads/threads.h"
#include "loader_fixtures.h"
#include "test_support.h"
#include "user32/resources.h"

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
    // The void* from Qin_GetProcAddress becomes a typed pointer to data or to a function type,
    // e.g. Export<int(int, int)> yields a callable.
    return reinterpret_cast<T*>(Qin_GetProcAddress(module, name));
}

LPCSTR Ordinal(WORD ordinal)
{
    // A small integer passed where a name is expected is read as an ordinal, the usual Windows
    // convention.
    return reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(ordinal));
}

class PeLoader : public ::testing::Test {
protected:
    // Every test starts from an empty module map, so no load finds an earlier test's module.
    void SetUp() override { ResetLoaderState(); }
    ScopedDataFolder mData;
};

TEST_F(PeLoader, DllAwayFromItsBaseIsRelocatedAndRuns)
{
    HMODULE dll = LoadFixtureDll();
    ASSERT_NE(dll, nullptr);
    // Placed away from its preferred base, so correct values below prove relocation.
    EXPECT_NE(reinterpret_cast<std::uintptr_t>(dll), kDllPreferredBase);
    int* value = Export<int>(dll, "gValue");
    int** pointer = Export<int*>(dll, "gPointerToValue");
    ASSERT_NE(value, nullptr);
    ASSERT_NE(pointer, nullptr);
    // gPointerToValue holds an absolute address that relocation must have moved to where gValue
    // now lives.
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
    // Ordinal 5, the table's base, is AddNumbers.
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
    // Lookup ignores case and a missing .dll extension.
    EXPECT_EQ(Qin_GetModuleHandleA("LoaderDll"), dll);
    EXPECT_EQ(Qin_LoadLibraryA("loaderdll.dll"), dll);
    char name[260];
    ASSERT_GT(Qin_GetModuleFileNameA(dll, name, sizeof name), 0u);
    EXPECT_STREQ(name, "c:\\game\\loaderdll.dll");
    HMODULE fromAddress = nullptr;
    // 0x6 is FROM_ADDRESS | UNCHANGED_REFCOUNT; the name argument is an address inside the DLL.
    EXPECT_TRUE(Qin_GetModuleHandleExA(0x6, Export<char>(dll, "AddNumbers"), &fromAddress));
    EXPECT_EQ(fromAddress, dll);
    char inside[260];
    // Gives the offset of the address within its module, 0x10 here, and writes the module's name.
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
    // Thread storage comes from the process heap, so it must exist before start-up finishes.
    MakeProcessHeap();
    ASSERT_TRUE(FinishExecutableInitialization());
    EXPECT_EQ(*callbacks, 1);
    EXPECT_EQ(*attaches, 1);
    EXPECT_EQ(*Export<void*>(dll, "gAttachReserved"), reinterpret_cast<void*>(1)) << "static load";
    EXPECT_EQ(*index, 0u);
    EXPECT_EQ(gTlsModuleCount, 1u);
    // The TLS totals and index are those of the single fixture DLL.
    EXPECT_EQ(gTlsTotalSize, 16u);
}

TEST_F(PeLoader, DllLoadedAfterStartUpRunsItsEntryPointAtOnce)
{
    // Marks start-up as done, so the entry point runs during the load.
    gStaticModulesLoadedAndInitialized = true;
    HMODULE dll = LoadFixtureDll();
    ASSERT_NE(dll, nullptr);
    EXPECT_EQ(*Export<int>(dll, "gAttachCount"), 1);
    // The reserved argument is null for a dynamic load, 1 for a static one.
    EXPECT_EQ(*Export<void*>(dll, "gAttachReserved"), nullptr) << "dynamic load";
    EXPECT_TRUE(gStaticModulesInitializationOrder.empty());
}

// The executable runs on the calling thread and ends the process itself, so
// it runs in a child process.
void RunExecutable()
{
    // Exit codes 2 and 3 mark setup failures, kept apart from the 77 the executable gives through
    // ExitProcess.
    if (!LoadFixtureDll())
        _exit(2);
    std::vector<BYTE> bytes = ReadFixture("loaderexe.exe");
    HMODULE exe = LoadWindowsPEFileFromMemory(kGameFolder, "loaderexe.exe", bytes.data(), bytes.size(), true);
    if (!exe || exe != gMainExecutableHandle || !FinishExecutableInitialization())
        _exit(3);
    // Runs the executable on this thread; on success it never returns.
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
        // The ordinal-8 function returns 1234 and serves as the entry point, so its return becomes
        // the exit status.
        PE_EnterExecutable(Qin_GetProcAddress(dll, Ordinal(8)));
    };
    // Only the low 8 bits survive: 1234 = 4*256 + 210, so 210.
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1234 & 0xFF), "");
}

TEST_F(PeLoader, UnresolvedImportsEndTheProcessWithTheirNames)
{
    auto run = [] {
        LoadFixtureDll();
        std::vector<BYTE> bytes = ReadFixture("missingimport.exe");
        LoadWindowsPEFileFromMemory(kGameFolder, "missingimport.exe", bytes.data(), bytes.size(), true);
        // Reached only if the load returns; the loader is expected to end the process with 1
        // first.
        _exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "");
    // The child writes the log; the parent reads it from the shared data folder.
    std::string log = ReadFile(mData.LogPath());
    EXPECT_NE(log.find("Unsupported functions:"), std::string::npos) << log;
    EXPECT_NE(log.find("loaderdll.dll.NotThere"), std::string::npos) << log;
    EXPECT_EQ(log.find("AddNumbers"), std::string::npos) << "only what is missing is listed";
}

// Import binding against a table of the test's own, on an image mapped by
// hand.
class TableResolver : public PEImportResolver {
public:
    // DLL name to export table; a module handle is the address of an inner map.
    std::map<std::string, std::map<std::string, void*>> dlls;
    // Every name Resolve was asked for, "" when the import has none.
    std::vector<std::string> asked;
    char unresolved = 0;

    // Case-insensitive, since the image names e.g. KERNEL32.dll while the table uses lower case.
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
        // Handles only ever come from LoadModule, so the cast back is to what it returned.
        auto& functions = *static_cast<std::map<std::string, void*>*>(module);
        asked.push_back(name ? name : "");
        auto found = functions.find(name ? name : "");
        return found == functions.end() ? nullptr : found->second;
    }
    // Given to the binder for any import the table cannot supply.
    void* Unresolved() override { return &unresolved; }
};

std::vector<BYTE> MapByHand(const std::vector<BYTE>& file, PEHeaders* headers)
{
    // PE_ParseHeaders returns null on success; EXPECT lets the mapping go on even if it fails.
    EXPECT_EQ(PE_ParseHeaders(file.data(), file.size(), headers), nullptr);
    // At least kPEHeaderCopySize, so the headers fit even when the image size is smaller.
    std::vector<BYTE> image(std::max(headers->imageSize, kPEHeaderCopySize));
    std::copy_n(file.begin(), std::min<size_t>(file.size(), kPEHeaderCopySize), image.begin());
    for (const PESection& section : headers->sections) {
        // Sections without file data stay zero-filled.
        if (section.rawOffset)
            std::copy_n(file.begin() + section.rawOffset, section.CopySize(), image.begin() + section.virtualAddress);
    }
    return image;
}

size_t CountDwords(const std::vector<BYTE>& image, const void* value)
{
    // Import slots are 32-bit, so only the low 32 bits of the address are matched, at each
    // 4-byte-aligned position.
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
    char getVersion = 0, loadString = 0, addNumbers = 0;
    TableResolver resolver;
    resolver.dlls["kernel32.dll"] = {{"GetVersion", &getVersion}};
    resolver.dlls["user32.dll"] = {{"LoadStringA", &loadString}};
    resolver.dlls["loaderdll.dll"] = {{"AddNumbers", &addNumbers}};
    std::string report;
    ASSERT_EQ(PE_BindImports(PEImage{image.data(), static_cast<DWORD>(image.size())}, headers.imports, &resolver, &report),
              nullptr);
    // Each function supplied lands in exactly one slot.
    EXPECT_EQ(CountDwords(image, &getVersion), 1u);
    EXPECT_EQ(CountDwords(image, &loadString), 1u);
    EXPECT_EQ(CountDwords(image, &addNumbers), 1u);
    // rfind at position 0 checks that the report starts with the header.
    EXPECT_EQ(report.rfind("Unsupported functions:\n", 0), 0u) << report;
    EXPECT_NE(report.find("KERNEL32.dll.ExitProcess ("), std::string::npos) << report;
    EXPECT_NE(report.find("loaderdll.dll.gTlsCallbackCount ("), std::string::npos) << report;
    EXPECT_EQ(report.find("AddNumbers"), std::string::npos) << "only what is missing is listed";
    // One stamp for each of the three imported DLLs' descriptors.
    EXPECT_EQ(CountDwords(image, reinterpret_cast<void*>(kPEBoundTimeStamp)), 3u) << "the bound descriptors are stamped";
}

// The first import entry of the named DLL's lookup table, in a hand-mapped
// image.
DWORD* FirstImportOf(std::vector<BYTE>& image, const PEHeaders& headers, const char* dll)
{
    // Import descriptors are 20 bytes: lookup table RVA at 0, name RVA at 12; a zero name ends the
    // table. RVAs index the image directly because MapByHand lays sections out by virtual address.
    for (DWORD at = headers.imports.rva; at + 20 <= image.size(); at += 20) {
        DWORD lookup, name;
        std::memcpy(&lookup, image.data() + at, 4);
        std::memcpy(&name, image.data() + at + 12, 4);
        if (name == 0)
            break;
        if (strcasecmp(reinterpret_cast<const char*>(image.data() + name), dll) == 0)
            return reinterpret_cast<DWORD*>(image.data() + lookup);
    }
    ADD_FAILURE() << dll << " is not imported";
    return nullptr;
}

TEST(PeImports, OrdinalZeroIsReportedAndAMissingDllEndsTheBinding)
{
    PEHeaders headers;
    std::vector<BYTE> image = MapByHand(ReadFixture("loaderexe.exe"), &headers);
    DWORD* first = FirstImportOf(image, headers, "user32.dll");
    ASSERT_NE(first, nullptr);
    *first = 0x80000000; // by ordinal 0
    char loadString = 0;
    TableResolver resolver;
    resolver.dlls["kernel32.dll"] = {};
    resolver.dlls["user32.dll"] = {{"LoadStringA", &loadString}};
    resolver.dlls["loaderdll.dll"] = {};
    std::string report;
    PEImage mapped{image.data(), static_cast<DWORD>(image.size())};
    ASSERT_EQ(PE_BindImports(mapped, headers.imports, &resolver, &report), nullptr);
    EXPECT_NE(report.find("USER32.dll. (0)"), std::string::npos) << report;
    // Ordinal 0 is reported but never passed to Resolve.
    EXPECT_EQ(std::count(resolver.asked.begin(), resolver.asked.end(), ""), 0) << "ordinal 0 is never looked up";

    // A fresh image, because the first binding wrote into the previous one's slots.
    std::vector<BYTE> again = MapByHand(ReadFixture("loaderexe.exe"), &headers);
    // LoadModule now fails for loaderdll.dll, which must stop the binding with an error.
    resolver.dlls.erase("loaderdll.dll");
    report.clear();
    const char* refused = PE_BindImports(PEImage{again.data(), static_cast<DWORD>(again.size())}, headers.imports,
                                         &resolver, &report);
    ASSERT_NE(refused, nullptr);
    EXPECT_NE(std::string(refused).find("imported DLL"), std::string::npos) << refused;
}

// A damaged image is refused with a log line and never followed out of
// its bytes.
struct Damage {
    const char* name;
    const char* logged;
    // Changes an intact file, using the headers parsed from it before the change.
    void (*apply)(std::vector<BYTE>& file, const PEHeaders& headers);
};

// Lets gtest print the parameter by its name.
void PrintTo(const Damage& damage, std::ostream* out)
{
    *out << damage.name;
}

// Maps an RVA to a file offset through the section whose raw data covers it; reports a failure and
// gives 0 otherwise.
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
    // memcpy allows writes at any alignment.
    std::memcpy(file.data() + at, &value, sizeof value);
}

// PE32 offsets used below: 0x3C holds the NT header offset; NT+6 is the section count, NT+0x28 the
// entry point, NT+0x78, 0x80 and 0xC0 the export, import and TLS directory RVAs, NT+0xF8 the first
// 40-byte section header. In the TLS directory, +4 is the template end, +12 the callbacks and +16
// the zero-fill size; in a relocation block +4 is its size.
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
         // Byte 12 of the last section header, its virtual address, set near the top of the 32-bit
         // space.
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
         // Export directory +0x20 is the RVA of the names table.
         Put<DWORD>(f, FileOffsetOf(h, h.exports.rva) + 0x20, 0x7FFFFFF0);
     }},
    {"import directory outside the image", "import directory",
     [](std::vector<BYTE>& f, const PEHeaders& h) { Put<DWORD>(f, h.ntOffset + 0x80, h.imageSize - 4); }},
    {"entry point outside the image", "entry point lies outside",
     [](std::vector<BYTE>& f, const PEHeaders& h) { Put<DWORD>(f, h.ntOffset + 0x28, h.imageSize); }},
    // Every thread would get a copy of the template and its zero fill.
    {"TLS zero fill of 4 GB", "larger than the image",
     [](std::vector<BYTE>& f, const PEHeaders& h) { Put<DWORD>(f, FileOffsetOf(h, h.tls.rva) + 16, 0xFFFFFFFF); }},
    {"TLS zero fill of 1.8 GB", "larger than the image",
     [](std::vector<BYTE>& f, const PEHeaders& h) { Put<DWORD>(f, FileOffsetOf(h, h.tls.rva) + 16, 0x73000000); }},
    {"TLS template past the image", "TLS template",
     [](std::vector<BYTE>& f, const PEHeaders& h) {
         DWORD end;
         std::memcpy(&end, f.data() + FileOffsetOf(h, h.tls.rva) + 4, 4);
         // Moves the template's end 16 MB further, past the image.
         Put<DWORD>(f, FileOffsetOf(h, h.tls.rva) + 4, end + 0x01000000);
     }},
    {"TLS template ending before it starts", "TLS template",
     [](std::vector<BYTE>& f, const PEHeaders& h) { Put<DWORD>(f, FileOffsetOf(h, h.tls.rva) + 4, 0x1000); }},
    {"TLS callbacks outside the image", "TLS callbacks",
     [](std::vector<BYTE>& f, const PEHeaders& h) { Put<DWORD>(f, FileOffsetOf(h, h.tls.rva) + 12, 0x7FFF0000); }},
    {"TLS directory outside the image", "TLS directory",
     [](std::vector<BYTE>& f, const PEHeaders& h) { Put<DWORD>(f, h.ntOffset + 0xC0, h.imageSize - 8); }},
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
    // A refused load leaves no module registered under the name.
    EXPECT_EQ(Qin_GetModuleHandleA("loaderdll.dll"), nullptr);
    std::string log = ReadFile(mData.LogPath());
    EXPECT_NE(log.find(GetParam().logged), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedImage, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             std::string name = info.param.name;
                             // gtest parameter names allow only letters, digits and underscores:
                             // "TLS zero fill of 1.8 GB" becomes "TLS_zero_fill_of_1_8_GB".
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

// The executable's sections are protected by their flags; what the loader
// and the resource functions read of it afterwards must not fault in the
// runtime when a flag closes a section. Each case loads the executable in a
// child process and exits 0 when the outcome is the expected one.
struct ClosedSection {
    const char* name;
    const char* section;
    DWORD characteristics;
    // Whether the load must succeed (then resources are probed) or be refused.
    bool loads;
};

void PrintTo(const ClosedSection& closed, std::ostream* out)
{
    *out << closed.name;
}

// Characteristics 0 gives no access, 0x20000000 execute only, 0x40000000 read only.
const ClosedSection kClosedSections[] = {
    {"TLS template unreadable", ".tls", 0, false},
    {"TLS template execute only", ".tls", 0x20000000, false},
    {"TLS index read only", ".data", 0x40000000, false},
    {"resources unreadable", ".rsrc", 0, true},
};

class ClosedExecutableSection : public ::testing::TestWithParam<ClosedSection> {
protected:
    void SetUp() override { ResetLoaderState(); }
    ScopedDataFolder mData;
};

void LoadWithClosedSection(const ClosedSection& closed)
{
    if (!LoadFixtureDll())
        _exit(10);
    std::vector<BYTE> bytes = ReadFixture("loaderexe.exe");
    PEHeaders headers;
    if (PE_ParseHeaders(bytes.data(), bytes.size(), &headers))
        _exit(11);
    bool changed = false;
    for (size_t i = 0; i < headers.sections.size(); ++i) {
        if (std::strcmp(headers.sections[i].name, closed.section) == 0) {
            // Byte 36 of each 40-byte section header holds its characteristics; every section of
            // that name is changed.
            Put<DWORD>(bytes, headers.ntOffset + 0xF8 + 40 * i + 36, closed.characteristics);
            changed = true;
        }
    }
    if (!changed)
        _exit(12);
    HMODULE exe = LoadWindowsPEFileFromMemory(kGameFolder, "loaderexe.exe", bytes.data(), bytes.size(), true);
    if (!closed.loads)
        _exit(exe ? 13 : 0);
    if (!exe || !FinishExecutableInitialization())
        _exit(14);
    // The resources are out of the runtime's reach, not a fault.
    HRSRC found = Qin_FindResourceA(exe, reinterpret_cast<LPCSTR>(101), reinterpret_cast<LPCSTR>(10));
    char text[16];
    int length = Qin_LoadStringA(exe, 3, text, sizeof text);
    // Resource 101 of type 10 and string 3 must both come back empty; finding either exits 15.
    _exit(found || length ? 15 : 0);
}

TEST_P(ClosedExecutableSection, IsRefusedOrReadOnlyWhereItMayBe)
{
    EXPECT_EXIT(LoadWithClosedSection(GetParam()), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Table, ClosedExecutableSection, ::testing::ValuesIn(kClosedSections),
                         [](const ::testing::TestParamInfo<ClosedSection>& info) {
                             std::string name = info.param.name;
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

TEST_F(PeLoader, AnImportedDllThatDoesNotLoadStopsStartUpWithOneReport)
{
    auto run = [] {
        // loaderdll.dll is neither loaded nor in any archive.
        std::vector<BYTE> bytes = ReadFixture("loaderexe.exe");
        LoadWindowsPEFileFromMemory(kGameFolder, "loaderexe.exe", bytes.data(), bytes.size(), true);
        _exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "");
    std::string log = ReadFile(mData.LogPath());
    // Start-up ends the process with 1 and one message naming both the DLL and the importer.
    EXPECT_NE(log.find("The DLL 'loaderdll.dll' that 'loaderexe.exe' imports cannot be loaded."), std::string::npos)
        << log;
}

TEST_F(PeLoader, AfterStartUpAnImportedDllThatDoesNotLoadFailsTheLoadOnly)
{
    int previousLevel = Qin_SetLogLevel(QIN_LOG_WARNING);
    gStaticModulesLoadedAndInitialized = true;
    std::vector<BYTE> bytes = ReadFixture("loaderexe.exe");
    // The executable's bytes under a DLL name, loaded after start-up: the failure is returned
    // instead of ending the process.
    EXPECT_EQ(LoadWindowsPEFileFromMemory(kGameFolder, "imports-missing.dll", bytes.data(), bytes.size(), false),
              nullptr);
    // The previous log level is put back for later tests.
    Qin_SetLogLevel(previousLevel);
    EXPECT_EQ(Qin_GetModuleHandleA("imports-missing.dll"), nullptr);
    EXPECT_NE(ReadFile(mData.LogPath()).find("'loaderdll.dll' that 'imports-missing.dll' imports"), std::string::npos);
}

TEST_F(PeLoader, WithoutReferencesADllIsRelocatedButNothingOfItRuns)
{
    gStaticModulesLoadedAndInitialized = true;
    std::vector<BYTE> bytes = ReadFixture("loaderdll.dll");
    HMODULE dll = LoadWindowsPEFileFromMemory(kGameFolder, "loaderdll.dll", bytes.data(), bytes.size(), false,
                                              PELoadMode::WithoutReferences);
    ASSERT_NE(dll, nullptr);
    // Relocations are still applied.
    EXPECT_EQ(*Export<int*>(dll, "gPointerToValue"), Export<int>(dll, "gValue"));
    EXPECT_EQ(*Export<int>(dll, "gAttachCount"), 0);
    // Calling TLS callbacks explicitly still runs none of them.
    CallTLSCallbacks(dll, DLL_PROCESS_ATTACH);
    EXPECT_EQ(*Export<int>(dll, "gTlsCallbackCount"), 0);
    EXPECT_EQ(Qin_GetModuleHandleA("loaderdll.dll"), dll);
    // Not added to the modules notified of thread events.
    EXPECT_TRUE(DLL_ThreadNotificationModules().empty());
    EXPECT_TRUE(gStaticModulesInitializationOrder.empty());
}

TEST_F(PeLoader, DataFileMappingServesResourcesAndIsNoModule)
{
    gStaticModulesLoadedAndInitialized = true;
    std::vector<BYTE> bytes = ReadFixture("loaderdll.dll");
    HMODULE data = LoadWindowsPEFileAsDataFromMemory(kGameFolder, "loaderdll.dll", bytes.data(), bytes.size(), false);
    HMODULE image = LoadWindowsPEFileAsDataFromMemory(kGameFolder, "loaderdll.dll", bytes.data(), bytes.size(), true);
    ASSERT_NE(data, nullptr);
    ASSERT_NE(image, nullptr);
    // The low two bits tag a mapping: 1 for a data file, 2 for an image resource.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) & 3, 1u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image) & 3, 2u);
    for (HMODULE mapped : {data, image}) {
        HRSRC seventh = Qin_FindResourceA(mapped, reinterpret_cast<LPCSTR>(7), reinterpret_cast<LPCSTR>(10));
        ASSERT_NE(seventh, nullptr);
        EXPECT_STREQ(static_cast<const char*>(Qin_LockResource(Qin_LoadResource(mapped, seventh))), "seventh");
        EXPECT_EQ(Qin_SizeofResource(mapped, seventh), 8u);
        Qin_SetLastError(0);
        EXPECT_EQ(Qin_GetProcAddress(mapped, "AddNumbers"), nullptr);
        // A mapping has no exports; GetProcAddress fails with ERROR_MOD_NOT_FOUND.
        EXPECT_EQ(Qin_GetLastError(), ERROR_MOD_NOT_FOUND);
        char name[260];
        EXPECT_EQ(Qin_GetModuleFileNameA(mapped, name, sizeof name), 0u);
    }
    // Neither mapping is registered under the DLL's name.
    EXPECT_EQ(Qin_GetModuleHandleA("loaderdll.dll"), nullptr);
    EXPECT_TRUE(DLL_ThreadNotificationModules().empty());
    // A module loaded to run is a module of its own, found by name.
    HMODULE dll = LoadFixtureDll();
    ASSERT_NE(dll, nullptr);
    EXPECT_EQ(Qin_GetModuleHandleA("loaderdll.dll"), dll);
    // Once loaded as a module, a data-file request returns that module.
    EXPECT_EQ(Qin_LoadLibraryExA("loaderdll.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE), dll) << "already loaded";
}

TEST_F(PeLoader, LoadLibraryExRefusesAFileHandleAndMapsEmulatedDllsAsModules)
{
    Qin_SetLastError(0);
    // Any non-null file handle is refused.
    EXPECT_EQ(Qin_LoadLibraryExA("kernel32.dll", reinterpret_cast<HANDLE>(4), 0), nullptr);
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_PARAMETER);
    HMODULE kernel32 = Qin_LoadLibraryA("kernel32.dll");
    // An emulated DLL comes back as its module even when asked for as a data file.
    EXPECT_EQ(Qin_LoadLibraryExA("kernel32.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE), kernel32);
    HMODULE user32 = Qin_LoadLibraryExA("user32.dll", nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_NE(user32, nullptr);
    EXPECT_EQ(user32, Qin_GetModuleHandleA("user32.dll"));
    Qin_SetLastError(0);
    EXPECT_EQ(Qin_LoadLibraryExA("absent.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE), nullptr);
    EXPECT_EQ(Qin_GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(PeLoader, ModuleHandleExFindsByNameAndAddressAndChecksItsFlags)
{
    HMODULE dll = LoadFixtureDll();
    HMODULE kernel32 = Qin_LoadLibraryA("kernel32.dll");
    ASSERT_NE(dll, nullptr);
    auto address = [](const void* at) { return static_cast<LPCSTR>(at); };
    constexpr DWORD kPin = GET_MODULE_HANDLE_EX_FLAG_PIN;
    constexpr DWORD kSameCount = GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    constexpr DWORD kAddress = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
    struct Case {
        DWORD flags;
        LPCSTR name;
        HMODULE expected;
        DWORD error;
    } cases[] = {
        {0, "LoaderDll", dll, 0},
        {kPin, "loaderdll.dll", dll, 0},
        {kSameCount, "loaderdll", dll, 0},
        {kAddress, address(Export<char>(dll, "AddNumbers") + 3), dll, 0},
        {kAddress | kPin, address(reinterpret_cast<void*>(&Qin_GetProcAddress)), kernel32, 0},
        {kAddress, address(reinterpret_cast<void*>(0x1000)), nullptr, ERROR_MOD_NOT_FOUND},
        {0, "absent.dll", nullptr, ERROR_MOD_NOT_FOUND},
        {kPin | kSameCount, "loaderdll", nullptr, ERROR_INVALID_PARAMETER},
        {0x8, "loaderdll", nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        // 0x5A5A makes sure a failure overwrites the result with null.
        HMODULE result = reinterpret_cast<HMODULE>(0x5A5A);
        Qin_SetLastError(0);
        EXPECT_EQ(Qin_GetModuleHandleExA(c.flags, c.name, &result), c.expected != nullptr) << c.flags;
        // PIN with UNCHANGED_REFCOUNT and the undefined flag 0x8 are refused; an address in an
        // emulator function maps to kernel32's handle.
        EXPECT_EQ(result, c.expected) << c.flags;
        EXPECT_EQ(Qin_GetLastError(), c.error) << c.flags;
    }
    HMODULE wide = nullptr;
    EXPECT_TRUE(Qin_GetModuleHandleExW(kPin, u"LOADERDLL.DLL", &wide));
    EXPECT_EQ(wide, dll);
    Qin_SetLastError(0);
    // A null result pointer is an invalid parameter.
    EXPECT_FALSE(Qin_GetModuleHandleExA(0, "loaderdll", nullptr));
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_PARAMETER);
    // Pinned or not, a module stays loaded after FreeLibrary.
    EXPECT_TRUE(Qin_FreeLibrary(dll));
    EXPECT_EQ(Qin_GetModuleHandleA("loaderdll"), dll);
}

TEST(PeSections, ProtectionFollowsTheAccessBits)
{
    // Only the top three bits (execute 0x20000000, read 0x40000000, write 0x80000000) decide;
    // write gives the copy-on-write forms, and the content bits 0x20 and 0x40 change nothing.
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
