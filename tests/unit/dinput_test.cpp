// DirectInput's keyboard and mouse fed by the runtime's event dispatcher
// under the real SDL backend: buffered items, state packets, data formats,
// the receivers' registration, and devices released on another thread
// while events stream in.
#include "common/guids.h"
#include "dinput8/devices7.h"
#include "dinput8/eventBuffer.h"
#include "dinput8/keyboard8.h"
#include "dinput8/mouse8.h"
#include "host/app.h"
#include "host/cursor.h"
#include "host_test_support.h"
#include "kernel32/threads/time.h"
#include "main/display.h"
#include "memory_test_support.h"
#include "user32/applicationServices.h"
#include "user32/input/cursorDisplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Items = std::vector<DIDEVICEOBJECTDATA>;

// The application's relative-mouse accumulator, as the runtime installs it.
class MouseMotionApplication final : public WindowLayerApplication {
public:
    // Routes the mouse-delta slots to the display's accumulator, which is where the mouse device
    // gets its relative motion; SetUp installs it for every fixture test.
    int RegisterForMouseDelta() override { return Display_RegisterForMouseDelta(); }
    void UnregisterForMouseDelta(int slot) override { Display_UnregisterForMouseDelta(slot); }
    void GetLastMouseDelta(int slot, int* dx, int* dy) override { Display_GetLastMouseDelta(slot, dx, dy); }
};

// A device the test holds one reference to.
template <class Wrapper>
class Device {
public:
    // The test owns the one reference the constructor gives; Release drops it once and nulls the
    // pointer, so a test that releases early leaves the destructor nothing to release.
    Device() : mDevice(new Wrapper()) {}
    ~Device() { Release(); }
    Wrapper* operator->() const { return mDevice; }
    void Release()
    {
        if (mDevice)
            mDevice->Release();
        mDevice = nullptr;
    }

private:
    Wrapper* mDevice;
};

// Reads up to 64 full-size items; count goes in as the array's room and comes back as the number
// written, which trims the vector. Pass DIGDD_PEEK to leave the items stored.
template <class Wrapper>
Items Drain(Wrapper* device, DWORD flags = 0)
{
    Items items(64);
    DWORD count = DWORD(items.size());
    EXPECT_EQ(device->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), items.data(), &count, flags), DI_OK);
    items.resize(count);
    return items;
}

// An item reduced to offset and data, so expected lists ignore timestamps and sequence numbers;
// operator<< prints mismatches in hex.
struct Item {
    DWORD offset;
    DWORD data;
};

std::vector<Item> OffsetsAndData(const Items& items)
{
    std::vector<Item> pairs;
    for (const DIDEVICEOBJECTDATA& item : items)
        pairs.push_back({item.dwOfs, item.dwData});
    return pairs;
}

bool operator==(const Item& a, const Item& b)
{
    return a.offset == b.offset && a.data == b.data;
}

std::ostream& operator<<(std::ostream& out, const Item& item)
{
    return out << "{0x" << std::hex << item.offset << ", 0x" << item.data << std::dec << "}";
}

// Memory managers are prepared before anything else, and the application is installed so motion
// reaches the mouse. The window's fake handle 0xC0 is the one tests pass to SetCooperativeLevel.
// TearDown uninstalls the application so no later code reaches this fixture's mMotion.
class DirectInputDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareMemoryManagers();
        WindowLayer_SetApplication(&mMotion);
        mWindow = &mApp.MakeWindow(64, 48, FakeHwnd(0xC0));
    }
    void TearDown() override { WindowLayer_SetApplication(nullptr); }

    HostAppFixture mApp;
    MouseMotionApplication mMotion;
    host::Window* mWindow = nullptr;
};

// A format with the objects given, in a packet of `dataSize` bytes.
struct Format {
    std::vector<DIOBJECTDATAFORMAT> objects;
    DIDATAFORMAT header;

    // objects is declared before header because header takes objects.data() at construction; a
    // copy of a Format keeps a header pointing at the source's array.
    Format(std::vector<DIOBJECTDATAFORMAT> list, DWORD dataSize, DWORD flags = DIDF_RELAXIS)
        : objects(std::move(list)),
          header{sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), flags, dataSize, DWORD(objects.size()),
                 objects.data()}
    {
    }
};

