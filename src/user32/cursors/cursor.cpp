/*
 * Builds and tracks the game's cursors. Each Qin_Cursor turns CursorPicture frames into host
 * cursor images, taken from a parsed cursor file, from ARGB pixels or from an icon record, and it
 * picks the frame to show from the elapsed milliseconds. A Qin_Cursor is listed in a registry set
 * from its allocation in operator new until its destructor runs. Icon records are listed by
 * whoever creates them. Handle lookups go through those sets under sRegistryLock, which also
 * guards the current cursor. SetCursor swaps the current cursor; the main loop's
 * Qin_Animated_Cursor_Tick applies it once and then only advances its animation, optionally after
 * a countdown that first resets the host to the arrow.
 */
#include "user32/cursors/cursor.h"

#include "common/comobject.h"
#include "common/logging.h"
#include "gdi32/bitmaps.h"
#include "gdi32/gdiObjects.h"
#include "host/app.h"
#include "host/clock.h"
#include "user32/cursors/cursorFiles.h"
#include "user32/cursors/iconRecord.h"
#include "user32/input/cursorDisplay.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_set>
#include <utility>

namespace {

// One lock for the registry of cursors and icon records and the current
// cursor.
std::mutex sRegistryLock;
// Addresses of every Qin_Cursor allocated through operator new and not yet destroyed. Membership
// here, not the magic word, is what lets a raw handle be used as a cursor.
std::unordered_set<const void*> sQinCursors;
// Icon records added by CursorRegistry_AddIconRecord and not yet removed by
// CursorRegistry_RemoveIconRecord.
std::unordered_set<const void*> sIconRecords;
// Read and written only under sRegistryLock. The destructor clears it when the current cursor
// itself is destroyed.
Qin_Cursor* gCurrentCursor = nullptr;

// Stored and read only here. Setting it also notifies the display side through
// Cursor_VisibilityChanged.
std::atomic<bool> sCursorIsDirectXDriven{false};
// A countdown in ticks. On the tick that takes it from 1 to 0, the host arrow is set and the game
// cursor is fully applied again on that same tick.
std::atomic<int> sSetTicksToEnforceCursorReset{0};
// Main thread only.
bool sGameCursorWasSetLastTime = false;
// Created on first use by SetHostArrow and kept afterwards; nothing here releases it.
host::CursorImage* sArrow = nullptr;

// Swaps the first and third byte of each 4-byte pixel. For example, B,G,R,A = 10,20,30,255 becomes
// 30,20,10,255. Bytes past the last whole pixel stay zero.
std::vector<std::uint8_t> RgbaFromBgra(const CursorPicture& picture)
{
    std::vector<std::uint8_t> rgba(picture.bgra.size());
    for (std::size_t at = 0; at + 3 < rgba.size(); at += 4) {
        rgba[at] = picture.bgra[at + 2];
        rgba[at + 1] = picture.bgra[at + 1];
        rgba[at + 2] = picture.bgra[at];
        rgba[at + 3] = picture.bgra[at + 3];
    }
    return rgba;
}

void SetHostArrow()
{
    if (!sArrow)
        sArrow = host::Cursor::CreateStandard(host::StandardCursor::Arrow);
    host::Cursor::Set(sArrow);
}

} // namespace

// A system cursor has one host standard image and one empty picture. FillInIconInfo refuses it,
// Set shows its single image directly, and Tick ignores it.
Qin_Cursor::Qin_Cursor(host::StandardCursor shape) : mIsSystemCursor(true), mSystemShape(shape)
{
    mFrames.push_back(host::Cursor::CreateStandard(shape));
    mPictures.emplace_back();
}

// Releases the host images first, then leaves the registry. The current cursor is cleared under
// the same lock, so a later tick cannot pick this object up.
Qin_Cursor::~Qin_Cursor()
{
    Clean();
    std::lock_guard<std::mutex> guard(sRegistryLock);
    sQinCursors.erase(this);
    if (gCurrentCursor == this)
        gCurrentCursor = nullptr;
}

// Allocates through Com_Allocate and lists the address before the constructor runs. It answers
// null on failure instead of throwing, which is why callers test the result of new.
void* Qin_Cursor::operator new(std::size_t bytes) noexcept
{
    void* object = Com_Allocate(SIZE_T(bytes), true);
    if (object) {
        // Listed from construction on: a loading cursor is a cursor too.
        std::lock_guard<std::mutex> guard(sRegistryLock);
        sQinCursors.insert(object);
    }
    return object;
}

