// The handle table under threads: lookups take no lock, so a lookup that
// races the close of the last value of an object must never touch the
// object once it is gone, and an object held must stay whole.
#include "common/handles.h"
#include "thread_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace {

constexpr std::uint32_t kAlive = 0xA11FE;
constexpr unsigned char kPoison = 0xDD;

// An object that leaves its memory behind, poisoned, when it goes: a
// lookup that reaches it afterwards sees the poison instead of kAlive
// (its reference count reads as a large number, so it would be taken up).
class PoisonedObject final : public KernelObject {
public:
    static bool Accepts(Qin_HandleType) { return true; }
    PoisonedObject() : KernelObject(HandleEvent) {}
    ~PoisonedObject() override { sGone.fetch_add(1); }

    static void* operator new(std::size_t size) { return ::operator new(size); }
    static void operator delete(void* memory, std::size_t size)
    {
        std::memset(memory, kPoison, size);
        std::lock_guard<std::mutex> lock(sGraveGuard);
        sGraves.push_back(memory); // never reused, so a late reader finds the poison
    }

    std::atomic<std::uint32_t> marker{kAlive};
    static inline std::atomic<int> sGone{0};
    static inline std::mutex sGraveGuard;
    static inline std::vector<void*> sGraves;
};

class HandleTable : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureThreadRuntime(); }
};

// Readers look values up, check the object, yield and check again while
// a writer makes objects, keeps some a while (so the table's array is
// replaced under the readers) and closes them, most as the readers reach
// them.
TEST_F(HandleTable, LookupsRacingCloseNeverUseAGoneObject)
{
    constexpr int kReaders = 4;
    constexpr int kObjects = 20000;
    constexpr int kKept = 600;
    std::atomic<DWORD> current{0};
    std::atomic<bool> done{false};
    std::atomic<int> found{0}, sawGone{0};
    int goneBefore = PoisonedObject::sGone.load();

    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r)
        readers.emplace_back([&] {
            while (!done.load()) {
                HANDLE handle = ToHandle(current.load());
                ObjectRef<PoisonedObject> object = Handle_Get<PoisonedObject>(handle);
                if (!object)
                    continue;
                found.fetch_add(1, std::memory_order_relaxed);
                if (object->marker.load() != kAlive)
                    sawGone.fetch_add(1);
                std::this_thread::yield();
                if (object->marker.load() != kAlive)
                    sawGone.fetch_add(1);
            }
        });

    std::vector<HANDLE> kept;
    for (int i = 0; i < kObjects; ++i) {
        HANDLE handle = Handle_Create(new PoisonedObject);
        current.store(HandleValue(handle));
        if (i % 64 == 0)
            std::this_thread::yield();
        if (i % 40 == 0) {
            kept.push_back(handle);
        } else {
            ASSERT_TRUE(Handle_Close(handle));
        }
        if (kept.size() == kKept) {
            for (HANDLE old : kept)
                ASSERT_TRUE(Handle_Close(old));
            kept.clear();
        }
    }
    for (HANDLE old : kept)
        ASSERT_TRUE(Handle_Close(old));
    done.store(true);
    for (std::thread& reader : readers)
        reader.join();

    EXPECT_EQ(sawGone.load(), 0) << "a lookup handed out, or a holder kept, an object that was gone";
    EXPECT_EQ(PoisonedObject::sGone.load() - goneBefore, kObjects) << "each object goes once, with its last reference";
    EXPECT_GT(found.load(), 0);
}

// A reference taken by a lookup keeps the object after its only value
// closed; the last reference lets it go, and the value names nothing.
TEST_F(HandleTable, AnObjectHeldOutlivesItsClosedValue)
{
    int goneBefore = PoisonedObject::sGone.load();
    HANDLE handle = Handle_Create(new PoisonedObject);
    {
        ObjectRef<PoisonedObject> held = Handle_Get<PoisonedObject>(handle);
        ASSERT_TRUE(held);
        ASSERT_TRUE(Handle_Close(handle));
        EXPECT_EQ(held->marker.load(), kAlive);
        EXPECT_EQ(PoisonedObject::sGone.load(), goneBefore);
        EXPECT_FALSE(Handle_Get<PoisonedObject>(handle));
    }
    EXPECT_EQ(PoisonedObject::sGone.load(), goneBefore + 1);
    EXPECT_FALSE(Handle_Close(handle));
}

} // namespace
