// The registry when memory runs out, as it does for a game that keeps
// writing large values: the call that cannot have the memory it needs fails
// with ERROR_NOT_ENOUGH_MEMORY, whichever of its allocations it was that
// failed, and leaves the tree, the store file and the folder around it as
// they were before it; the calls after it are answered. A fault of the
// runtime's own, any other exception, is answered in the same way, with
// ERROR_INTERNAL_ERROR: nothing is thrown at the game.
#include "advapi32/registry.h"
#include "advapi32/registryStore.h"
#include "allocation_failure.h"
#include "common/commonWindowsFunctions.h"
#include "common/winerror.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Budgets tried in turn, from none at all, until the call has what it needs.
constexpr size_t kFirstBudget = 1024;
constexpr size_t kMostBudget = 256u << 20;
// Far more requests than any call makes.
constexpr size_t kMostRequests = 100000;

size_t NextBudget(size_t budget)
{
    return budget < kFirstBudget ? kFirstBudget : budget + budget / 2;
}

std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

std::string Narrow(std::u16string_view text)
{
    return std::string(text.begin(), text.end());
}

const BYTE* Bytes(const void* data)
{
    return static_cast<const BYTE*>(data);
}

// What a game can read of a key: its values with their bytes and its
// subkeys, all the way down.
std::string Describe(HKEY key)
{
    std::string text;
    for (DWORD index = 0;; ++index) {
        WCHAR name[256];
        DWORD nameLength = 256, type = 0, size = 0;
        LSTATUS status = Qin_RegEnumValueW(key, index, name, &nameLength, nullptr, &type, nullptr, &size);
        if (status != ERROR_SUCCESS) {
            EXPECT_EQ(status, ERROR_NO_MORE_ITEMS);
            break;
        }
        std::string data(size, '\0');
        nameLength = 256;
        EXPECT_EQ(Qin_RegEnumValueW(key, index, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                                    &size),
                  ERROR_SUCCESS);
        text += "value " + Narrow(name) + " type " + std::to_string(type) + ": " + data + "\n";
    }
    for (DWORD index = 0;; ++index) {
        WCHAR name[256];
        DWORD nameLength = 256;
        LSTATUS status = Qin_RegEnumKeyExW(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS) {
            EXPECT_EQ(status, ERROR_NO_MORE_ITEMS);
            break;
        }
        HKEY child = nullptr;
        EXPECT_EQ(Qin_RegOpenKeyExW(key, name, 0, 0, &child), ERROR_SUCCESS);
        text += "key " + Narrow(name) + " {\n" + (child ? Describe(child) : "") + "}\n";
        Qin_RegCloseKey(child);
    }
    return text;
}

class RegistryOutOfMemory : public ::testing::Test {
protected:
    // A registry call on the key Furnish fills; `changes` when what it
    // does shows in the key or the store, `check` for what it answers.
    struct Call {
        const char* call;
        bool changes;
        std::function<LSTATUS()> run;
        std::function<void()> check;
    };

    // How a call ran under one way of running out of memory: `refusals`
    // counts the allocations refused, `how` names the way.
    struct Attempt {
        LSTATUS status = ERROR_NOT_ENOUGH_MEMORY;
        size_t refusals = 0;
        std::string how;
    };

    void TearDown() override { Stop(); }