// Pairs with operator new. The registry entry has already been removed by the destructor, which
// runs before this.
void Qin_Cursor::operator delete(void* object)
{
    Com_Free(object);
}

// Releases every host image and resets the frame and animation state. mDisplayRate,
// mAnimationLength, mSourceIcon and the system-cursor fields keep their values.
void Qin_Cursor::Clean()
{
    for (host::CursorImage* frame : mFrames)
        host::Cursor::Release(frame);
    mFrames.clear();
    mPictures.clear();
    mSequence.clear();
    mRates.clear();
    mNumSteps = 0;
    mAnimating = false;
    mFromFile = false;
}

// Gives the host an RGBA copy but keeps the BGRA picture, so mFrames and mPictures stay
// index-aligned. On failure neither vector grows.
bool Qin_Cursor::AddFrame(CursorPicture picture)
{
    std::vector<std::uint8_t> rgba = RgbaFromBgra(picture);
    host::CursorImage* image =
        host::Cursor::CreateColor(rgba.data(), picture.width, picture.height, picture.hotX, picture.hotY);
    if (!image)
        return false;
    mFrames.push_back(image);
    mPictures.push_back(std::move(picture));
    return true;
}

// Drops any earlier frames first. If one frame fails, every frame added so far is released and the
// cursor is left empty. A plain .cur file arrives as one frame with steps 1 and length 0.
bool Qin_Cursor::LoadFromBytes(const std::uint8_t* bytes, std::uint32_t size, int width, int height)
{
    Clean();
    CursorAnimation animation;
    if (!CursorFile_Read(bytes, size, width, height, &animation))
        return false;
    for (CursorPicture& picture : animation.frames) {
        if (!AddFrame(std::move(picture))) {
            Clean();
            return false;
        }
    }
    mSequence = std::move(animation.sequence);
    mRates = std::move(animation.rates);
    mNumSteps = animation.steps;
    mDisplayRate = animation.displayRate;
    mAnimationLength = animation.length;
    mFromFile = true;
    return true;
}

// Passes 2 (cannot open) straight through. A failed read and a failed parse both answer 0 and
// leave the cursor empty.
int Qin_Cursor::LoadFromFile(const char* path, int width, int height)
{
    std::vector<std::uint8_t> bytes;
    int read = CursorFile_ReadWhole(path, &bytes);
    if (read == 2) {
        Qin_Log(QIN_LOG_WARNING, "Failed to open file '%s' to load cursor!", path);
        return 2;
    }
    if (read != 1 || !LoadFromBytes(bytes.data(), std::uint32_t(bytes.size()), width, height)) {
        Qin_Log(QIN_LOG_WARNING, "Failed to load cursor %p from file: %s", static_cast<void*>(this), path);
        Clean();
        return 0;
    }
    return 1;
}

// Copies rows by pitch into a tightly packed picture, keeping the byte order as given with alpha
// at byte 3. Pixels with zero alpha stay all zero. For example, width 32 gives 128 bytes per
// output row, and any pitch of 128 or more is accepted. The size checks come before pitch < width
// * 4, so that product is at most 1024.
bool Qin_Cursor::CreateFromARGBData(const void* pixels, std::uint32_t pitch, std::uint32_t width,
                                    std::uint32_t height, std::uint32_t hotX, std::uint32_t hotY)
{
    Clean();
    if (!pixels || width == 0 || height == 0 || width > 256 || height > 256 || pitch < width * 4)
        return false;
    CursorPicture picture{int(width), int(height), int(hotX), int(hotY), {}};
    picture.bgra.resize(std::size_t(width) * height * 4);
    for (std::uint32_t row = 0; row < height; ++row) {
        const auto* in = static_cast<const std::uint8_t*>(pixels) + std::size_t(row) * pitch;
        std::uint8_t* out = picture.bgra.data() + std::size_t(row) * width * 4;
        for (std::uint32_t x = 0; x < width; ++x, in += 4, out += 4)
            if (in[3])
                std::copy(in, in + 4, out);
    }
    return AddFrame(std::move(picture));
}

// Builds one frame from the record's picture and stores the handle, which
// GetQinCursorByWindowsCursor later matches so the same HICON finds this cursor again.
bool Qin_Cursor::CreateFromHIcon(HICON icon)
{
    Clean();
    CursorPicture picture;
    if (!IconRecord_Picture(icon, &picture) || !AddFrame(std::move(picture)))
        return false;
    mSourceIcon = icon;
    return true;
}

