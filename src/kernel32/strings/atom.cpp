// The process's one atom table.
#include "kernel32/strings/atom.h"

#include "common/logging.h"
#include "common/winerror.h"
#include "kernel32/strings/strings.h"
#include "kernel32/threads/threads.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Integer atoms end just below kFirstStringAtom, so the two ranges meet without overlapping.
constexpr ATOM kLastIntegerAtom = 0xBFFF;
// 0x10000 − 0xC000 = 0x4000 entries (16384). The last index gives atom 0xFFFF, which is the
// largest value an ATOM can hold.
constexpr size_t kMaxStringAtoms = 0x10000 - kFirstStringAtom;
// Checked in Classify. It also sizes the 256-char buffer that GetAtomNameW uses.
constexpr size_t kMaxAtomLength = 255;

// One slot per string atom ever added. references counts adds minus deletes, and 0 marks a deleted
// atom whose slot stays, so its number is never handed out again.
struct AtomEntry {
    std::string text; // as added; empty once the atom is deleted
    unsigned references = 0;
};

// guard covers both containers. live holds only the entries whose references are above 0, keyed
// case-insensitively, so "Foo" and "FOO" share one atom while the entry keeps the first spelling.
struct AtomTable {
    std::mutex guard;
    std::vector<AtomEntry> entries; // entry i is atom 0xC000 + i
    std::unordered_map<std::string, size_t> live; // upper-cased text to entry
};

// A function-local static, built on the first call with C++11's thread-safe initialisation and
// shared by the local and global functions alike.
AtomTable& Table()
{
    static AtomTable table;
    return table;
}

// Folds only ASCII a–z, so "my_Atom" becomes "MY_ATOM" while every other byte is kept.
// Case-insensitive matching therefore covers ASCII letters only.
std::string Key(const char* text)
{
    std::string key(text);
    for (char& c : key)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return key;
}

// A text pointer whose value fits in 16 bits is an integer atom itself.
bool IsIntegerPointer(const void* text)
{
    // Null counts as well, with the value 0, so Classify rejects a null text as an invalid integer
    // atom instead of reading it.
    return (reinterpret_cast<uintptr_t>(text) & 0xFFFF0000u) == 0;
}

// The three outcomes Classify can report.
enum class Form { String, Integer, Invalid };

// Sorts out what an atom function was given: an integer atom (as a small
// pointer value or as "#" and decimal digits, in 1 to 0xBFFF), a string, or
// something that is neither (the last error is set for it).
Form Classify(const char* text, ATOM& integer)
{
    // integer stays 0 on every path except Integer, so callers that return it for Invalid return
    // 0.
    integer = 0;
    if (IsIntegerPointer(text)) {
        integer = static_cast<ATOM>(reinterpret_cast<uintptr_t>(text));
        if (integer >= 1 && integer <= kLastIntegerAtom)
            return Form::Integer;
        integer = 0;
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return Form::Invalid;
    }
    // Length is checked before the "#" test, so "#" followed by 300 digits is rejected as too
    // long, not as out of range.
    const size_t length = std::strlen(text);
    if (length == 0 || length > kMaxAtomLength) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return Form::Invalid;
    }
    // The text is an integer form only if every character after "#" is a digit. "#12a" is a string
    // atom. "#" alone passes this test, then gives value 0 and is rejected.
    if (text[0] != '#' || std::strspn(text + 1, "0123456789") != length - 1)
        return Form::String;
    unsigned long value = 0;
    // Stops once the value passes 0xBFFF, so a long digit run cannot overflow. For "#123456789",
    // the value reaches 123456 and then stops. Leading zeros are accepted, so "#0012" is atom 12.
    for (const char* p = text + 1; *p && value <= kLastIntegerAtom; ++p)
        value = value * 10 + static_cast<unsigned long>(*p - '0');
    if (value < 1 || value > kLastIntegerAtom) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return Form::Invalid;
    }
    integer = static_cast<ATOM>(value);
    return Form::Integer;
}