    // A new data folder and registry, with the key the tests fill.
    void Start()
    {
        Stop();
        mData = std::make_unique<ScopedDataFolder>();
        Registry_ResetForTest();
        mStore = GetQinWindowsRegistryPath();
        ASSERT_EQ(Qin_RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Filler", 0, nullptr, 0, 0, nullptr, &mKey,
                                      nullptr),
                  ERROR_SUCCESS);
    }

    void Stop()
    {
        Registry_SetStoreWriteFaultForTest(nullptr);
        if (mKey)
            Qin_RegCloseKey(mKey);
        mKey = nullptr;
        Registry_ResetForTest();
        mData.reset();
    }

    // A key as games fill them, with a value large enough that writing the
    // store is the largest thing a small change asks memory for.
    void Furnish()
    {
        std::vector<BYTE> ballast(256 * 1024);
        for (size_t i = 0; i < ballast.size(); ++i)
            ballast[i] = static_cast<BYTE>(i * 7 + i / 251);
        ASSERT_EQ(Qin_RegSetValueExW(mKey, u"Ballast", 0, REG_BINARY, ballast.data(), ballast.size()), ERROR_SUCCESS);
        ASSERT_EQ(Qin_RegSetValueExW(mKey, u"Text", 0, REG_SZ, Bytes(u"old text"), 18), ERROR_SUCCESS);
        std::u16string text(32 * 1024, u'w');
        ASSERT_EQ(Qin_RegSetValueExW(mKey, u"Long", 0, REG_SZ, Bytes(text.c_str()), (text.size() + 1) * 2),
                  ERROR_SUCCESS);
        HKEY child = nullptr;
        ASSERT_EQ(Qin_RegCreateKeyW(mKey, u"Child", &child), ERROR_SUCCESS);
        DWORD inner = 0x11223344;
        ASSERT_EQ(Qin_RegSetValueExW(child, u"Inner", 0, REG_DWORD, Bytes(&inner), sizeof inner), ERROR_SUCCESS);
        Qin_RegCloseKey(child);
    }

    // The key as a game reads it, and the store on the disk.
    std::string State() { return Describe(mKey) + StoreState(); }

    // The store's bytes and the files named after it beside it (a
    // temporary left, or a store moved aside, shows).
    std::string StoreState()
    {
        std::string state = "store:\n" + ReadFile(mStore) + "\nbeside it:";
        std::filesystem::path store(mStore);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(store.parent_path()))
            if (entry.path().filename().string().rfind(store.filename().string(), 0) == 0)
                names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
            state += " " + name;
        return state;
    }

    // The store file is one whole registry: a well-formed property list of
    // the shape stores keep, read by the store's reader without a problem.
    void ExpectStoreWhole()
    {
        RegistryNode root;
        std::vector<std::string> problems;
        EXPECT_TRUE(RegistryStore_Read(ReadFile(mStore), &root, &problems));
        EXPECT_TRUE(problems.empty()) << problems.front();
        std::string command = std::string("python3 '") + QIN_REGISTRY_STORE_SHAPE + "' '" + mStore + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }

    // Forgets the tree, loads the store again and opens the key anew.
    void Reload()
    {
        Qin_RegCloseKey(mKey);
        mKey = nullptr;
        Registry_ResetForTest();
        ASSERT_EQ(Qin_RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Filler", 0, 0, &mKey), ERROR_SUCCESS);
    }

    // Each call that asks memory of a size the game names, or writes the
    // store.
    std::vector<Call> Calls()
    {
        return {
            {"RegSetValueExW adding a value", true,
             [this] {
                 DWORD value = 7;
                 return Qin_RegSetValueExW(mKey, u"Added", 0, REG_DWORD, Bytes(&value), sizeof value);
             },
             {}},
            {"RegSetValueExW replacing a value", true,
             [this] { return Qin_RegSetValueExW(mKey, u"Text", 0, REG_SZ, Bytes(u"new"), 8); }, {}},
            {"RegSetValueExW adding a value larger than the rest", true,
             [this] { return Qin_RegSetValueExW(mKey, u"Large", 0, REG_BINARY, mLarge.data(), mLarge.size()); }, {}},
            {"RegSetValueExA widening a string", true,
             [this] {
                 return Qin_RegSetValueExA(mKey, "Widened", 0, REG_SZ, Bytes(mNarrowText.c_str()),
                                           mNarrowText.size() + 1);
             },
             {}},
            {"RegSetValueA making the subkeys it names", true,
             [this] { return Qin_RegSetValueA(mKey, "Made\\Deeper", REG_SZ, "text", 5); }, {}},
            {"RegCreateKeyExW making subkeys", true,
             [this] {
                 mOpened = nullptr;
                 return Qin_RegCreateKeyExW(mKey, u"New\\Keys", 0, nullptr, 0, 0, nullptr, &mOpened, &mDisposition);
             },
             [this] {
                 EXPECT_EQ(mDisposition, REG_CREATED_NEW_KEY);
                 EXPECT_EQ(Qin_RegCloseKey(mOpened), ERROR_SUCCESS);
             }},
            {"RegDeleteValueW", true, [this] { return Qin_RegDeleteValueW(mKey, u"Text"); }, {}},
            {"RegDeleteKeyW", true, [this] { return Qin_RegDeleteKeyW(mKey, u"Child"); }, {}},
            {"RegOpenKeyExW", false,
             [this] {
                 mOpened = nullptr;
                 return Qin_RegOpenKeyExW(mKey, u"Child", 0, 0, &mOpened);
             },
             [this] { EXPECT_EQ(Qin_RegCloseKey(mOpened), ERROR_SUCCESS); }},
            {"RegQueryValueExA narrowing a string", false,
             [this] {
                 mSize = mBuffer.size();
                 return Qin_RegQueryValueExA(mKey, "Long", nullptr, nullptr, mBuffer.data(), &mSize);
             },
             [this] {
                 EXPECT_EQ(mSize, 32u * 1024 + 1);
                 EXPECT_EQ(std::string(reinterpret_cast<const char*>(mBuffer.data())), std::string(32 * 1024, 'w'));
             }},
            {"RegEnumValueW copying a value", false,
             [this] {
                 mSize = mBuffer.size();
                 mLength = 256;
                 return Qin_RegEnumValueW(mKey, 0, mName, &mLength, nullptr, nullptr, mBuffer.data(), &mSize);
             },
             [this] {
                 EXPECT_EQ(std::u16string(mName), u"Ballast");
                 EXPECT_EQ(mSize, 256u * 1024);
             }},
            {"RegEnumValueA narrowing a value", false,
             [this] {
                 mSize = mBuffer.size();
                 mLength = 256;
                 return Qin_RegEnumValueA(mKey, 2, reinterpret_cast<char*>(mName), &mLength, nullptr, nullptr,
                                          mBuffer.data(), &mSize);
             },
             [this] { EXPECT_EQ(mSize, 32u * 1024 + 1); }},
        };
    }

    // Runs the call on a furnished key through `runOutOfMemory`, which
    // gives it more memory each time (false when it has no more to give),
    // until it is answered: until then it fails with ERROR_NOT_ENOUGH_MEMORY
    // and nothing a game or a later run could see has changed; then it does
    // what it does, and the store holds it. `*letThrough`, when asked,
    // tells how the answered call ran.
    void ExpectRefusedWholeUntilAnswered(const Call& call, const std::function<bool(Attempt*)>& runOutOfMemory,
                                         Attempt* letThrough)
    {
        Start();
        Furnish();
        std::string before = State();
        Attempt attempt;
        while (runOutOfMemory(&attempt)) {
            if (attempt.status == ERROR_SUCCESS)
                break;
            ASSERT_EQ(attempt.status, ERROR_NOT_ENOUGH_MEMORY) << attempt.how;
            EXPECT_GT(attempt.refusals, 0u) << attempt.how;
            ASSERT_TRUE(State() == before) << "changed by a call refused " << attempt.how;
        }
        ASSERT_EQ(attempt.status, ERROR_SUCCESS);
        if (call.check)
            call.check();
        std::string after = Describe(mKey);
        EXPECT_EQ(State() != before, call.changes);
        ExpectStoreWhole();
        Reload();
        EXPECT_TRUE(Describe(mKey) == after) << "the store holds what the call did";
        if (letThrough)
            *letThrough = attempt;
    }

    std::unique_ptr<ScopedDataFolder> mData;
    std::string mStore;
    HKEY mKey = nullptr;
    // What the calls read and write, made before any memory runs out.
    const std::vector<BYTE> mLarge = std::vector<BYTE>(1u << 20, 0x5A);
    const std::string mNarrowText = std::string(64 * 1024, 'n');
    std::vector<BYTE> mBuffer = std::vector<BYTE>(1u << 20);
    WCHAR mName[256] = {};
    DWORD mSize = 0;
    DWORD mLength = 0;
    HKEY mOpened = nullptr;
    DWORD mDisposition = 0;
};

