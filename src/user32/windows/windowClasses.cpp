// The table of window classes the game registers, and the making and
// destroying of windows.
#include "user32/windows/windowClasses.h"

#include "common/comobject.h"
#include "common/fail.h"
#include "common/logging.h"
#include "host/window.h"
#include "kernel32/strings/atom.h"
#include "kernel32/strings/strings.h"
#include "user32/applicationServices.h"
#include "user32/controls/control.h"
#include "user32/display/metrics.h"
#include "user32/messages/messageQueue.h"
#include "user32/resources.h"
#include "user32/windows/window.h"
#include "user32/windows/windowMessaging.h"
#include "user32/windows/windowState.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Both Ex registrations compare the caller's cbSize with this exact value, and it is written back
// into every stored record. RegisterClassA and RegisterClassW fill it in themselves, so they pass
// that check.
constexpr UINT kClassRecordSize = sizeof(WNDCLASSEXA);
// The fixed height given to a combo box's rectangle, whatever height the caller asked for.
constexpr LONG kComboBoxHeight = 24;

// A name handed to the game: a copy below 2 GB, where game code may read
// it, made on first need and kept as long as its class.
class GameName {
public:
    GameName() = default;
    // Copying is refused because two copies would free the same block in their destructors.
    GameName(const GameName&) = delete;
    GameName& operator=(const GameName&) = delete;
    // The block is owned here, so a name handed out lives exactly as long as the ClassRecord that
    // holds this object.
    ~GameName() { Com_Free(mBlock); }

    // The copy of `text` in `unitSize`-byte units, made once; null when
    // there is no memory for it.
    const void* Of(const void* text, size_t units, size_t unitSize)
    {
        // Only the first call allocates and copies. Later calls return the same block whatever
        // `text` they pass, so each GameName must only ever be asked for one name. For 5 two-byte
        // units, 12 bytes are allocated and 10 are copied; the last unit is left as the allocator
        // gave it.
        if (!mBlock) {
            mBlock = Com_Allocate((units + 1) * unitSize, true);
            if (mBlock)
                std::memcpy(mBlock, text, units * unitSize);
        }
        return mBlock;
    }

private:
    // Null until the first successful Of; stays null if allocation failed, so the next call tries
    // again.
    void* mBlock = nullptr;
};

// One registered class: the game's structure with names of its own. The
// names in `wc` are the runtime's; the game is given the copies.
struct ClassRecord {
    // A copy of the caller's structure in which string names are repointed into className and
    // menuName below. Integer names keep their integer value.
    WNDCLASSEXA wc;
    // Empty when the class name is an integer; otherwise the storage lpszClassName points into.
    std::string className;
    std::string menuName;
    // Four lazily made copies: narrow and wide forms of the class and menu names, each made by its
    // own GameName.
    GameName narrowClassName;
    GameName narrowMenuName;
    GameName wideClassName;
    GameName wideMenuName;
};

// Indexed by atom - 0xC000; empty slots are null.
std::mutex sClassLock;
// Records sit behind unique_ptr, so a record never moves when the vector grows and the pointers
// `wc` keeps into its own strings stay valid. The table grows to the highest atom seen and only
// shrinks in WindowClasses_Reset.
std::vector<std::unique_ptr<ClassRecord>> gWindowClasses;