// Describes only the first frame of a non-system cursor loaded from a file. On success the caller
// receives two new bitmaps.
bool Qin_Cursor::FillInIconInfo(ICONINFO* info) const
{
    if (mIsSystemCursor || mPictures.empty())
        return false;
    if (!mFromFile) {
        Qin_Log(QIN_LOG_ERROR,
                "Qin_Cursor %p doesn't have mask bitmap! You need to add the code that creates it in Qin_Cursor's "
                "constructing method used by the game. Look for 'TO DO' in cursor.",
                static_cast<const void*>(this));
        return false;
    }
    const CursorPicture& picture = mPictures.front();
    // The colour as 32-bit pixels; the mask from the transparent pixels,
    // in plain bitmap rows (WORD-aligned, top row first).
    HBITMAP colour = Qin_CreateBitmap(picture.width, picture.height, 1, 32, picture.bgra.data());
    std::size_t maskRow = std::size_t(Bitmap_PlainRowBytes(picture.width, 1));
    std::vector<std::uint8_t> mask(maskRow * std::size_t(picture.height), 0);
    // A set mask bit marks a pixel with zero alpha, and bit 7 of each byte is the leftmost pixel.
    // For example, x = 10 sets 0x20 in byte 1 of its row.
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (picture.bgra[(std::size_t(y) * picture.width + x) * 4 + 3] == 0)
                mask[std::size_t(y) * maskRow + std::size_t(x) / 8] |= std::uint8_t(0x80 >> (x % 8));
    HBITMAP maskBitmap = Qin_CreateBitmap(picture.width, picture.height, 1, 1, mask.data());
    // Either both bitmaps are returned or neither is; a lone survivor is deleted.
    if (!colour || !maskBitmap) {
        if (colour)
            Qin_DeleteObject(colour);
        if (maskBitmap)
            Qin_DeleteObject(maskBitmap);
        return false;
    }
    // fIcon FALSE marks a cursor, whose hotspot fields are meaningful.
    info->fIcon = FALSE_;
    info->xHotspot = DWORD(picture.hotX);
    info->yHotspot = DWORD(picture.hotY);
    info->hbmColor = colour;
    info->hbmMask = maskBitmap;
    return true;
}

// One frame is set at once. Several frames go through Tick, which starts the animation clock on
// its first call.
void Qin_Cursor::Set()
{
    if (mFrames.empty())
        return;
    if (mFrames.size() == 1) {
        host::Cursor::Set(mFrames.front());
        return;
    }
    Tick();
}

// Converts milliseconds to jiffies by * 3 / 50 (1000 ms is 60), using a 64-bit intermediate. With
// rates {10, 20} and 500 ms, jiffies is 30: step 0 uses up 10, and the remaining 20 is not above
// 20, so the step is 1. Without rates, displayRate 5 and 500 ms give 30 / 5 = 6, clamped to steps
// - 1.
int CursorAnimation_StepAt(const std::vector<std::uint32_t>& rates, std::uint32_t steps, std::uint32_t displayRate,
                           std::uint32_t elapsed)
{
    std::uint32_t jiffies = std::uint32_t(std::uint64_t(elapsed) * 3 / 50);
    if (!rates.empty()) {
        for (std::uint32_t step = 0; step < steps && step < rates.size(); ++step) {
            if (jiffies <= rates[step])
                return int(step);
            jiffies -= rates[step];
        }
        return -1;
    }
    // Without rates, a zero displayRate stays on step 0, and zero steps means no step at all.
    if (displayRate == 0 || steps == 0)
        return steps ? 0 : -1;
    std::uint32_t step = jiffies / displayRate;
    return step < steps ? int(step) : int(steps - 1);
}

int CursorAnimation_FrameAt(const std::vector<std::uint32_t>& rates, const std::vector<std::int32_t>& sequence,
                            std::uint32_t steps, std::uint32_t displayRate, std::uint32_t length,
                            std::uint64_t elapsed)
{
    // A length of 0 is what a one-frame file produces; it stays on frame 0.
    if (length == 0)
        return 0;
    // Wrapping at length before narrowing keeps the value within 32 bits.
    int step = CursorAnimation_StepAt(rates, steps, displayRate, std::uint32_t(elapsed % length));
    if (step < 0)
        return -1;
    return sequence.empty() ? step : sequence[std::size_t(step)];
}