// Values of 256 KB, one after the other, until the memory runs out: the
// write that finds none fails, every value before it is there, in memory
// and in the store, and the next smaller write is answered.
TEST_F(RegistryOutOfMemory, FillingTheStoreEndsInARefusedWriteThatKeepsEveryEarlierValue)
{
    Start();
    constexpr DWORD kValueBytes = 256 * 1024;
    constexpr int kMostValues = 200;
    std::vector<BYTE> data(kValueBytes);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<BYTE>(i * 13 + i / 509);
    std::vector<std::u16string> names;
    for (int i = 0; i < kMostValues; ++i)
        names.push_back(Wide("Level " + std::to_string(i)));

    int written = 0;
    LSTATUS refused = ERROR_SUCCESS;
    size_t refusals = 0;
    {
        ScopedAllocationBudget budget(8u << 20);
        for (; written < kMostValues; ++written) {
            std::memcpy(data.data(), &written, sizeof written);
            refused = Qin_RegSetValueExW(mKey, names[written].c_str(), 0, REG_BINARY, data.data(), kValueBytes);
            if (refused != ERROR_SUCCESS)
                break;
        }
        refusals = budget.Refusals();
    }
    ASSERT_EQ(refused, ERROR_NOT_ENOUGH_MEMORY) << "after " << written << " values";
    EXPECT_GT(refusals, 0u);
    ASSERT_GE(written, 2) << "the budget holds a few values";

    auto expectWritten = [&](const char* when) {
        std::vector<BYTE> read(kValueBytes);
        for (int i = 0; i <= written; ++i) {
            DWORD size = kValueBytes, type = 0;
            LSTATUS status = Qin_RegQueryValueExW(mKey, names[i].c_str(), nullptr, &type, read.data(), &size);
            if (i == written) {
                EXPECT_EQ(status, ERROR_FILE_NOT_FOUND) << when << ": the refused value";
                continue;
            }
            ASSERT_EQ(status, ERROR_SUCCESS) << when << ": value " << i;
            std::memcpy(data.data(), &i, sizeof i);
            EXPECT_EQ(type, REG_BINARY);
            EXPECT_EQ(size, kValueBytes);
            EXPECT_TRUE(read == data) << when << ": value " << i;
        }
    };
    expectWritten("in memory");
    ExpectStoreWhole();
    Reload();
    expectWritten("read from the store");

    DWORD after = 0x12345678;
    EXPECT_EQ(Qin_RegSetValueExW(mKey, u"After", 0, REG_DWORD, Bytes(&after), sizeof after), ERROR_SUCCESS);
    Reload();
    DWORD read = 0, size = sizeof read;
    EXPECT_EQ(Qin_RegQueryValueExW(mKey, u"After", nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(read, after);
}

// Each call that asks memory of a size the game names, or writes the store,
// under budgets from none up: until it has what it needs it fails with
// ERROR_NOT_ENOUGH_MEMORY and nothing a game or a later run could see has
// changed; then it does what it does, and the store holds it.
TEST_F(RegistryOutOfMemory, EveryCallFailsWholeUntilItHasTheMemoryItNeeds)
{
    for (const Call& call : Calls()) {
        SCOPED_TRACE(call.call);
        size_t budget = 0;
        ExpectRefusedWholeUntilAnswered(
            call,
            [&](Attempt* attempt) {
                if (budget > kMostBudget)
                    return false;
                {
                    ScopedAllocationBudget limit(budget);
                    attempt->status = call.run();
                    attempt->refusals = limit.Refusals();
                }
                attempt->how = "with " + std::to_string(budget) + " bytes";
                budget = NextBudget(budget);
                return true;
            },
            nullptr);
    }
}

// Each of those calls with one of its requests for memory failing, every
// one in turn: the failure, wherever it comes, is the call's answer, and
// nothing else. A heap that fills up never fails some of them: the small
// names of the store write, made after its document, whose growth asked
// for more.
TEST_F(RegistryOutOfMemory, EveryCallFailsWholeWhicheverOfItsRequestsFails)
{
    for (const Call& call : Calls()) {
        SCOPED_TRACE(call.call);
        size_t request = 0;
        Attempt letThrough;
        ExpectRefusedWholeUntilAnswered(
            call,
            [&](Attempt* attempt) {
                if (request == kMostRequests)
                    return false;
                {
                    FailingRequest failing(++request);
                    attempt->status = call.run();
                    attempt->refusals = failing.Failed() ? 1 : 0;
                }
                attempt->how = "when request " + std::to_string(request) + " failed";
                return true;
            },
            &letThrough);
        EXPECT_EQ(letThrough.refusals, 0u) << "answered " << letThrough.how << ", which failed";
    }
}

// The first call of a run loads the store: without the memory for it the
// call fails, and the store is neither moved aside as damaged nor written;
// a later call loads it whole. Part of the load runs on a thread of its
// own, so the budget holds on every thread.
TEST_F(RegistryOutOfMemory, ALoadWithoutTheMemoryForItLeavesTheStoreToALaterCall)
{
    Start();
    Furnish();
    std::string described = Describe(mKey);
    Qin_RegCloseKey(mKey);
    mKey = nullptr;
    Registry_ResetForTest();
    std::string before = StoreState();

    LSTATUS status = ERROR_NOT_ENOUGH_MEMORY;
    for (size_t budget = 0; budget <= kMostBudget; budget = NextBudget(budget)) {
        {
            ScopedAllocationBudget limit(budget, ScopedAllocationBudget::Threads::Every);
            status = Qin_RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Filler", 0, 0, &mKey);
        }
        if (status == ERROR_SUCCESS)
            break;
        ASSERT_EQ(status, ERROR_NOT_ENOUGH_MEMORY) << "with " << budget << " bytes";
        ASSERT_TRUE(StoreState() == before) << "changed by a load refused with " << budget << " bytes";
    }
    ASSERT_EQ(status, ERROR_SUCCESS);
    EXPECT_TRUE(Describe(mKey) == described);
}

// A store a crash left partly damaged: beside a key and values a load
// keeps, a value record whose type is no integer, which it drops.
const char kPartlyDamagedStore[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>Qin_KEY_hkey_current_user</key>
	<dict>
		<key>Qin_Name</key>
		<string>HKEY_CURRENT_USER</string>
		<key>Qin_KEY_software</key>
		<dict>
			<key>Qin_Name</key>
			<string>Software</string>
			<key>Qin_KEY_filler</key>
			<dict>
				<key>Qin_Name</key>
				<string>Filler</string>
				<key>Qin_KEY_saved</key>
				<dict>
					<key>Qin_Name</key>
					<string>Saved</string>
					<key>Qin_VALUE_level</key>
					<dict>
						<key>Qin_Type</key>
						<integer>4</integer>
						<key>Qin_Name</key>
						<string>Level</string>
						<key>Qin_Data</key>
						<data>BwAAAA==</data>
					</dict>
				</dict>
				<key>Qin_VALUE_player</key>
				<dict>
					<key>Qin_Type</key>
					<integer>1</integer>
					<key>Qin_Name</key>
					<string>Player</string>
					<key>Qin_Data</key>
					<data>QQBuAG4AAAA=</data>
				</dict>
				<key>Qin_VALUE_damaged</key>
				<dict>
					<key>Qin_Type</key>
					<string>4</string>
					<key>Qin_Name</key>
					<string>Damaged</string>
					<key>Qin_Data</key>
					<data>AQAAAA==</data>
				</dict>
			</dict>
		</dict>
	</dict>
</dict>
</plist>
)";

// What a load keeps of kPartlyDamagedStore, in the key it names.
void ExpectSalvaged(HKEY key, const char* when)
{
    WCHAR player[8] = {};
    DWORD size = sizeof player;
    EXPECT_EQ(Qin_RegQueryValueExW(key, u"Player", nullptr, nullptr, reinterpret_cast<BYTE*>(player), &size),
              ERROR_SUCCESS)
        << when;
    EXPECT_EQ(std::u16string(player), u"Ann") << when;
    DWORD level = 0;
    size = sizeof level;
    HKEY saved = nullptr;
    ASSERT_EQ(Qin_RegOpenKeyExW(key, u"Saved", 0, 0, &saved), ERROR_SUCCESS) << when;
    EXPECT_EQ(Qin_RegQueryValueExW(saved, u"Level", nullptr, nullptr, reinterpret_cast<BYTE*>(&level), &size),
              ERROR_SUCCESS)
        << when;
    EXPECT_EQ(level, 7u) << when;
    Qin_RegCloseKey(saved);
    EXPECT_EQ(Qin_RegQueryValueExW(key, u"Damaged", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND)
        << when;
}

// The first call of a run loads a partly damaged store under budgets from
// none up, on every thread: wherever the load runs out of memory, what it
// salvaged is not lost. Once a call has the memory, the salvaged keys are
// there and the store holds them; the damaged store was kept aside as it
// was, once, and that is logged.
TEST_F(RegistryOutOfMemory, ALoadOfADamagedStoreWithoutTheMemoryForItLosesNothingItSalvaged)
{
    Stop();
    mData = std::make_unique<ScopedDataFolder>();
    mStore = GetQinWindowsRegistryPath();
    WriteFile(mStore, kPartlyDamagedStore);

    LSTATUS status = ERROR_NOT_ENOUGH_MEMORY;
    int refused = 0;
    for (size_t budget = 0; budget <= kMostBudget; budget = NextBudget(budget)) {
        {
            ScopedAllocationBudget limit(budget, ScopedAllocationBudget::Threads::Every);
            status = Qin_RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Filler", 0, 0, &mKey);
        }
        if (status == ERROR_SUCCESS)
            break;
        ASSERT_EQ(status, ERROR_NOT_ENOUGH_MEMORY) << "with " << budget << " bytes";
        ++refused;
    }
    ASSERT_EQ(status, ERROR_SUCCESS);
    EXPECT_GT(refused, 0);

    ExpectSalvaged(mKey, "in memory");
    ExpectStoreWhole();
    Reload();
    ExpectSalvaged(mKey, "read from the store");

    EXPECT_EQ(ReadFile(mStore + ".corrupt"), kPartlyDamagedStore);
    EXPECT_FALSE(FileExists(mStore + ".corrupt.2"));
    std::vector<std::string> kept;
    for (const std::string& line : ReadLines(mData->LogPath()))
        if (line.find("[E]: The damaged registry store was kept as") != std::string::npos)
            kept.push_back(line);
    EXPECT_EQ(kept.size(), 1u);
}

// A run that ends after keeping the damaged store aside but before it
// writes what it salvaged (its write failing there) leaves the store as it
// found it: the next run salvages the same keys.
TEST_F(RegistryOutOfMemory, ARunEndedBeforeWritingWhatItSalvagedLeavesItToTheNextRun)
{
    Stop();
    mData = std::make_unique<ScopedDataFolder>();
    mStore = GetQinWindowsRegistryPath();
    WriteFile(mStore, kPartlyDamagedStore);
    Registry_SetStoreWriteFaultForTest([] { throw std::runtime_error("the run ends here"); });
    EXPECT_EQ(Qin_RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Filler", 0, 0, &mKey), ERROR_INTERNAL_ERROR);
    Registry_SetStoreWriteFaultForTest(nullptr);
    if (mKey)
        Qin_RegCloseKey(mKey);
    mKey = nullptr;
    // The next run.
    Registry_ResetForTest();
    EXPECT_EQ(ReadFile(mStore + ".corrupt"), kPartlyDamagedStore);

    ASSERT_EQ(Qin_RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Filler", 0, 0, &mKey), ERROR_SUCCESS);
    ExpectSalvaged(mKey, "in the next run");
    ExpectStoreWhole();
}

// A fault of the runtime's own: an exception other than running out of
// memory, thrown where the change a call makes is in the tree but not yet
// in the store.
class RegistryFault : public RegistryOutOfMemory {
protected:
    [[noreturn]] static void ThrowStandard() { throw std::runtime_error("a fault in the store write"); }
    [[noreturn]] static void ThrowOther() { throw 42; }
};

// Each call that changes the registry, its store write failing: the call
// answers ERROR_INTERNAL_ERROR and throws nothing at the game, its one log
// line tells what happened, the key and the store are as they were, and
// the same call is answered once the fault is gone.
TEST_F(RegistryFault, AnExceptionOtherThanRunningOutOfMemoryChangesNothingAndIsAnswered)
{
    const struct {
        const char* what;
        void (*fault)();
        const char* logged;
    } faults[] = {
        {"a standard exception", ThrowStandard, "an unexpected exception (a fault in the store write)"},
        {"an exception of no standard type", ThrowOther, "an unexpected exception of no standard type"},
    };
    for (const Call& call : Calls()) {
        if (!call.changes)
            continue;
        for (const auto& fault : faults) {
            SCOPED_TRACE(std::string(call.call) + ", " + fault.what);
            Start();
            Furnish();
            std::string before = State();
            size_t lines = ReadLines(mData->LogPath()).size();
            Registry_SetStoreWriteFaultForTest(fault.fault);
            EXPECT_EQ(call.run(), ERROR_INTERNAL_ERROR);
            Registry_SetStoreWriteFaultForTest(nullptr);
            EXPECT_TRUE(State() == before);
            std::vector<std::string> log = ReadLines(mData->LogPath());
            ASSERT_EQ(log.size(), lines + 1);
            EXPECT_NE(log.back().find("[E]: Reg"), std::string::npos) << log.back();
            EXPECT_NE(log.back().find(fault.logged), std::string::npos) << log.back();
            ASSERT_EQ(call.run(), ERROR_SUCCESS);
            if (call.check)
                call.check();
            EXPECT_TRUE(State() != before);
        }
    }
}

} // namespace