// Two passes through the converter. With length -1 the first call counts the terminator, so "ab"
// gives 3; the string is filled and then cut to 2. A failed count gives an empty string.
std::string Narrow(LPCWSTR wide)
{
    int size = Qin_WideCharToMultiByte(0, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string text(size_t(size), '\0');
    Qin_WideCharToMultiByte(0, 0, wide, -1, text.data(), size, nullptr, nullptr);
    text.resize(size_t(size) - 1);
    return text;
}

// A name argument that may be an integer (a resource id or an atom).
struct NameArgument {
    std::string text;
    LPCSTR pointer = nullptr;

    // Null and integer names are passed on as the same pointer value. For a string, `pointer`
    // points into this object's own `text`, so it is valid only while the NameArgument lives;
    // callers keep it in a local for the whole call.
    static NameArgument From(LPCWSTR wide)
    {
        NameArgument name;
        if (!wide || ResourceName_IsInteger(wide)) {
            name.pointer = reinterpret_cast<LPCSTR>(wide);
            return name;
        }
        name.text = Narrow(wide);
        name.pointer = name.text.c_str();
        return name;
    }
};

// With sClassLock held.
ClassRecord* RecordOf(ATOM atom)
{
    // Integer atoms have no slot. An atom past the end of the table, or one whose slot was emptied
    // by unregistering, also gives null.
    if (atom < kFirstStringAtom)
        return nullptr;
    size_t index = atom - kFirstStringAtom;
    return index < gWindowClasses.size() ? gWindowClasses[index].get() : nullptr;
}

// With sClassLock held: a name of the record as the game reads it, narrow
// or wide. An integer name is itself; a missing one null.
LPCSTR NarrowGameName(LPCSTR name, const std::string& text, GameName& copy)
{
    // Null and integer names are returned unchanged. A string name is copied once per record, so
    // repeated calls return the same pointer.
    if (!name || ResourceName_IsInteger(name))
        return name;
    return static_cast<LPCSTR>(copy.Of(text.c_str(), text.size(), 1));
}

LPCWSTR WideGameName(LPCSTR name, const std::string& text, GameName& copy)
{
    if (!name || ResourceName_IsInteger(name))
        return reinterpret_cast<LPCWSTR>(name);
    // The wide form is converted again on every call, but only the first conversion is ever
    // stored, because GameName::Of copies once.
    std::u16string wide = CodePage_AnsiToWide(text.c_str());
    return static_cast<LPCWSTR>(copy.Of(wide.c_str(), wide.size(), sizeof(WCHAR)));
}

// Each handle and procedure is cut to 32 bits for the log line; names go through
// ResourceName_ForLog so integer names print safely.
void LogClass(const char* function, const void* wcAddress, const WNDCLASSEXA& wc)
{
    Qin_Log(QIN_LOG_DEBUG, "%s( wc = %p )", function, wcAddress);
    Qin_Log(QIN_LOG_DEBUG, "            style: 0x%x", wc.style);
    Qin_Log(QIN_LOG_DEBUG, "      lpfnWndProc: 0x%x", unsigned(reinterpret_cast<std::uintptr_t>(wc.lpfnWndProc)));
    Qin_Log(QIN_LOG_DEBUG, "       cbClsExtra: 0x%x", unsigned(wc.cbClsExtra));
    Qin_Log(QIN_LOG_DEBUG, "       cbWndExtra: 0x%x", unsigned(wc.cbWndExtra));
    Qin_Log(QIN_LOG_DEBUG, "        hInstance: 0x%x", unsigned(reinterpret_cast<std::uintptr_t>(wc.hInstance)));
    Qin_Log(QIN_LOG_DEBUG, "            hIcon: 0x%x", unsigned(reinterpret_cast<std::uintptr_t>(wc.hIcon)));
    Qin_Log(QIN_LOG_DEBUG, "          hCursor: 0x%x", unsigned(reinterpret_cast<std::uintptr_t>(wc.hCursor)));
    Qin_Log(QIN_LOG_DEBUG, "    hbrBackground: 0x%x", unsigned(reinterpret_cast<std::uintptr_t>(wc.hbrBackground)));
    Qin_Log(QIN_LOG_DEBUG, "     lpszMenuName: '%s'", ResourceName_ForLog(wc.lpszMenuName).c_str());
    Qin_Log(QIN_LOG_DEBUG, "    lpszClassName: '%s'", ResourceName_ForLog(wc.lpszClassName).c_str());
    Qin_Log(QIN_LOG_DEBUG, "          hIconSm: 0x%x", unsigned(reinterpret_cast<std::uintptr_t>(wc.hIconSm)));
}

// `wc` is taken by value so its name pointers can be swapped for the record's own. Registering a
// name that is already registered yields the same atom and replaces the slot; the old record and
// any name copies it had given out are destroyed.
ATOM Register(const char* function, const void* wcAddress, WNDCLASSEXA wc)
{
    LogClass(function, wcAddress, wc);
    if (!wc.lpszClassName)
        return Qin_Fail(ATOM(0), ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "%s without a class name", function);
    ATOM atom = Qin_AddAtomA(wc.lpszClassName);
    if (!atom)
        return Qin_Fail(ATOM(0), ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "%s: no atom for the class '%s'", function,
                        ResourceName_ForLog(wc.lpszClassName).c_str());
    // "#123" names an integer atom, which has no place in the table.
    if (atom < kFirstStringAtom)
        return Qin_Fail(ATOM(0), ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "%s: the class name '%s' is an integer atom", function, ResourceName_ForLog(wc.lpszClassName).c_str());
    // The record is built outside the lock; only the table write below needs it.
    auto record = std::make_unique<ClassRecord>();
    record->wc = wc;
    record->wc.cbSize = kClassRecordSize;
    // An integer class name is left as its value and className stays empty, which ClassNameOf
    // relies on to refuse a name.
    if (!ResourceName_IsInteger(wc.lpszClassName)) {
        record->className = wc.lpszClassName;
        record->wc.lpszClassName = record->className.c_str();
    }
    if (wc.lpszMenuName && !ResourceName_IsInteger(wc.lpszMenuName)) {
        record->menuName = wc.lpszMenuName;
        record->wc.lpszMenuName = record->menuName.c_str();
    }
    std::lock_guard<std::mutex> guard(sClassLock);
    size_t index = atom - kFirstStringAtom;
    // For example, the atom kFirstStringAtom + 5 in an empty table makes the size 6, with slots 0
    // to 4 null.
    if (gWindowClasses.size() <= index)
        gWindowClasses.resize(index + 1);
    gWindowClasses[index] = std::move(record);
    return atom;
}

bool ValidExtras(UINT cbSize, int classExtra, int windowExtra)
{
    // cbSize must match exactly; negative extra-byte counts are refused, and zero is allowed.
    return cbSize == kClassRecordSize && classExtra >= 0 && windowExtra >= 0;
}

WNDCLASSEXA Widened(const WNDCLASSA& wc)
{
    // The plain structure has no small icon, so hIconSm is null and cbSize is the one ValidExtras
    // accepts.
    return WNDCLASSEXA{kClassRecordSize, wc.style, wc.lpfnWndProc, wc.cbClsExtra, wc.cbWndExtra, wc.hInstance,
                       wc.hIcon, wc.hCursor, wc.hbrBackground, wc.lpszMenuName, wc.lpszClassName, nullptr};
}

// The class of a window: its registered procedure and name, if any.
struct ClassInfo {
    bool registered = false;
    WNDPROC procedure = nullptr;
    std::string name;
};

// The procedure and name are copied out under the lock, so CreateWindowEx can use them after it is
// released. An unknown atom, including 0, gives `registered` false.
ClassInfo ClassOf(ATOM atom)
{
    std::lock_guard<std::mutex> guard(sClassLock);
    ClassRecord* record = RecordOf(atom);
    if (!record)
        return {};
    return {true, record->wc.lpfnWndProc, record->className};
}

bool SameName(LPCSTR a, const char* b)
{
    // Class names compare without regard to case, as strcasecmp does.
    return strcasecmp(a, b) == 0;
}

// The parent a creation record names; null for an unlisted parent.
HWND RecordParent(HWND parent, DWORD style)
{
    if (!parent)
        return nullptr;
    return (style & WS_CHILD) ? parent : Qin_GetAncestor(parent, GA_ROOT);
}

bool Refuses(WNDPROC procedure, HWND hwnd, UINT message, CREATESTRUCTA* create)
{
    // wParam is 0 and lParam is the creation structure. WM_NCCREATE refuses by returning 0;
    // WM_CREATE refuses by returning anything nonzero, such as -1.
    LRESULT answer = procedure(hwnd, message, 0, reinterpret_cast<LPARAM>(create));
    return message == WM_NCCREATE ? answer == 0 : answer != 0;
}

} // namespace

