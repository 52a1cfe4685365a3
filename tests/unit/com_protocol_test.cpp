// The COM protocol every object of the runtime follows: one construction
// and one destruction line naming the most-derived class, counts that stay
// exact under two threads, exactly one destroying Release, IUnknown
// answered by QueryInterface, 16-byte aligned Imps, and the order of the
// tables Windows code and the Direct3D 8 layer call through.
#include "common/comobject.h"
#include "common/guids.h"
#include "common/logging.h"
#include "d3d9/object/direct3d9.h"
#include "memory_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Counts DerivedTestImp destructor runs; SetUp sets it back to zero, so each test sees only the
// destructions it causes.
std::atomic<int> gDestroyed{0};

// Adds one method after the IUnknown methods inherited from IUnknownQIN, so Ping takes the first
// slot past them; the protected destructor keeps callers from deleting through the interface.
class ITestQIN : public IUnknownQIN {
public:
    virtual int WINAPI Ping() = 0;

protected:
    ~ITestQIN() = default;
};

// Passes the class name through to IUnknownImp (which takes the name first and the wrapper
// second), so each derived Imp picks the name the log lines print.
class BaseTestImp : public IUnknownImp {
public:
    BaseTestImp(void* wrapper, const char* className) : IUnknownImp(className, wrapper) {}
};

class DerivedTestImp : public BaseTestImp {
public:
    // This name, not a base class name, is what the destruction line must carry.
    explicit DerivedTestImp(void* wrapper) : BaseTestImp(wrapper, "DerivedTestImp") {}
    // Lets the tests see exactly which Release destroys the Imp: the count must still be zero at 1
    // and reach one only at 0.
    ~DerivedTestImp() override { ++gDestroyed; }
};

// Joins the interface with a DerivedTestImp reached through GetImplementation; a new object starts
// at a reference count of 1.
class TestObject final : public ComWrapper<ITestQIN, DerivedTestImp> {
public:
    int WINAPI Ping() override { return 7; }
};

// The float[4] with alignas(16) forces the wrapper to place this Imp on a 16-byte boundary.
class alignas(16) AlignedTestImp : public IUnknownImp {
public:
    explicit AlignedTestImp(void* wrapper) : IUnknownImp("AlignedTestImp", wrapper) {}
    float mVector[4] = {};
};

class AlignedTestObject final : public ComWrapper<ITestQIN, AlignedTestImp> {
public:
    int WINAPI Ping() override { return 16; }
};

// Counts matching lines, not matches: a line holding the text twice adds only one.
int Containing(const std::vector<std::string>& lines, const std::string& text)
{
    int count = 0;
    for (const std::string& line : lines)
        count += line.find(text) != std::string::npos;
    return count;
}

// Formats the address with %p, the form the tests expect the log to use for the wrapper.
std::string PointerText(const void* pointer)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

class ComProtocol : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareMemoryManagers();
        gDestroyed = 0;
        // Trace level makes the construction and destruction lines reach the log; the previous
        // level is kept so TearDown can restore it.
        mLevel = Qin_SetLogLevel(QIN_LOG_TRACE);
    }
    void TearDown() override { Qin_SetLogLevel(mLevel); }

    ScopedDataFolder mData;
    int mLevel = 0;
};