// A W form's text for its A twin: integer pointers pass through unchanged.
class AnsiText {
public:
    // An integer pointer is passed on as the same small value, so the A form still classifies it.
    // Other text is converted into mText, which lives as long as this object; a temporary in a W
    // wrapper therefore stays valid for the whole forwarded call.
    explicit AnsiText(const WCHAR* text)
        : mPointer(IsIntegerPointer(text) ? reinterpret_cast<const char*>(text) : nullptr)
    {
        if (!mPointer) {
            mText = CodePage_WideToAnsi(text);
            mPointer = mText.c_str();
        }
    }
    const char* Get() const { return mPointer; }

private:
    std::string mText;
    const char* mPointer;
};

// An atom's name with its terminator, only when both fit.
template <typename Char>
UINT CopyName(const std::basic_string<Char>& name, Char* buffer, int size)
{
    // The buffer needs room for the terminator as well, so "ABC" needs a size of at least 4; with
    // a size of 3, nothing is written.
    if (name.size() >= static_cast<size_t>(size)) {
        Qin_SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Copies the terminator too, which is what the + 1 is for.
    std::memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(Char));
    return static_cast<UINT>(name.size());
}

} // namespace

// Integer and invalid forms return before the table is touched. Integer atoms are never stored, so
// "#12" finds 12 even if it was never added.
ATOM WINAPI Qin_FindAtomA(LPCSTR text)
{
    ATOM integer;
    const Form form = Classify(text, integer);
    if (form != Form::String)
        return integer;
    AtomTable& table = Table();
    std::lock_guard<std::mutex> lock(table.guard);
    auto it = table.live.find(Key(text));
    if (it == table.live.end()) {
        Qin_SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    // Entry index i maps to atom 0xC000 + i.
    return static_cast<ATOM>(kFirstStringAtom + it->second);
}

// Adding a text that is already live only counts one more reference and returns the same atom.
ATOM WINAPI Qin_AddAtomA(LPCSTR text)
{
    ATOM integer;
    const Form form = Classify(text, integer);
    if (form != Form::String)
        return integer;
    AtomTable& table = Table();
    std::lock_guard<std::mutex> lock(table.guard);
    std::string key = Key(text);
    auto it = table.live.find(key);
    if (it != table.live.end()) {
        ++table.entries[it->second].references;
        return static_cast<ATOM>(kFirstStringAtom + it->second);
    }
    // Deleted slots still count toward the limit, because numbers are never reused.
    if (table.entries.size() >= kMaxStringAtoms) {
        Qin_Log(QIN_LOG_ERROR, "AddAtom: the atom table is full, '%s' gets no atom", text);
        Qin_SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    const size_t index = table.entries.size();
    // Stores the text as the caller spelled it, with one reference.
    table.entries.push_back({text, 1});
    table.live.emplace(std::move(key), index);
    return static_cast<ATOM>(kFirstStringAtom + index);
}

// Uses the same table as AddAtomA. It logs for every non-integer pointer, including texts that
// were rejected, which show atom 0.
ATOM WINAPI Qin_GlobalAddAtomA(LPCSTR text)
{
    const ATOM atom = Qin_AddAtomA(text);
    if (!IsIntegerPointer(text))
        Qin_Log(QIN_LOG_DEBUG, "Adding global atom %u for string '%s'", atom, text);
    return atom;
}

ATOM WINAPI Qin_GlobalFindAtomA(LPCSTR text)
{
    return Qin_FindAtomA(text);
}

// A buffer check comes first, so a null or empty buffer fails even for a valid atom.
UINT WINAPI Qin_GetAtomNameA(ATOM atom, LPSTR buffer, int size)
{
    if (!buffer || size <= 0) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string name;
    if (atom >= 1 && atom <= kLastIntegerAtom) {
        // Integer atoms get their name without any table lookup: atom 12 becomes "#12".
        name = "#" + std::to_string(atom);
    } else {
        AtomTable& table = Table();
        std::lock_guard<std::mutex> lock(table.guard);
        // For atoms below 0xC000 this wraps to a huge value, but the first test in the condition
        // below rejects them before index is used.
        const size_t index = atom - kFirstStringAtom;
        // A deleted entry (0 references) counts as an invalid handle, just like a number that was
        // never given out.
        if (atom < kFirstStringAtom || index >= table.entries.size() || table.entries[index].references == 0) {
            Qin_SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        name = table.entries[index].text;
    }
    return CopyName(name, buffer, size);
}

UINT WINAPI Qin_GlobalGetAtomNameA(ATOM atom, LPSTR buffer, int size)
{
    return Qin_GetAtomNameA(atom, buffer, size);
}

// Returns 0 when the atom is handled and the atom itself on failure. Integer atoms and 0 return 0
// at once, since they carry no count.
ATOM WINAPI Qin_DeleteAtom(ATOM atom)
{
    if (atom < kFirstStringAtom)
        return 0;
    AtomTable& table = Table();
    std::lock_guard<std::mutex> lock(table.guard);
    const size_t index = atom - kFirstStringAtom;
    if (index >= table.entries.size()) {
        Qin_SetLastError(ERROR_INVALID_HANDLE);
        return atom;
    }
    AtomEntry& entry = table.entries[index];
    // A second delete of the same atom only logs a warning and still returns 0.
    if (entry.references == 0) {
        Qin_Log(QIN_LOG_WARNING, "Warning: trying to delete atom that was already deleted!");
        return 0;
    }
    // The last reference removes the text from live and empties it, while the slot stays. A later
    // GetAtomName then fails, and adding the text again gets a new number.
    if (--entry.references == 0) {
        // The key has to be rebuilt from the stored text before that text is cleared on the next
        // line.
        table.live.erase(Key(entry.text.c_str()));
        entry.text = std::string();
    }
    return 0;
}

ATOM WINAPI Qin_GlobalDeleteAtom(ATOM atom)
{
    return Qin_DeleteAtom(atom);
}

// Each W form converts its text and forwards it to the matching A form, so both share one table
// and one set of rules.
ATOM WINAPI Qin_AddAtomW(LPCWSTR text)
{
    return Qin_AddAtomA(AnsiText(text).Get());
}

ATOM WINAPI Qin_GlobalAddAtomW(LPCWSTR text)
{
    return Qin_GlobalAddAtomA(AnsiText(text).Get());
}

ATOM WINAPI Qin_FindAtomW(LPCWSTR text)
{
    return Qin_FindAtomA(AnsiText(text).Get());
}

ATOM WINAPI Qin_GlobalFindAtomW(LPCWSTR text)
{
    return Qin_FindAtomW(text);
}

UINT WINAPI Qin_GetAtomNameW(ATOM atom, LPWSTR buffer, int size)
{
    if (!buffer || size <= 0) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Every stored name fits, since Classify limits text to 255 chars and the longest integer
    // name, "#49151", is 6.
    char name[kMaxAtomLength + 1];
    if (!Qin_GetAtomNameA(atom, name, sizeof(name)))
        return 0;
    // Converts the name to UTF-16 first, so the caller's size is checked against the wide length.
    return CopyName(CodePage_AnsiToWide(name), buffer, size);
}

UINT WINAPI Qin_GlobalGetAtomNameW(ATOM atom, LPWSTR buffer, int size)
{
    return Qin_GetAtomNameW(atom, buffer, size);
}

// Empties both containers under the lock. Atoms handed out before the reset stop resolving, and
// the next string atom is 0xC000 again.
void AtomTable_Reset()
{
    AtomTable& table = Table();
    std::lock_guard<std::mutex> lock(table.guard);
    table.entries.clear();
    table.live.clear();
}