// --- Registration ---------------------------------------------------------------

ATOM WINAPI Qin_RegisterClassExA(const WNDCLASSEXA* wc)
{
    // The null check comes first because the log line reads cbSize only when `wc` exists.
    if (!wc || !ValidExtras(wc->cbSize, wc->cbClsExtra, wc->cbWndExtra))
        return Qin_Fail(ATOM(0), ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "RegisterClassExA( wc = %p ): size %u or extra bytes refused", static_cast<const void*>(wc),
                        wc ? wc->cbSize : 0u);
    // The structure is passed by value, so Register's changes never reach the caller's memory.
    return Register("RegisterClassExA", wc, *wc);
}

ATOM WINAPI Qin_RegisterClassExW(const WNDCLASSEXW* wc)
{
    if (!wc || !ValidExtras(wc->cbSize, wc->cbClsExtra, wc->cbWndExtra))
        return Qin_Fail(ATOM(0), ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "RegisterClassExW( wc = %p ): size %u or extra bytes refused", static_cast<const void*>(wc),
                        wc ? wc->cbSize : 0u);
    // Both narrowed names must outlive Register, which copies string names into the record before
    // returning.
    NameArgument className = NameArgument::From(wc->lpszClassName);
    NameArgument menuName = NameArgument::From(wc->lpszMenuName);
    // Unlike Widened, the small icon is kept here because the Ex structure has one.
    WNDCLASSEXA narrow{kClassRecordSize, wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance,
                       wc->hIcon, wc->hCursor, wc->hbrBackground, menuName.pointer, className.pointer, wc->hIconSm};
    return Register("RegisterClassExW", wc, narrow);
}

ATOM WINAPI Qin_RegisterClassA(const WNDCLASSA* wc)
{
    if (!wc)
        return Qin_Fail(ATOM(0), ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "RegisterClassA(NULL)");
    // Widened sets cbSize, so only the extra-byte counts can make the Ex path refuse.
    WNDCLASSEXA widened = Widened(*wc);
    return Qin_RegisterClassExA(&widened);
}