TEST_F(ComProtocol, OneLineEachForConstructionAndDestructionNamingTheMostDerivedClass)
{
    TestObject* object = new TestObject;
    ASSERT_NE(object, nullptr);
    std::string wrapper = PointerText(object);
    EXPECT_EQ(object->Ping(), 7);
    // Trace of the count: new gives 1, AddRef 2, Release back to 1 with nothing destroyed, and the
    // last Release 0 destroys the Imp.
    EXPECT_EQ(object->AddRef(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(gDestroyed, 0);
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(gDestroyed, 1);

    std::vector<std::string> lines = ReadLines(mData.LogPath());
    EXPECT_EQ(Containing(lines, "Constructed COM object " + wrapper + ", ref count 1"), 1);
    EXPECT_EQ(Containing(lines, "Destroying COM object " + wrapper + " (DerivedTestImp), ref count 0"), 1);
    // Exactly two lines name the wrapper, so AddRef and Release at this level write no line of
    // their own that mentions it.
    EXPECT_EQ(Containing(lines, "COM object " + wrapper), 2);
}

TEST_F(ComProtocol, TheCountOfADestroyedImpIsMarked)
{
    // Placement new into local storage keeps the bytes readable after the destructor runs, which
    // delete would not.
    alignas(DerivedTestImp) unsigned char storage[sizeof(DerivedTestImp)];
    auto* imp = new (storage) DerivedTestImp(nullptr);
    EXPECT_EQ(imp->RefCount(), 1);
    imp->~DerivedTestImp();
    // The count follows the table and the class name; read as bytes the
    // destroyed object left, which the compiler would take for nothing.
    const volatile unsigned char* left = storage + 2 * sizeof(void*);
    // Rebuilds the count little-endian: byte i goes to bits 8*i and up.
    unsigned count = 0;
    for (std::size_t i = 0; i < sizeof count; ++i)
        count |= unsigned(left[i]) << (8 * i);
    EXPECT_EQ(static_cast<DWORD>(count), 0xDEADBEEFu);
}

TEST_F(ComProtocol, QueryInterfaceAnswersIUnknownWithTheWrapper)
{
    TestObject* object = new TestObject;
    // A non-null preset shows that QueryInterface overwrites the out pointer on failure as well as
    // on success.
    void* answer = reinterpret_cast<void*>(0xBAADF00D);
    EXPECT_EQ(object->QueryInterface(&IID_IUnknown, &answer), S_OK);
    EXPECT_EQ(answer, static_cast<void*>(object));
    // A successful QueryInterface adds a reference, 1 to 2.
    EXPECT_EQ(object->GetImplementation().RefCount(), 2);
    answer = reinterpret_cast<void*>(0xBAADF00D);
    EXPECT_EQ(object->QueryInterface(&IID_IDirect3D9, &answer), E_NOINTERFACE);
    // On E_NOINTERFACE the out pointer is set to null and no reference is added.
    EXPECT_EQ(answer, nullptr);
    // A null out pointer fails with E_POINTER, and the count stays at 2.
    EXPECT_EQ(object->QueryInterface(&IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(object->GetImplementation().RefCount(), 2);
    // The first Release balances the reference QueryInterface added; the second balances new and
    // returns 0.
    object->Release();
    EXPECT_EQ(object->Release(), 0u);
}

TEST_F(ComProtocol, TwoThreadsCountingAMillionPairsEachLeaveTheCountExact)
{
    // Restores the level saved in SetUp, so the two million pairs below run without trace logging.
    Qin_SetLogLevel(mLevel);
    TestObject* object = new TestObject;
    constexpr int kPairs = 1000000;
    auto work = [object] {
        for (int i = 0; i < kPairs; ++i) {
            // The main thread's reference keeps the count at least 1, so a lost update that let it
            // reach 0 would destroy the object mid-loop and show in gDestroyed.
            object->AddRef();
            object->Release();
        }
    };
    std::thread first(work);
    std::thread second(work);
    first.join();
    second.join();
    EXPECT_EQ(gDestroyed, 0);
    // After a million pairs on each thread, exactly 1 means no increment or decrement was lost.
    EXPECT_EQ(object->GetImplementation().RefCount(), 1);
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(gDestroyed, 1);
}

TEST_F(ComProtocol, AnAlignedImpStartsAtTheNextSixteenByteBoundary)
{
    // Four separate allocations, so a single lucky placement cannot pass the checks.
    for (int i = 0; i < 4; ++i) {
        AlignedTestObject* object = new AlignedTestObject;
        ASSERT_NE(object, nullptr);
        auto wrapper = reinterpret_cast<std::uintptr_t>(object);
        auto imp = reinterpret_cast<std::uintptr_t>(&object->GetImplementation());
        EXPECT_EQ(imp % 16, 0u);
        // With the Imp 16-aligned and 16 bytes past the wrapper, the wrapper itself starts on a
        // 16-byte boundary.
        EXPECT_EQ(imp - wrapper, 16u);
        // Each object must sit below the 2 GB address.
        EXPECT_LT(wrapper, 0x80000000u);
        EXPECT_EQ(object->Ping(), 16);
        EXPECT_EQ(object->Release(), 0u);
    }
}

// The table slot of a virtual member function: GCC's pointer to a virtual
// member holds 1 + the slot's byte offset in the table.
template <class Method>
int SlotOf(Method method)
{
    struct Representation {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    } representation;
    // Ensures the two-word layout read below covers the whole member pointer.
    static_assert(sizeof method == sizeof representation);
    std::memcpy(&representation, &method, sizeof representation);
    EXPECT_EQ(representation.pointer % sizeof(void*), 1u) << "not a virtual member";
    // Example on 64-bit: slot 3 is stored as 1 + 24 = 25; 25 % 8 is 1, and (25 - 1) / 8 gives 3.
    return int((representation.pointer - 1) / sizeof(void*));
}

TEST_F(ComProtocol, WrapperTablesEndInTheTwoDestructors)
{
    EXPECT_EQ(SlotOf(&ITestQIN::QueryInterface), 0);
    // Slot 1, between these two, is left to AddRef.
    EXPECT_EQ(SlotOf(&ITestQIN::Release), 2);
    EXPECT_EQ(SlotOf(&ITestQIN::Ping), 3);
    // Slot 5, after the interface's four methods and the complete-object
    // destructor, is the deleting destructor.
    TestObject* object = new TestObject;
    using Destructor = void (*)(void*);
    // Reads the object's first word as its table and calls entry 5; this frees the object without
    // any Release, and gDestroyed shows the Imp went with it.
    Destructor deleting = reinterpret_cast<Destructor>((*reinterpret_cast<void***>(object))[5]);
    deleting(object);
    EXPECT_EQ(gDestroyed, 1);
}

TEST_F(ComProtocol, Direct3D9TablesKeepTheirOrder)
{
    // Callers reach these methods by position in the table, so each must keep its slot number.
    EXPECT_EQ(SlotOf(&IDirect3D9QIN::RegisterSoftwareDevice), 3);
    EXPECT_EQ(SlotOf(&IDirect3D9QIN::GetAdapterIdentifier), 5);
    EXPECT_EQ(SlotOf(&IDirect3D9QIN::CheckDeviceMultiSampleType), 11);
    EXPECT_EQ(SlotOf(&IDirect3D9QIN::GetAdapterMonitor), 15);
    EXPECT_EQ(SlotOf(&IDirect3D9QIN::CreateDevice), 16);

    // The implementation's own table, which the Direct3D 8 layer calls.
    EXPECT_EQ(SlotOf(&Direct3D9Imp::QueryInterface), 2);
    EXPECT_EQ(SlotOf(&Direct3D9Imp::RegisterSoftwareDevice), 3);
    EXPECT_EQ(SlotOf(&Direct3D9Imp::GetAdapterCount), 4);
    EXPECT_EQ(SlotOf(&Direct3D9Imp::GetAdapterIdentifier), 5);
    EXPECT_EQ(SlotOf(&Direct3D9Imp::GetAdapterModeCount), 6);
    EXPECT_EQ(SlotOf(&Direct3D9Imp::EnumAdapterModes), 7);
    EXPECT_EQ(SlotOf(&Direct3D9Imp::GetAdapterDisplayMode), 8);
    EXPECT_EQ(SlotOf(&Direct3D9Imp::CheckDeviceType), 9);
    EXPECT_EQ(SlotOf(&Direct3D9Imp::CheckDeviceFormat), 10);
    EXPECT_EQ(SlotOf(&Direct3D9Imp::CheckDeviceMultiSampleType), 11);
    EXPECT_EQ(SlotOf(&Direct3D9Imp::CheckDepthStencilMatch), 12);
    EXPECT_EQ(SlotOf(&Direct3D9Imp::CheckDeviceFormatConversion), 13);
    EXPECT_EQ(SlotOf(&Direct3D9Imp::GetDeviceCaps), 14);
    EXPECT_EQ(SlotOf(&Direct3D9Imp::GetAdapterMonitor), 15);
    EXPECT_EQ(SlotOf(&Direct3D9Imp::CreateDevice), 16);
    EXPECT_EQ(SlotOf(&Direct3D9Imp::IsExtendedDevice), 17);
}

} // namespace
