// The game's mouse cursors: Qin_Cursor objects holding one host cursor
// picture per frame, made from cursor files (.cur and animated .ani), from
// an icon record behind an HICON, or from ARGB pixels (the Direct3D device
// cursor), and the once-per-idle-turn tick that animates the current one.
//
// Every live cursor and icon record is listed in one registry under one
// lock; a handle is used only while it is listed, so a freed, foreign or
// made-up value finds nothing. The current cursor is set, shown and
// destroyed on the main thread only, where the tick reads it too.
#pragma once

#include "common/wingdi.h"
#include "common/winuser.h"
#include "host/cursor.h"

#include <cstdint>
#include <vector>

struct ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
};
static_assert(sizeof(ICONINFO) == 20);

constexpr DWORD ERROR_INVALID_CURSOR_HANDLE = 1402;
constexpr std::uint32_t kQinCursorMagic = 0xF67D4281;

// One frame's picture as the runtime keeps it: straight BGRA, top row
// first, and the mask (a set bit is a transparent pixel) as bytes, one per
// pixel.
struct CursorPicture {
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<std::uint8_t> bgra;
};

class Qin_Cursor {
public:
    // The magic word first: a handle whose first word is it is a cursor.
    std::uint32_t mMagic = kQinCursorMagic;

    Qin_Cursor() = default;
    explicit Qin_Cursor(host::StandardCursor shape);
    ~Qin_Cursor();
    Qin_Cursor(const Qin_Cursor&) = delete;
    Qin_Cursor& operator=(const Qin_Cursor&) = delete;

    // Game code may read the object: it lives below 2 GB.
    static void* operator new(std::size_t bytes) noexcept;
    static void operator delete(void* object);

    // 1 loaded, 0 a damaged file, 2 a file that cannot be opened.
    int LoadFromFile(const char* path, int width, int height);
    // The same over the bytes of a file.
    bool LoadFromBytes(const std::uint8_t* bytes, std::uint32_t size, int width, int height);
    bool CreateFromARGBData(const void* pixels, std::uint32_t pitch, std::uint32_t width, std::uint32_t height,
                            std::uint32_t hotX, std::uint32_t hotY);
    bool CreateFromHIcon(HICON icon);
    bool FillInIconInfo(ICONINFO* info) const;
    // Main thread only.
    void Set();
    void Tick();

    bool IsSystemCursor() const { return mIsSystemCursor; }
    HICON SourceIcon() const { return mSourceIcon; }
    int FrameCount() const { return int(mFrames.size()); }
    const CursorPicture& Picture(int frame) const { return mPictures[std::size_t(frame)]; }
    std::uint32_t AnimationLength() const { return mAnimationLength; }

private:
    void Clean();
    bool AddFrame(CursorPicture picture);

    bool mIsSystemCursor = false;
    host::StandardCursor mSystemShape = host::StandardCursor::Arrow;
    std::vector<host::CursorImage*> mFrames;
    std::vector<CursorPicture> mPictures;
    std::vector<std::int32_t> mSequence;
    std::vector<std::uint32_t> mRates;
    std::uint32_t mNumSteps = 0;
    std::uint32_t mDisplayRate = 0;
    std::uint32_t mAnimationLength = 0;
    std::uint64_t mAnimationStart = 0;
    bool mAnimating = false;
    // Loaded from a cursor file: GetIconInfo can describe it.
    bool mFromFile = false;
    HICON mSourceIcon = nullptr;
};

// The step an animation shows `elapsed` milliseconds into its cycle: with
// per-step rates (jiffies, 1/60 s) the first step whose rate the jiffies
// so far do not exceed, else jiffies / displayRate; -1 when none does.
int CursorAnimation_StepAt(const std::vector<std::uint32_t>& rates, std::uint32_t steps, std::uint32_t displayRate,
                           std::uint32_t elapsed);
// The frame shown `elapsed` milliseconds after the animation started: the
// cycle wraps at `length`, a step's frame is its sequence entry (or the
// step itself); a cycle of no length stays on frame 0. -1 when no step
// qualifies.
int CursorAnimation_FrameAt(const std::vector<std::uint32_t>& rates, const std::vector<std::int32_t>& sequence,
                            std::uint32_t steps, std::uint32_t displayRate, std::uint32_t length,
                            std::uint64_t elapsed);

// The registry of cursors and icon records.
bool CursorRegistry_IsCursor(const void* handle);
bool CursorRegistry_IsIconRecord(const void* handle);
void CursorRegistry_AddIconRecord(void* record);
void CursorRegistry_RemoveIconRecord(void* record);
// The cursor made from an icon record, or null.
Qin_Cursor* GetQinCursorByWindowsCursor(HICON icon);

// The current cursor: set by SetCursor (which answers the previous one),
// read on the main thread by the tick and by MainThreadSide_ApplyCurrentCursor.
Qin_Cursor* Cursor_Current();
Qin_Cursor* Cursor_ExchangeCurrent(Qin_Cursor* cursor);
// Destroys a cursor on the main thread, after its last use there (the
// current cursor becomes none when it was this one).
void Cursor_Destroy(Qin_Cursor* cursor);

// The Direct3D device shows the cursor itself: ShowCursor's count does
// not hide it.
void Qin_Int_SetCursor_DirectXDriven(bool driven);
bool Cursor_IsDirectXDriven();
// Ticks from now the host arrow is set once and the game cursor applied
// again (after a display-mode change moved the pointer).
void Cursor_EnforceResetAfterTicks(int ticks);
// Every idle turn of the main loop, on the main thread.
void Qin_Animated_Cursor_Tick();
void MainThreadSide_ApplyCurrentCursor();