ATOM WINAPI Qin_RegisterClassW(const WNDCLASSW* wc)
{
    if (!wc)
        return Qin_Fail(ATOM(0), ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "RegisterClassW(NULL)");
    // cbSize is the narrow record size, the same constant RegisterClassExW checks against, so the
    // check passes.
    WNDCLASSEXW widened{kClassRecordSize, wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance,
                        wc->hIcon, wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName, nullptr};
    return Qin_RegisterClassExW(&widened);
}

BOOL WINAPI Qin_UnregisterClassA(LPCSTR name, HINSTANCE)
{
    // The atom is only looked up, never added; a null name skips the lookup and fails as an
    // unknown class.
    ATOM atom = name ? Qin_FindAtomA(name) : 0;
    if (!atom)
        return Qin_Fail(FALSE_, ERROR_CLASS_DOES_NOT_EXIST, QIN_LOG_WARNING, "UnregisterClassA('%s'): no such class",
                        ResourceName_ForLog(name).c_str());
    Qin_DeleteAtom(atom);
    // The record is moved out under the lock and destroyed when `removed` goes out of scope. Its
    // name copies are therefore freed after the lock is released.
    std::unique_ptr<ClassRecord> removed;
    {
        std::lock_guard<std::mutex> guard(sClassLock);
        if (RecordOf(atom))
            removed = std::move(gWindowClasses[atom - kFirstStringAtom]);
    }
    if (!removed)
        return Qin_Fail(FALSE_, ERROR_CLASS_DOES_NOT_EXIST, QIN_LOG_WARNING, "UnregisterClassA('%s'): not registered",
                        ResourceName_ForLog(name).c_str());
    return TRUE_;
}

BOOL WINAPI Qin_UnregisterClassW(LPCWSTR, HINSTANCE)
{
    return FALSE_;
}

bool Qin_Int_GetValueForAtom(ATOM atom, WNDCLASSEXA* copy)
{
    // The copy's name pointers point into the record, not into the caller's memory.
    std::lock_guard<std::mutex> guard(sClassLock);
    ClassRecord* record = RecordOf(atom);
    if (!record)
        return false;
    *copy = record->wc;
    return true;
}

UINT GetWindowClassStyle(ATOM atom)
{
    std::lock_guard<std::mutex> guard(sClassLock);
    ClassRecord* record = RecordOf(atom);
    // 0 for an unregistered or integer atom, the same value as a class that has no style bits.
    return record ? record->wc.style : 0;
}

void WindowClasses_Reset()
{
    // Destroying the records frees every name copy handed out, so pointers from earlier
    // GetClassInfo calls become invalid.
    std::lock_guard<std::mutex> guard(sClassLock);
    gWindowClasses.clear();
}

// --- Class queries ----------------------------------------------------------------

namespace {

// The atom of a class name (or of the integer name itself); 0 with the
// log line when there is none.
ATOM ClassAtomOf(LPCSTR name, const char* function)
{
    // An integer name is used directly as the atom. A string is looked up without being added, so
    // an unknown name gives 0, which RecordOf turns into null.
    ATOM atom = 0;
    if (name)
        atom = ResourceName_IsInteger(name) ? ATOM(reinterpret_cast<std::uintptr_t>(name)) : Qin_FindAtomA(name);
    if (!atom)
        Qin_Log(QIN_LOG_WARNING, "%s() couldn't find class named '%s'. Returning FALSE.", function,
                ResourceName_ForLog(name).c_str());
    return atom;
}

} // namespace

namespace {

// A class's WNDCLASSA or WNDCLASSW, its names as `names` gives them for the
// record (narrow or wide copies the record keeps).
template <typename Info, typename Names>
BOOL FillClassInfo(const char* function, LPCSTR name, Info* wndclass, Names names)
{
    // The atom is looked up before the lock is taken. The `names` callback runs under the lock
    // because it may make the record's name copies.
    if (!wndclass)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "%s() without a class structure", function);
    ATOM atom = ClassAtomOf(name, function);
    std::lock_guard<std::mutex> guard(sClassLock);
    ClassRecord* record = RecordOf(atom);
    if (!record)
        return Qin_Fail(FALSE_, ERROR_CLASS_DOES_NOT_EXIST, QIN_LOG_DEBUG, "%s('%s'): not registered", function,
                        ResourceName_ForLog(name).c_str());
    const WNDCLASSEXA& wc = record->wc;
    // The copies returned belong to the record, so the game's structure points at memory that
    // lives as long as the class.
    auto [menuName, className] = names(*record);
    *wndclass = {wc.style,  wc.lpfnWndProc, wc.cbClsExtra,    wc.cbWndExtra, wc.hInstance,
                 wc.hIcon,  wc.hCursor,     wc.hbrBackground, menuName,      className};
    return TRUE_;
}

} // namespace