// Time is monotonic milliseconds. The first Tick after construction or Clean records the start, so
// a newly loaded animation begins at its first step.
void Qin_Cursor::Tick()
{
    if (mIsSystemCursor || mFrames.size() < 2)
        return;
    std::uint64_t now = host::Clock::MonotonicNanoseconds() / 1000000;
    if (!mAnimating) {
        mAnimating = true;
        mAnimationStart = now;
    }
    int frame =
        CursorAnimation_FrameAt(mRates, mSequence, mNumSteps, mDisplayRate, mAnimationLength, now - mAnimationStart);
    // Loading checked every sequence entry against the frames.
    if (frame < 0 || frame >= int(mFrames.size()))
        return;
    host::Cursor::Set(mFrames[std::size_t(frame)]);
}

// A null handle is never reported as a cursor, whatever the set holds.
bool CursorRegistry_IsCursor(const void* handle)
{
    std::lock_guard<std::mutex> guard(sRegistryLock);
    return handle && sQinCursors.count(handle);
}

bool CursorRegistry_IsIconRecord(const void* handle)
{
    std::lock_guard<std::mutex> guard(sRegistryLock);
    return handle && sIconRecords.count(handle);
}

void CursorRegistry_AddIconRecord(void* record)
{
    std::lock_guard<std::mutex> guard(sRegistryLock);
    sIconRecords.insert(record);
}

void CursorRegistry_RemoveIconRecord(void* record)
{
    std::lock_guard<std::mutex> guard(sRegistryLock);
    sIconRecords.erase(record);
}

// Scans every live cursor under the lock and returns the first whose SourceIcon equals icon. If
// several match, which one is found depends on the set's iteration order.
Qin_Cursor* GetQinCursorByWindowsCursor(HICON icon)
{
    std::lock_guard<std::mutex> guard(sRegistryLock);
    for (const void* listed : sQinCursors) {
        auto* cursor = static_cast<Qin_Cursor*>(const_cast<void*>(listed));
        if (cursor->SourceIcon() == icon)
            return cursor;
    }
    return nullptr;
}

Qin_Cursor* Cursor_Current()
{
    std::lock_guard<std::mutex> guard(sRegistryLock);
    return gCurrentCursor;
}

// Answers the previous current cursor. Applying the new one is left to the caller.
Qin_Cursor* Cursor_ExchangeCurrent(Qin_Cursor* cursor)
{
    std::lock_guard<std::mutex> guard(sRegistryLock);
    return std::exchange(gCurrentCursor, cursor);
}

// If RunWhileServed accepts the job, the deletion happens on the main thread; if it returns false,
// the object is deleted right here.
void Cursor_Destroy(Qin_Cursor* cursor)
{
    // The tick and the cursor's application run on the main thread: once
    // there, nothing else uses the cursor. After the main loop has ended
    // nothing does either.
    if (!host::MainThread::RunWhileServed([cursor] { delete cursor; }))
        delete cursor;
}

void Qin_Int_SetCursor_DirectXDriven(bool driven)
{
    sCursorIsDirectXDriven.store(driven);
    Cursor_VisibilityChanged();
}

bool Cursor_IsDirectXDriven()
{
    return sCursorIsDirectXDriven.load();
}

// A new count replaces any countdown in progress, and 0 or less stops it.
void Cursor_EnforceResetAfterTicks(int ticks)
{
    sSetTicksToEnforceCursorReset.store(ticks);
}

// Marks the cursor as set, so the next tick only advances its animation instead of setting it
// again.
void MainThreadSide_ApplyCurrentCursor()
{
    std::lock_guard<std::mutex> guard(sRegistryLock);
    if (gCurrentCursor) {
        gCurrentCursor->Set();
        sGameCursorWasSetLastTime = true;
    }
}

void Qin_Animated_Cursor_Tick()
{
    // Whether the pointer shows is ShowCursor's and SetCursor's business
    // (user32/input/cursorDisplay); the tick applies and animates.
    int reset = sSetTicksToEnforceCursorReset.load();
    // The compare-exchange lets only one decrement land for each observed value. The reset fires
    // on the tick that moves 1 to 0, so a count of 3 fires on the third tick. Clearing the flag
    // makes the code below apply the cursor in full on that tick.
    if (reset > 0 && sSetTicksToEnforceCursorReset.compare_exchange_strong(reset, reset - 1) && reset == 1) {
        SetHostArrow();
        sGameCursorWasSetLastTime = false;
    }
    std::lock_guard<std::mutex> guard(sRegistryLock);
    if (!gCurrentCursor)
        return;
    // After a reset, or before any apply, the cursor is set in full; otherwise only its animation
    // frame advances.
    if (sGameCursorWasSetLastTime) {
        gCurrentCursor->Tick();
    } else {
        gCurrentCursor->Set();
        sGameCursorWasSetLastTime = true;
    }
}