// Appends five items with offsets and sequence numbers 1..5. A peek of three returns three and
// keeps all five stored.
TEST(DirectInputEventBuffer, DrainsInOrderWithinTheCountAndTheItemSize)
{
    DirectInputEventBuffer buffer;
    for (DWORD i = 1; i <= 5; ++i)
        buffer.Append(i, i * 10, 100 + i, i);

    DIDEVICEOBJECTDATA items[5];
    DWORD count = 3;
    EXPECT_EQ(buffer.Drain(sizeof items[0], items, &count, DIGDD_PEEK), DI_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(buffer.Count(), 5u) << "a peek leaves the items";

    // 16-byte slots get the first four fields; 24-byte slots get 20 bytes
    // and keep their last four.
    for (DWORD itemSize : {16u, 24u}) {
        SCOPED_TRACE(itemSize);
        unsigned char slots[2 * 24];
        std::memset(slots, 0xCC, sizeof slots);
        count = 1;
        EXPECT_EQ(buffer.Drain(itemSize, reinterpret_cast<DIDEVICEOBJECTDATA*>(slots), &count, 0), DI_OK);
        DIDEVICEOBJECTDATA first;
        std::memcpy(&first, slots, 16);
        EXPECT_EQ(first.dwOfs, itemSize == 16 ? 1u : 2u);
        EXPECT_EQ(first.dwSequence, first.dwOfs);
        DWORD fifth;
        std::memcpy(&fifth, slots + 16, 4);
        EXPECT_EQ(fifth, itemSize == 16 ? 0xCCCCCCCCu : 0u) << "uAppData only where the slot holds it";
        EXPECT_EQ(slots[20], 0xCC);
    }

    // A null array with the largest count drops what is left and says how much.
    count = 0xFFFFFFFF;
    EXPECT_EQ(buffer.Drain(sizeof items[0], nullptr, &count, 0), DI_OK);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(buffer.Count(), 0u);
}

// Drains taken in pieces while more arrive, so the stored items wrap
// around and are moved while wrapped when the store grows: order and
// values hold.
TEST(DirectInputEventBuffer, InterleavedAppendsAndDrainsKeepTheOrder)
{
    // Five stay behind after each round, so the head moves on and the 100- and 300-item appends
    // wrap and grow the store while wrapped. All 487 appended items must come out in sequence with
    // data equal to three times their number.
    DirectInputEventBuffer buffer;
    DWORD appended = 0, drained = 0;
    // Each round appends, then drains up to 64 at a time until `kept` remain.
    struct Round {
        DWORD append;
        DWORD kept;
    } rounds[] = {{50, 5}, {100, 5}, {30, 5}, {300, 5}, {7, 0}};
    for (const Round& round : rounds) {
        for (DWORD i = 0; i < round.append; ++i, ++appended)
            ASSERT_TRUE(buffer.Append(appended, appended * 3, appended, appended));
        while (buffer.Count() > round.kept) {
            DIDEVICEOBJECTDATA items[64];
            DWORD count = std::min<DWORD>(64, DWORD(buffer.Count()) - round.kept);
            ASSERT_EQ(buffer.Drain(sizeof items[0], items, &count, 0), DI_OK);
            for (DWORD k = 0; k < count; ++k, ++drained) {
                ASSERT_EQ(items[k].dwSequence, drained);
                ASSERT_EQ(items[k].dwData, drained * 3);
            }
        }
    }
    EXPECT_EQ(drained, appended);
}

TEST(DirectInputEventBuffer, ItemsPastTheBoundAreDroppedAndTheNextDrainSaysSo)
{
    // 1030 appended into the default 1024 drops the last six. Shrinking to 4 keeps the stored
    // items: after two are drained, the flush still counts 1022.
    DirectInputEventBuffer buffer;
    EXPECT_EQ(buffer.Capacity(), 1024u);
    for (DWORD i = 0; i < 1030; ++i)
        buffer.Append(i, 0, 0, i);
    EXPECT_EQ(buffer.Count(), 1024u);

    buffer.SetCapacity(4);
    DWORD count = 2;
    DIDEVICEOBJECTDATA items[2];
    // The overflow is reported by the peek and by the first real drain, then cleared.
    EXPECT_EQ(buffer.Drain(sizeof items[0], items, &count, DIGDD_PEEK), DI_BUFFEROVERFLOW);
    EXPECT_EQ(buffer.Drain(sizeof items[0], items, &count, 0), DI_BUFFEROVERFLOW);
    EXPECT_EQ(items[0].dwOfs, 0u) << "the oldest stay, the newest were dropped";
    count = 0xFFFFFFFF;
    EXPECT_EQ(buffer.Drain(sizeof items[0], nullptr, &count, 0), DI_OK) << "said once";
    EXPECT_EQ(count, 1022u);

    // Six into an empty store bounded at 4 drops two, so the next flush reports the overflow again
    // with a count of 4.
    for (DWORD i = 0; i < 6; ++i)
        buffer.Append(i, 0, 0, i);
    count = 0xFFFFFFFF;
    EXPECT_EQ(buffer.Drain(sizeof items[0], nullptr, &count, 0), DI_BUFFEROVERFLOW);
    EXPECT_EQ(count, 4u);

    buffer.SetCapacity(0xFFFFFFFF);
    EXPECT_EQ(buffer.Capacity(), DirectInputEventBuffer::kMaximumCapacity);
}

TEST(DirectInputFormats, AGamesOwnCopyOfTheKeyboardFormatIsTheStandardOne)
{
    // keyCopy has GUID_Key's value at another address, so equality must compare GUID contents, not
    // pointers. Each change below, a null GUID included, must make the formats unequal.
    static const GUID keyCopy = GUID_Key;
    std::vector<DIOBJECTDATAFORMAT> objects(c_dfDIKeyboard.rgodf, c_dfDIKeyboard.rgodf + 256);
    for (DIOBJECTDATAFORMAT& object : objects)
        object.pguid = &keyCopy;
    DIDATAFORMAT copy = c_dfDIKeyboard;
    copy.rgodf = objects.data();
    EXPECT_TRUE(DIDATAFORMAT_AreEqual(&copy, &c_dfDIKeyboard));

    struct Change {
        const char* name;
        void (*apply)(DIDATAFORMAT*, std::vector<DIOBJECTDATAFORMAT>*);
    } changes[] = {
        {"data size", [](DIDATAFORMAT* f, auto*) { f->dwDataSize = 255; }},
        {"flags", [](DIDATAFORMAT* f, auto*) { f->dwFlags = DIDF_ABSAXIS; }},
        {"an offset", [](DIDATAFORMAT*, auto* o) { (*o)[200].dwOfs = 3; }},
        {"a null GUID", [](DIDATAFORMAT*, auto* o) { (*o)[7].pguid = nullptr; }},
        {"another GUID", [](DIDATAFORMAT*, auto* o) { (*o)[0].pguid = &GUID_Button; }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        std::vector<DIOBJECTDATAFORMAT> changedObjects = objects;
        DIDATAFORMAT changed = copy;
        changed.rgodf = changedObjects.data();
        change.apply(&changed, &changedObjects);
        EXPECT_FALSE(DIDATAFORMAT_AreEqual(&changed, &c_dfDIKeyboard));
    }
}

// D is pressed before acquisition, which clears the state, so D's later release gives an item
// while its state byte stays 0. Expected offsets are DIK codes: A 0x1E, Right 0xCD, LShift 0x2A, D
// 0x20.
TEST_F(DirectInputDevices, KeysReachTheAcquiredKeyboardAsStateAndNumberedItems)
{
    Device<DirectInputKeyboardDevice8> keyboard;
    ASSERT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
    ASSERT_EQ(keyboard->SetCooperativeLevel(FakeHwnd(0xC0), DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    // Held before the keyboard is acquired: acquisition clears the state.
    PushKey(mWindow, SDL_SCANCODE_D, true);
    DispatchPendingEvents();
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    EXPECT_EQ(keyboard->Acquire(), S_FALSE);
    EXPECT_EQ(gDirectInputKeyboardExclusive, 1);
    // Items are numbered from this counter, 50, 51 and on, in event order.
    gDirectInputSequenceCount = 50;

    PushKey(mWindow, SDL_SCANCODE_A, true);
    PushKey(mWindow, SDL_SCANCODE_RIGHT, true);
    PushKey(mWindow, SDL_SCANCODE_LSHIFT, true);
    PushKey(mWindow, SDL_SCANCODE_A, false);
    PushKey(mWindow, SDL_SCANCODE_D, false);
    PushKey(mWindow, SDL_SCANCODE_INSERT, true); // host code 0x72: no DIK code
    DispatchPendingEvents();

    Items items = Drain(keyboard.operator->());
    EXPECT_EQ(OffsetsAndData(items), (std::vector<Item>{{0x1E, 0x80}, {0xCD, 0x80}, {0x2A, 0x80}, {0x1E, 0}, {0x20, 0}}));
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(items[i].dwSequence, 50 + i) << "one number per host event, in order";
    BYTE state[256];
    ASSERT_EQ(keyboard->GetDeviceState(sizeof state, state), DI_OK);
    EXPECT_EQ(state[0x1E], 0);
    EXPECT_EQ(state[0xCD], 0x80);
    EXPECT_EQ(state[0x2A], 0x80);
    EXPECT_EQ(state[0x20], 0) << "released after acquisition cleared it";
    // Only Right and LShift are still held.
    EXPECT_EQ(std::count(state, state + 256, 0x80), 2);

    // Unacquire drops the keyboard receiver and the exclusive count; state reads are then refused
    // until it is acquired again.
    EXPECT_EQ(keyboard->Unacquire(), DI_OK);
    EXPECT_EQ(keyboard->Unacquire(), S_FALSE);
    EXPECT_EQ(gKeyboardEventReceiver, nullptr);
    EXPECT_EQ(gDirectInputKeyboardExclusive, 0);
    EXPECT_EQ(keyboard->GetDeviceState(sizeof state, state), DIERR_NOTACQUIRED);
}

// F12 is pressed before F1, yet releasing the mode key releases F1 (0x3B) before F12 (0x58), in
// table order.
TEST_F(DirectInputDevices, ReleasingTheFunctionModifierReleasesHeldFunctionKeysInTableOrder)
{
    Device<DirectInputKeyboardDevice8> keyboard;
    ASSERT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    PushKey(mWindow, SDL_SCANCODE_F12, true);
    PushKey(mWindow, SDL_SCANCODE_F1, true);
    DispatchPendingEvents();
    Drain(keyboard.operator->());
    unsigned long before = gDirectInputSequenceCount;
    PushKey(mWindow, SDL_SCANCODE_MODE, true);
    PushKey(mWindow, SDL_SCANCODE_MODE, false);
    DispatchPendingEvents();
    Items items = Drain(keyboard.operator->());
    EXPECT_EQ(OffsetsAndData(items), (std::vector<Item>{{0x3B, 0}, {0x58, 0}}));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].dwSequence, before);
    EXPECT_EQ(items[1].dwSequence, before + 1);
    // Two items move the counter by two, so the mode key's own press and release take no number.
    EXPECT_EQ(gDirectInputSequenceCount, before + 2);
}

// Items carry the tick count at which the host took their events: one
// reading for the events taken together, a new one for the next batch.
TEST_F(DirectInputDevices, ItemsCarryTheTimeTheirBatchWasTaken)
{
    // Motion of (3,1) gives X and Y items; with the key, the button and the wheel that is five
    // items per batch. All of them must share one reading taken between before and after.
    Device<DirectInputKeyboardDevice8> keyboard;
    Device<DirectInputMouseDevice8> mouse;
    ASSERT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
    ASSERT_EQ(mouse->SetDataFormat(&c_dfDIMouse), DI_OK);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    ASSERT_EQ(mouse->Acquire(), DI_OK);

    DWORD previous = 0;
    for (int batch = 0; batch < 2; ++batch) {
        SCOPED_TRACE(batch);
        // The clock moves on between batches, so the second must read it anew.
        while (Qin_GetTickCount() == previous)
            std::this_thread::yield();
        DWORD before = Qin_GetTickCount();
        PushKey(mWindow, SDL_SCANCODE_A, batch == 0);
        PushMotion(mWindow, 20, 20, 3, 1);
        PushButton(mWindow, SDL_BUTTON_LEFT, batch == 0);
        PushWheel(mWindow, 1.0f);
        DispatchPendingEvents();
        DWORD after = Qin_GetTickCount();

        Items items = Drain(keyboard.operator->());
        for (const DIDEVICEOBJECTDATA& item : Drain(mouse.operator->()))
            items.push_back(item);
        ASSERT_EQ(items.size(), 5u);
        for (const DIDEVICEOBJECTDATA& item : items) {
            EXPECT_EQ(item.dwTimeStamp, items[0].dwTimeStamp) << "item at 0x" << std::hex << item.dwOfs;
            EXPECT_GE(item.dwTimeStamp, before);
            EXPECT_LE(item.dwTimeStamp, after);
        }
        EXPECT_GT(items[0].dwTimeStamp, previous);
        previous = items[0].dwTimeStamp;
    }
}

TEST_F(DirectInputDevices, AGamesFormatPlacesSingleKeysAndMayNotReachPastItsPacket)
{
    Device<DirectInputKeyboardDevice8> keyboard;
    const DWORD space = DIDFT_PSHBUTTON | (0x39 << 8), enter = DIDFT_PSHBUTTON | (0x1C << 8);
    // With a one-byte packet, enter at offset 1 reaches past it, so the format is refused.
    Format refused({{&GUID_Key, 0, space, 0}, {&GUID_Key, 1, enter, 0}}, 1);
    EXPECT_EQ(keyboard->SetDataFormat(&refused.header), E_INVALIDARG);
    // The GUID_XAxis object on space is passed over. Items carry the format's offsets, space 0 and
    // enter 1; A has no object, so it gives no item.
    Format twoKeys({{&GUID_Key, 0, space, 0}, {&GUID_XAxis, 1, space, 0}, {&GUID_Key, 1, enter, 0}}, 2);
    ASSERT_EQ(keyboard->SetDataFormat(&twoKeys.header), DI_OK);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);

    PushKey(mWindow, SDL_SCANCODE_SPACE, true);
    PushKey(mWindow, SDL_SCANCODE_A, true);
    PushKey(mWindow, SDL_SCANCODE_RETURN, true);
    DispatchPendingEvents();
    EXPECT_EQ(OffsetsAndData(Drain(keyboard.operator->())), (std::vector<Item>{{0, 0x80}, {1, 0x80}}));
    BYTE packet[3] = {0x11, 0x22, 0x33};
    // Only the two bytes asked for are written; the third keeps its 0x33.
    ASSERT_EQ(keyboard->GetDeviceState(2, packet), DI_OK);
    EXPECT_EQ(packet[0], 0x80);
    EXPECT_EQ(packet[1], 0x80);
    EXPECT_EQ(packet[2], 0x33) << "nothing past the size given";

    // Refused again: no key is reported at all.
    ASSERT_EQ(keyboard->SetDataFormat(&refused.header), E_INVALIDARG);
    PushKey(mWindow, SDL_SCANCODE_SPACE, false);
    DispatchPendingEvents();
    EXPECT_TRUE(Drain(keyboard.operator->()).empty());
}

TEST_F(DirectInputDevices, TheKeyboardAcquiredLastKeepsItsInputWhenAnEarlierOneLetsGo)
{
    // Both keyboards take the same window exclusively.
    Device<DirectInputKeyboardDevice8> first, second;
    for (auto* keyboard : {first.operator->(), second.operator->()}) {
        ASSERT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
        ASSERT_EQ(keyboard->SetCooperativeLevel(FakeHwnd(0xC0), DISCL_EXCLUSIVE), DI_OK);
        ASSERT_EQ(keyboard->Acquire(), DI_OK);
    }
    // The receiver and one exclusive count belong to the second keyboard, so Q (0x10) still
    // reaches it.
    EXPECT_EQ(first->Unacquire(), DI_OK);
    EXPECT_NE(gKeyboardEventReceiver, nullptr);
    EXPECT_EQ(gDirectInputKeyboardExclusive, 1);
    PushKey(mWindow, SDL_SCANCODE_Q, true);
    DispatchPendingEvents();
    EXPECT_EQ(OffsetsAndData(Drain(second.operator->())), (std::vector<Item>{{0x10, 0x80}}));
    // Releasing without Unacquire still clears the receiver and the exclusive count.
    second.Release();
    EXPECT_EQ(gKeyboardEventReceiver, nullptr);
    EXPECT_EQ(gDirectInputKeyboardExclusive, 0);
}

// What one mouse format gives for a move of (10, -4), a left click and one
// wheel notch.
struct MouseCase {
    const char* name;
    Format format;
    std::vector<Item> items;
    // The packet's 32-bit words after the events, then after a second
    // read, each with the caller's canary word past the packet.
    std::vector<LONG> state;
    std::vector<LONG> stateAgain;
};

// Fills the words beforehand; a word that still holds it was not written by GetDeviceState.
constexpr LONG kCanary = LONG(0xCCCCCCCC);

TEST_F(DirectInputDevices, TheMouseReadsAnyFormatObjectByObject)
{
    const DWORD any = DIDFT_ANYINSTANCE;
    // Standard format: relative axes report motion since the last read, so the second read is
    // zeros. One wheel notch is 120. The button word is 0 because the click was released.
    MouseCase cases[] = {
        {"the standard format: motion since the last read",
         Format(std::vector<DIOBJECTDATAFORMAT>(c_dfDIMouse.rgodf, c_dfDIMouse.rgodf + c_dfDIMouse.dwNumObjs), 16),
         {{0, 10}, {4, DWORD(-4)}, {12, 0x80}, {12, 0}, {8, 120}},
         {10, -4, 120, 0, kCanary},
         {0, 0, 0, 0, kCanary}},
        {"absolute axes report totals",
         Format({{&GUID_XAxis, 0, DIDFT_ABSAXIS | any, 0}, {&GUID_YAxis, 4, DIDFT_ABSAXIS | any, 0},
                 {&GUID_ZAxis, 8, DIDFT_ABSAXIS | any, 0}},
                12, 0),
         {{0, 10}, {4, DWORD(-4)}, {8, 120}},
         {10, -4, 120, kCanary},
         {10, -4, 120, kCanary}},
        {"axes without GUIDs are read in turn but give no items; no wheel object, no wheel; a third button of "
         "another kind is no button",
         Format({{nullptr, 0, DIDFT_RELAXIS | any, 0}, {nullptr, 4, DIDFT_RELAXIS | any, 0},
                 {&GUID_Button, 8, DIDFT_BUTTON | any, 0}, {nullptr, 9, DIDFT_BUTTON | any, 0},
                 {&GUID_Key, 10, DIDFT_BUTTON | any, 0}},
                12),
         {{8, 0x80}, {8, 0}},
         {10, -4, 0, kCanary},
         {0, 0, 0, kCanary}},
        {"objects past the packet are not written",
         Format({{&GUID_XAxis, 0, DIDFT_RELAXIS | any, 0}, {&GUID_YAxis, 6, DIDFT_RELAXIS | any, 0},
                 {nullptr, 8, DIDFT_BUTTON | any, 0}},
                8),
         {{0, 10}, {6, DWORD(-4)}, {8, 0x80}, {8, 0}},
         {10, 0, kCanary},
         {0, 0, kCanary}},
    };
    // Each case gets a fresh device; the second read shows whether its axes are relative or
    // absolute.
    for (MouseCase& c : cases) {
        SCOPED_TRACE(c.name);
        Device<DirectInputMouseDevice8> mouse;
        ASSERT_EQ(mouse->SetDataFormat(&c.format.header), DI_OK);
        ASSERT_EQ(mouse->Acquire(), DI_OK);
        PushMotion(mWindow, 20, 20, 10, -4);
        PushButton(mWindow, SDL_BUTTON_LEFT, true);
        PushButton(mWindow, SDL_BUTTON_LEFT, false);
        PushWheel(mWindow, 1.0f);
        DispatchPendingEvents();
        EXPECT_EQ(OffsetsAndData(Drain(mouse.operator->())), c.items);
        for (const std::vector<LONG>* expected : {&c.state, &c.stateAgain}) {
            std::vector<LONG> words(expected->size(), kCanary);
            ASSERT_EQ(mouse->GetDeviceState(c.format.header.dwDataSize, words.data()), DI_OK);
            EXPECT_EQ(words, *expected);
        }
    }
}

TEST_F(DirectInputDevices, AnAcquiredMouseHidesTheCursorUntilItIsReleased)
{
    int count = Cursor_DisplayCount();
    Device<DirectInputMouseDevice8> mouse;
    // With no data format, Acquire fails and leaves the cursor count alone.
    EXPECT_EQ(mouse->Acquire(), E_INVALIDARG) << "no format yet";
    EXPECT_EQ(Cursor_DisplayCount(), count);
    ASSERT_EQ(mouse->SetDataFormat(&c_dfDIMouse), DI_OK);
    ASSERT_EQ(mouse->SetCooperativeLevel(FakeHwnd(0xC0), DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    ASSERT_EQ(mouse->Acquire(), DI_OK);
    DispatchPendingEvents();
    // The cursor is hidden only once the events are dispatched.
    EXPECT_EQ(Cursor_DisplayCount(), count - 1);
    EXPECT_TRUE(host::Cursor::IsHidden());
    EXPECT_EQ(gDirectInputMouseExclusive, 1);
    // Released without Unacquire.
    mouse.Release();
    DispatchPendingEvents();
    EXPECT_EQ(Cursor_DisplayCount(), count);
    EXPECT_FALSE(host::Cursor::IsHidden());
    EXPECT_FALSE(host::Cursor::IsDetached());
    EXPECT_EQ(gDirectInputMouseExclusive, 0);
    EXPECT_EQ(gMouseEventReceiver, nullptr);
}

TEST_F(DirectInputDevices, TheOlderMouseNumbersOnlyItsMotionAndBalancesItsCursorHides)
{
    int count = Cursor_DisplayCount();
    {
        // This mouse hides the cursor once on creation and again on Acquire.
        Device<DirectInputMouseDevice7> mouse;
        EXPECT_EQ(Cursor_DisplayCount(), count - 1) << "hidden while it exists";
        void* same = nullptr;
        // QueryInterface returns the same object with a reference added, so this Release leaves
        // one.
        EXPECT_EQ(mouse->QueryInterface(&IID_IDirectInputDevice2A, &same), S_OK);
        EXPECT_EQ(same, mouse.operator->());
        EXPECT_EQ(mouse->Release(), 1u);
        ASSERT_EQ(mouse->Acquire(), DI_OK);
        EXPECT_EQ(Cursor_DisplayCount(), count - 2);
        gDirectInputSequenceCount = 7;
        PushMotion(mWindow, 20, 20, 3, 0);
        PushButton(mWindow, SDL_BUTTON_RIGHT, true);
        PushWheel(mWindow, -1.0f);
        DispatchPendingEvents();
        Items items = Drain(mouse.operator->());
        // Only the motion items carry the counter's 7; the right button (offset 13) and the wheel
        // (-120) have sequence 0.
        EXPECT_EQ(OffsetsAndData(items), (std::vector<Item>{{0, 3}, {4, 0}, {13, 0x80}, {8, DWORD(-120)}}));
        ASSERT_EQ(items.size(), 4u);
        EXPECT_EQ(items[0].dwSequence, 7u);
        EXPECT_EQ(items[1].dwSequence, 7u);
        EXPECT_EQ(items[2].dwSequence, 0u);
        EXPECT_EQ(items[3].dwSequence, 0u);
        DIMOUSESTATE state;
        // A size one byte short and a null buffer are both refused before any state is written.
        EXPECT_EQ(mouse->GetDeviceState(sizeof state - 1, &state), DIERR_INVALIDPARAM);
        EXPECT_EQ(mouse->GetDeviceState(sizeof state, nullptr), DIERR_INVALIDPARAM);
        ASSERT_EQ(mouse->GetDeviceState(sizeof state, &state), DI_OK);
        EXPECT_EQ(state.lX, 3);
        EXPECT_EQ(state.lZ, -120);
        EXPECT_EQ(state.rgbButtons[1], 0x80);
        // The application remembers held buttons across tests.
        PushButton(mWindow, SDL_BUTTON_RIGHT, false);
        DispatchPendingEvents();
    }
    // Leaving the scope destroys the device, which undoes both hides and unregisters.
    EXPECT_EQ(Cursor_DisplayCount(), count);
    EXPECT_EQ(gMouseEventReceiver, nullptr);
}

// A receiver that records calls made after it was unregistered, and takes
// its time inside each call so that a release often lands during one.
class WatchedKeyboard final : public DirectKeyboardEventReceiver {
public:
    void ProcessKeyDown(unsigned long, unsigned short) override { Call(); }
    void ProcessKeyUp(unsigned long, unsigned short) override { Call(); }
    void ReleaseFunctionKeys(unsigned long*) override { Call(); }

    std::atomic<bool> released{false};
    std::atomic<int> callsAfterRelease{0};
    std::atomic<int> calls{0};

private:
    void Call()
    {
        ++calls;
        std::this_thread::yield();
        if (released.load())
            ++callsAfterRelease;
    }
};

// One thread builds, acquires and releases devices while the main thread streams motion and key
// events through the dispatcher. Each round then waits for a watched receiver to get at least one
// call before unregistering it, so watchedCalls reaches kRounds.
TEST_F(DirectInputDevices, DevicesReleasedOnAnotherThreadAreNeverCalledAfterwards)
{
    constexpr int kRounds = 60;
    constexpr int kEventsPerBatch = 50;
    std::atomic<bool> done{false};
    std::atomic<int> watchedViolations{0};
    std::atomic<int> watchedCalls{0};
    std::thread releaser([&] {
        for (int round = 0; round < kRounds; ++round) {
            auto* keyboard = new DirectInputKeyboardDevice8();
            auto* mouse = new DirectInputMouseDevice8();
            keyboard->SetDataFormat(&c_dfDIKeyboard);
            mouse->SetDataFormat(&c_dfDIMouse);
            // Odd rounds take the mouse exclusively and unacquire it before release; even rounds
            // release it while acquired. The keyboard is never unacquired.
            mouse->SetCooperativeLevel(FakeHwnd(0xC0), round % 2 ? DISCL_EXCLUSIVE : DISCL_NONEXCLUSIVE);
            keyboard->Acquire();
            mouse->Acquire();
            std::this_thread::yield();
            // Every other round the devices go without Unacquire.
            if (round % 2)
                mouse->Unacquire();
            keyboard->Release();
            mouse->Release();

            WatchedKeyboard watched;
            InputReceivers_RegisterKeyboard(&watched, false);
            while (watched.calls.load() == 0 && !done.load())
                std::this_thread::yield();
            InputReceivers_UnregisterKeyboard(&watched);
            watched.released = true;
            std::this_thread::yield();
            watchedViolations += watched.callsAfterRelease.load();
            watchedCalls += watched.calls.load();
        }
        done = true;
    });
    int events = 0;
    while (!done.load()) {
        for (int i = 0; i < kEventsPerBatch; ++i) {
            PushMotion(mWindow, 20 + i % 2, 20, 1, 1);
            // L and K alternate, pressed for i%4 of 0 or 1 and released for 2 or 3.
            PushKey(mWindow, i % 2 ? SDL_SCANCODE_K : SDL_SCANCODE_L, i % 4 < 2);
        }
        events += 2 * kEventsPerBatch;
        DispatchPendingEvents();
    }
    releaser.join();
    // One last dispatch after the join; every receiver and exclusive count must be back to empty
    // and zero.
    DispatchPendingEvents();
    EXPECT_GE(events, 2 * kEventsPerBatch);
    EXPECT_GE(watchedCalls.load(), kRounds);
    EXPECT_EQ(watchedViolations.load(), 0);
    EXPECT_EQ(gKeyboardEventReceiver, nullptr);
    EXPECT_EQ(gMouseEventReceiver, nullptr);
    EXPECT_EQ(gDirectInputKeyboardExclusive, 0);
    EXPECT_EQ(gDirectInputMouseExclusive, 0);
}

} // namespace