BOOL WINAPI Qin_GetClassInfoA(HINSTANCE, LPCSTR name, WNDCLASSA* wndclass)
{
    return FillClassInfo("GetClassInfoA", name, wndclass, [](ClassRecord& record) {
        return std::pair(NarrowGameName(record.wc.lpszMenuName, record.menuName, record.narrowMenuName),
                         NarrowGameName(record.wc.lpszClassName, record.className, record.narrowClassName));
    });
}

// The names given out stay readable as long as the class is registered.
BOOL WINAPI Qin_GetClassInfoW(HINSTANCE, LPCWSTR name, WNDCLASSW* wndclass)
{
    // The wide name is narrowed only for the lookup; the answer carries the record's own wide
    // copies.
    NameArgument narrow = NameArgument::From(name);
    return FillClassInfo("GetClassInfoW", narrow.pointer, wndclass, [](ClassRecord& record) {
        return std::pair(WideGameName(record.wc.lpszMenuName, record.menuName, record.wideMenuName),
                         WideGameName(record.wc.lpszClassName, record.className, record.wideClassName));
    });
}

BOOL WINAPI Qin_GetClassInfoExA(HINSTANCE, LPCSTR, WNDCLASSEXA*)
{
    return FALSE_;
}

BOOL WINAPI Qin_GetClassInfoExW(HINSTANCE, LPCWSTR, WNDCLASSEXW*)
{
    return FALSE_;
}

// A window with no class atom answers 0 for every index. GCW_ATOM is answered from the window
// without taking the class lock.
static DWORD ClassLong(HWND hwnd, int index, bool unicode)
{
    WindowRef window = Window_Get(hwnd);
    if (!window || !window->mClassAtom)
        return 0;
    if (index == GCW_ATOM)
        return window->mClassAtom;
    std::lock_guard<std::mutex> guard(sClassLock);
    ClassRecord* record = RecordOf(window->mClassAtom);
    if (!record)
        return 0;
    const WNDCLASSEXA& wc = record->wc;
    // Handles and pointers are cut to their low 32 bits to fit the DWORD result.
    auto word = [](const void* pointer) { return DWORD(reinterpret_cast<std::uintptr_t>(pointer)); };
    switch (index) {
    case GCL_STYLE: return wc.style;
    case GCL_WNDPROC: return DWORD(reinterpret_cast<std::uintptr_t>(wc.lpfnWndProc));
    case GCL_CBCLSEXTRA: return DWORD(wc.cbClsExtra);
    case GCL_CBWNDEXTRA: return DWORD(wc.cbWndExtra);
    case GCL_HMODULE: return word(wc.hInstance);
    case GCL_HICON: return word(wc.hIcon);
    case GCL_HCURSOR: return word(wc.hCursor);
    case GCL_HBRBACKGROUND: return word(wc.hbrBackground);
    case GCL_MENUNAME:
        // The A form gives the record's narrow menu name copy; the W form gives 0.
        return unicode ? 0 : word(NarrowGameName(wc.lpszMenuName, record->menuName, record->narrowMenuName));
    case GCL_HICONSM: return word(wc.hIconSm);
    default: return 0;
    }
}

DWORD WINAPI Qin_GetClassLongA(HWND window, int index)
{
    return ClassLong(window, index, false);
}

DWORD WINAPI Qin_GetClassLongW(HWND window, int index)
{
    return ClassLong(window, index, true);
}

DWORD WINAPI Qin_SetClassLongA(HWND window, int index, LONG value)
{
    const char* name;
    // The index is turned into its name only for the log line; the record is not changed, and 0 is
    // returned.
    switch (index) {
    case GCL_STYLE: name = "GCL_STYLE"; break;
    case GCL_WNDPROC: name = "GCL_WNDPROC"; break;
    case GCL_CBCLSEXTRA: name = "GCL_CBCLSEXTRA"; break;
    case GCL_CBWNDEXTRA: name = "GCL_CBWNDEXTRA"; break;
    case GCL_HMODULE: name = "GCL_HMODULE"; break;
    case GCL_HICON: name = "GCL_HICON"; break;
    case GCL_HCURSOR: name = "GCL_HCURSOR"; break;
    case GCL_HBRBACKGROUND: name = "GCL_HBRBACKGROUND"; break;
    case GCL_MENUNAME: name = "GCL_MENUNAME"; break;
    case GCL_HICONSM: name = "GCL_HICONSM"; break;
    default: name = "!!!(unknown)!!!"; break;
    }
    Qin_Log(QIN_LOG_DEBUG, "SetClassLong( hWnd = 0x%x, nIndex = %s, dwNewLong = %d )",
            unsigned(reinterpret_cast<std::uintptr_t>(window)), name, int(value));
    return 0;
}

DWORD WINAPI Qin_SetClassLongW(HWND, int, LONG)
{
    return 0;
}

namespace {

// The class name of a window, checked before anything is written or
// allocated; false (with the last error set) for no window, and for a
// class registered by atom, which has no name to give.
bool ClassNameOf(HWND hwnd, std::string* name, const char* function)
{
    // The class name is copied out under the lock, so the callers fill the game's buffer without
    // holding it.
    WindowRef window = Window_Get(hwnd);
    if (!window)
        return Qin_Fail(false, ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_DEBUG, "%s(%p): no such window", function,
                        static_cast<void*>(hwnd));
    std::lock_guard<std::mutex> guard(sClassLock);
    ClassRecord* record = RecordOf(window->mClassAtom);
    // An integer class name gives false without a log line here, because className is empty for
    // it.
    if (!record || ResourceName_IsInteger(record->wc.lpszClassName))
        return false;
    *name = record->className;
    return true;
}

} // namespace

int WINAPI Qin_GetClassNameA(HWND hwnd, LPSTR buffer, int size)
{
    std::string name;
    if (size <= 0 || !buffer || !ClassNameOf(hwnd, &name, "GetClassNameA"))
        return 0;
    // For "Button" (6 bytes) and size 4, length is 3 and the buffer gets "But" plus the
    // terminator; with size 10 all 6 bytes are copied.
    size_t length = name.size() < size_t(size) ? name.size() : size_t(size) - 1;
    std::memcpy(buffer, name.data(), length);
    buffer[length] = '\0';
    return int(length);
}

// The size is the game's: only the name's own length is ever allocated.
int WINAPI Qin_GetClassNameW(HWND hwnd, LPWSTR buffer, int size)
{
    std::string name;
    if (size <= 0 || !buffer || !ClassNameOf(hwnd, &name, "GetClassNameW"))
        return 0;
    // The narrow name is cut to size - 1 bytes before conversion, so the converted text leaves
    // room for the terminator.
    if (name.size() >= size_t(size))
        name.resize(size_t(size) - 1);
    // An empty name is not converted at all; a failed conversion gives 0, and the terminator then
    // goes at buffer[0].
    int converted = name.empty() ? 0 : Qin_MultiByteToWideChar(0, 0, name.c_str(), int(name.size()), buffer, size);
    buffer[converted < size ? converted : size - 1] = 0;
    return converted;
}

// --- Making windows -------------------------------------------------------------------

HWND WINAPI Qin_CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                                int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    // An integer class argument is an atom value, not a pointer, so it is never read as text.
    bool integerClass = ResourceName_IsInteger(className);
    Qin_Log(QIN_LOG_DEBUG,
            "CreateWindowEx( dwExStyle = 0x%x, lpClassName = '%s', lpWindowName = '%s', dwStyle = 0x%x, X = %d, "
            "Y = %d, nWidth = %d, nHeight = %d, hWndParent = %p, hMenu = %p, hInstance = %p, lpParam = %p )",
            exStyle, integerClass ? "(atom)" : className, windowName ? windowName : "(null)", style, x, y, width,
            height, static_cast<void*>(parent), menu, instance, param);

    // A string class is only looked up; an unknown name gives atom 0, which ClassOf reports as
    // unregistered.
    ATOM atom = integerClass ? ATOM(reinterpret_cast<std::uintptr_t>(className)) : Qin_FindAtomA(className);
    ClassInfo classInfo = ClassOf(atom);
    // A built-in control, by its name or by the atom of its registered
    // class; the progress bar only once the common controls registered it.
    std::string controlName = integerClass ? classInfo.name : std::string(className ? className : "");
    std::optional<ControlKind> control;
    if (Control_IsBuiltInClass(controlName.c_str()) &&
        (classInfo.registered || !SameName(controlName.c_str(), "msctls_progress32"))) {
        control = Control_KindFor(controlName.c_str(), style);
        if (!control)
            return Qin_Fail(HWND(nullptr), ERROR_CANNOT_FIND_WND_CLASS, QIN_LOG_WARNING,
                            "Control class '%s' cannot make this control: CreateWindowEx fails", controlName.c_str());
    } else if (!classInfo.registered && atom != kDialogClassAtom) {
        if (integerClass)
            return Qin_Fail(HWND(nullptr), ERROR_CANNOT_FIND_WND_CLASS, QIN_LOG_WARNING,
                            "Unknown control class when creating window: %u", unsigned(atom));
        return Qin_Fail(HWND(nullptr), ERROR_CANNOT_FIND_WND_CLASS, QIN_LOG_WARNING,
                        "Unknown control class when creating window: %s", className);
    }
    WindowRef parentWindow;
    if (parent) {
        parentWindow = Window_Get(parent);
        if (!parentWindow)
            return Qin_Fail(HWND(nullptr), ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_WARNING,
                            "CreateWindowEx with parent %p, which is no window", static_cast<void*>(parent));
    }

    // Such coordinates become CW_USEDEFAULT, so the centring below places the window.
    if (x > 10000) {
        Qin_Log(QIN_LOG_WARNING, "Nonsensical X ( %d ) given to CreateWindowEx; centering X", x);
        x = CW_USEDEFAULT;
    }
    if (y > 10000) {
        Qin_Log(QIN_LOG_WARNING, "Nonsensical Y ( %d ) given to CreateWindowEx; centering Y", y);
        y = CW_USEDEFAULT;
    }
    int showCommand = SW_SHOW;
    if (style & WS_CHILD) {
        // A child's default position and size are all 0.
        for (int* value : {&x, &y, &width, &height})
            if (*value == CW_USEDEFAULT)
                *value = 0;
    } else {
        // Every top-level window has a caption in a window.
        if (!(style & (WS_BORDER | WS_DLGFRAME))) {
            style |= WS_CAPTION | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
            if (height != CW_USEDEFAULT)
                height += Metrics_CaptionHeight();
        }
        host::Rect screen = host::MainScreenFrame();
        int screenWidth = int(screen.Width());
        int screenHeight = int(screen.Height());
        // A size still to be chosen counts as nothing when centring: the
        // default value itself would overflow the arithmetic.
        int centredWidth = width == CW_USEDEFAULT ? 0 : width;
        int centredHeight = height == CW_USEDEFAULT ? 0 : height;
        // On a 1920×1080 screen, width 800, height 600 and x defaulted, a non-popup's y is taken
        // as the show command. The window is placed at x = (1920 - 800) / 2 = 560 and y = (1080 -
        // 600) / 2 = 240.
        if (x == CW_USEDEFAULT) {
            // Windows passes the show command in Y then.
            if (y != CW_USEDEFAULT && !(style & WS_POPUP))
                showCommand = y;
            x = (screenWidth - centredWidth) / 2;
            y = (screenHeight - centredHeight) / 2;
        } else if (y == CW_USEDEFAULT) {
            y = (screenHeight - centredHeight) / 2;
        }
        // A default width also resets the height. With everything defaulted, x = 960 and y = 540,
        // so width becomes 960 and height 540.
        if (width == CW_USEDEFAULT) {
            width = screenWidth - x;
            height = screenHeight - y;
        } else if (height == CW_USEDEFAULT) {
            height = screenHeight - y;
        }
    }
    // The smallest window the host can frame; a child window (a control)
    // keeps the size it asked for.
    if (!(style & WS_CHILD)) {
        width = std::max<int>(width, Metrics_MinWidth());
        height = std::max<int>(height, Metrics_MinHeight());
    }

    // The window is made from the final rectangle, which SetRect may change below.
    auto* made = new Qin_Window(RECT{x, y, x + width, y + height}, instance);
    // Held until the end: a procedure may destroy its window while it is made.
    WindowRef window = Window_Get(made);
    HWND hwnd = window.get();
    window->SetName(windowName);
    window->mStyle = style;
    window->mExStyle = exStyle;
    window->mClassAtom = atom;
    // Controls get no class procedure; their behaviour comes from the Qin_Control attached below.
    window->mWindowProc = control ? nullptr : classInfo.procedure;
    // For a child, the menu argument carries its control ID.
    if ((style & WS_CHILD) && menu)
        window->mControlID = UINT_PTR(reinterpret_cast<std::uintptr_t>(menu));

    if (control) {
        // A combo box is as high as its field; its list opens below it.
        if (*control == ControlKind::ComboBox)
            window->SetRect(RECT{x, y, x + width, y + kComboBoxHeight});
    } else if (classInfo.registered) {
        // Only windows of registered classes adjust their size; a dialog-class window keeps the
        // constructed rectangle.
        LONG adjustedWidth = width, adjustedHeight = height;
        window->SelfAdjustSize(&adjustedWidth, &adjustedHeight);
        width = adjustedWidth;
        height = adjustedHeight;
        window->SetRect(RECT{x, y, x + width, y + height});
    }
    // The view is set up before a top-level window gets its host window.
    if (control)
        window->InitializeAsControl(Qin_Control::Create(*control, window.get()));
    else
        window->InitializeAsCustomView();
    if (!(style & WS_CHILD))
        WindowLayerApp().CreateNSWindow(window.get());

    // Computed once; it is used both as the owner below and as hwndParent in the creation
    // structure.
    HWND recordParent = RecordParent(parent, style);
    if (parentWindow && (style & WS_CHILD)) {
        // The child is attached, and its parent is notified with WM_CREATE in wParam, before the
        // child's own WM_NCCREATE and WM_CREATE.
        Qin_SetParent(hwnd, parent);
        if (!(exStyle & WS_EX_NOPARENTNOTIFY))
            Qin_SendMessageA(parent, WM_PARENTNOTIFY, WM_CREATE, reinterpret_cast<LPARAM>(hwnd));
    } else if (parentWindow) {
        // An owned window: the owner's host window keeps it, so that it goes
        // with the owner.
        WindowRef root = Window_Get(recordParent);
        // When either side has no host window, the owned window is simply left unattached.
        host::Window* own = window->HostWindow();
        if (root && own && root->HostWindow())
            own->SetParentWindow(root->HostWindow());
    }

    if (window->mWindowProc) {
        // Fields follow CREATESTRUCTA order: params, instance, menu, parent, cy, cx, y, x, style,
        // name, class, extended style.
        CREATESTRUCTA create{param, instance, menu, recordParent, height, width, y, x, LONG(style), windowName,
                             className, exStyle};
        for (UINT message : {WM_NCCREATE, WM_CREATE}) {
            // The procedure is read again before each message, so one replaced during WM_NCCREATE
            // receives WM_CREATE.
            WNDPROC procedure = window->mWindowProc;
            if (procedure && Refuses(procedure, hwnd, message, &create)) {
                Qin_Log(QIN_LOG_DEBUG, "Window %p refused %s: it is destroyed", static_cast<void*>(hwnd),
                        Qin_Int_MessageToString(message));
                // A refused window is retired directly with its destroying flag set, and the
                // caller gets null.
                window->mDestroying = true;
                window->Retire();
                return nullptr;
            }
        }
    }
    // Without WS_VISIBLE the window stays hidden, and a show command passed in y goes unused.
    if (style & WS_VISIBLE)
        window->Show(showCommand);
    Qin_Log(QIN_LOG_DEBUG, "Window %p created.", static_cast<void*>(hwnd));
    return hwnd;
}

HWND WINAPI Qin_CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                                int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    // Both narrowed names stay alive across the call, because the A function logs them and puts
    // them in the creation structure.
    NameArgument narrowClass = NameArgument::From(className);
    NameArgument narrowName = NameArgument::From(windowName);
    return Qin_CreateWindowExA(exStyle, narrowClass.pointer, narrowName.pointer, style, x, y, width, height, parent,
                               menu, instance, param);
}

// --- Destroying windows -------------------------------------------------------------------

BOOL WINAPI Qin_DestroyWindow(HWND hwnd)
{
    // The exchange sets the flag and reads its old value in one step, so only the first call goes
    // on.
    WindowRef window = Window_Get(hwnd);
    if (!window)
        return Qin_Fail(FALSE_, ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_DEBUG, "DestroyWindow(%p): no such window",
                        static_cast<void*>(hwnd));
    // A procedure that destroys its window again while it goes changes nothing.
    if (window->mDestroying.exchange(true))
        return TRUE_;

    // The window is hidden before WM_DESTROY, and dependants are destroyed after it but before
    // WM_NCDESTROY.
    window->Show(SW_HIDE);
    Qin_SendMessageA(hwnd, WM_DESTROY, 0, 0);

    // Owned windows first, then children.
    std::vector<HWND> dependants;
    if (host::Window* own = window->HostWindow())
        for (host::Window* other : host::Window::FrontToBack())
            if (other->ParentWindow() == own)
                if (WindowRef owned = Window_FromView(&other->ContentView()))
                    dependants.push_back(owned.get());
    if (host::View* view = window->View())
        for (host::View* subview : view->Subviews())
            if (WindowRef child = Window_FromView(subview))
                dependants.push_back(child.get());
    for (HWND dependant : dependants)
        Qin_DestroyWindow(dependant);

    Qin_SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
    // Messages still queued for the window are handled or dropped before it is retired.
    Qin_Internal_ProcessOrRemoveAllMessagesForWindow(hwnd);
    // The Direct3D device still draws into its window's view.
    if (WindowLayerApp().ViewIsMainD3DWindowView(window->View())) {
        // The window stays marked as destroying but is not retired.
        window->mKeptAfterDestroy = 1;
        return TRUE_;
    }
    window->Retire();
    return TRUE_;
}
