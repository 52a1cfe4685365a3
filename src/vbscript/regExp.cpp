/*
 * Implements VBScript's RegExp object over PCRE. put_Pattern compiles the text with the current
 * IgnoreCase and Multiline flags, and changing either flag recompiles the pattern in force. Test
 * runs one search. Execute calls FindMatch repeatedly from a moving offset, wrapping each hit in a
 * Match2 with its SubMatches and adding it to a MatchCollection2. All searches of one call share
 * one PcreBudget, and each search's recursion depth is derived from the stack left on the calling
 * thread. On ownership, the collection holds references to its matches and each match holds its
 * submatches.
 */
#include "vbscript/regExp.h"

#include "common/guids.h"
#include "kernel32/strings/strings.h"
#include "kernel32/threads/threads.h"
#include "oleaut32/bstr.h"
#include "vbscript/pcreSearch.h"


#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The stack a search may use on a thread the runtime knows nothing about.
constexpr std::uintptr_t kUnknownStack = 256 * 1024;

// Pcre_Library loads once, so later calls return the first call's table, or null if that first
// load failed.
const PcreLibrary* Pcre()
{
    return Pcre_Library(QIN_SONAME_PCRE);
}

// Common QueryInterface: the object's own IID, IDispatch and IUnknown are answered by AnswerAmong.
// IRunnableObject is refused silently, any other request is logged, and a null object pointer
// gives E_POINTER.
HRESULT Answer(ComImp& imp, const IID* own, const char* name, const IID* riid, void** object)
{
    if (!object)
        return E_POINTER;
    if (imp.AnswerAmong(riid, object, {own, &IID_IDispatch, &IID_IUnknown}))
        return S_OK;
    if (!riid || !(*riid == IID_IRunnableObject))
        Qin_Log(QIN_LOG_ERROR, "%s - QueryInterface() called with unknown interface request. Handle it!", name);
    return E_NOINTERFACE;
}

// How deep PCRE may recurse on this thread: from what is left of the
// stack below the caller.
unsigned long RecursionLimit()
{
    // The stack grows down, so the space left is the distance from this frame to the TEB's
    // StackLimit. Example: with 200 KB left, 48 KB reserved and a 1024-byte PCRE frame, the limit
    // is 152 levels.
    std::uintptr_t here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    std::uintptr_t left = kUnknownStack;
    if (Qin_TEB* teb = Threads_CurrentTeb()) {
        std::uintptr_t low = teb->StackLimit;
        left = here > low ? here - low : 0;
    }
    return Pcre_RecursionLimit(*Pcre(), left);
}

HRESULT WriteFlag(bool flag, VARIANT_BOOL* out)
{
    if (!out)
        return E_INVALIDARG;
    *out = flag ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Converts to the ANSI code page, so PCRE works on bytes and match offsets are byte positions.
std::string Narrow(BSTR text)
{
    return CodePage_WideToAnsi(text);
}

} // namespace

// The new object has no pattern, so Execute and Test answer E_INVALIDARG until put_Pattern
// succeeds.
IUnknownQIN* RegExp_New()
{
    return new RegExp2;
}

// --- Submatches ---------------------------------------------------------------------------------------------

HRESULT SubMatchesImp::QueryInterface(const IID* riid, void** object)
{
    return Answer(*this, &IID_ISubMatches, "SubMatches", riid, object);
}

// The output is cleared first, so a failed call leaves VT_EMPTY rather than stale data.
HRESULT SubMatchesImp::get_Item(LONG index, VARIANT* value)
{
    if (!value)
        return E_INVALIDARG;
    *value = VARIANT{};
    if (index < 0 || std::size_t(index) >= mStrings.size())
        return E_INVALIDARG;
    const std::string& text = mStrings[std::size_t(index)];
    // The BSTR is built up to the first zero byte of the stored text.
    BSTR string = AllocBSTRFromChar(text.c_str(), static_cast<UINT>(std::strlen(text.c_str())));
    if (!string)
        return E_OUTOFMEMORY;
    value->vt = VT_BSTR;
    value->bstrVal = string;
    return S_OK;
}

HRESULT SubMatchesImp::get_Count(LONG* count)
{
    if (!count)
        return E_INVALIDARG;
    *count = static_cast<LONG>(mStrings.size());
    return S_OK;
}

// --- A match ------------------------------------------------------------------------------------------------

Match2Imp::Match2Imp(void* wrapper, LONG firstIndex, LONG length, const char* subject)
    : ComImp("Match2Imp", wrapper), mFirstIndex(firstIndex), mLength(length), mValue(subject + firstIndex, length)
{
}

// Releases the SubMatches reference that SetSubmatches took over.
Match2Imp::~Match2Imp()
{
    if (mSubmatches)
        mSubmatches->Release();
}

HRESULT Match2Imp::QueryInterface(const IID* riid, void** object)
{
    return Answer(*this, &IID_IMatch2, "Match2", riid, object);
}

// mValue was copied from the subject at construction, so the match does not depend on the subject
// outliving it.
HRESULT Match2Imp::get_Value(BSTR* value)
{
    if (!value)
        return E_INVALIDARG;
    *value = AllocBSTRFromChar(mValue.data(), static_cast<UINT>(mValue.size()));
    return *value ? S_OK : E_OUTOFMEMORY;
}

HRESULT Match2Imp::get_FirstIndex(LONG* index)
{
    if (!index)
        return E_INVALIDARG;
    *index = mFirstIndex;
    return S_OK;
}

HRESULT Match2Imp::get_Length(LONG* length)
{
    if (!length)
        return E_INVALIDARG;
    *length = mLength;
    return S_OK;
}

HRESULT Match2Imp::get_SubMatches(IDispatchQIN** subMatches)
{
    if (!subMatches)
        return E_INVALIDARG;
    // Null, answered with S_OK, when no capturing group took part in the match; otherwise the
    // caller gets its own reference.
    if (mSubmatches)
        mSubmatches->AddRef();
    *subMatches = mSubmatches;
    return S_OK;
}

// --- The collection -----------------------------------------------------------------------------------------

MatchCollection2Imp::~MatchCollection2Imp()
{
    // Releases the references AddMatch took over.
    for (Match2* match : mMatches)
        match->Release();
}

HRESULT MatchCollection2Imp::QueryInterface(const IID* riid, void** object)
{
    return Answer(*this, &IID_IMatchCollection2, "MatchCollection2", riid, object);
}

HRESULT MatchCollection2Imp::get_Item(LONG index, IDispatchQIN** match)
{
    if (!match)
        return E_INVALIDARG;
    *match = nullptr;
    // The caller gets an added reference, and the collection keeps its own.
    if (index < 0 || std::size_t(index) >= mMatches.size())
        return E_INVALIDARG;
    *match = mMatches[std::size_t(index)];
    (*match)->AddRef();
    return S_OK;
}

HRESULT MatchCollection2Imp::get_Count(LONG* count)
{
    if (!count)
        return E_INVALIDARG;
    *count = static_cast<LONG>(mMatches.size());
    return S_OK;
}

// --- The regular expression ---------------------------------------------------------------------------------

RegExp2Imp::~RegExp2Imp()
{
    // Freed through the library's pcre_free, matching the library's compile that produced it.
    if (mCompiled.pattern)
        Pcre()->free(mCompiled.pattern);
}

HRESULT RegExp2Imp::QueryInterface(const IID* riid, void** object)
{
    // IID_IRegExp is answered with a new, separate RegExp object rather than this one, so each
    // such query yields a distinct object.
    if (object && riid && *riid == IID_IRegExp) {
        *object = new RegExp;
        return *object ? S_OK : E_OUTOFMEMORY;
    }
    return Answer(*this, &IID_IRegExp2, "RegExp2", riid, object);
}

bool RegExp2Imp::Compile(const std::string& text)
{
    const char* error = nullptr;
    int errorOffset = 0;
    // The flags are read here, which is why SetCompileOption recompiles after changing one.
    int options = (mIgnoreCase ? PCRE_CASELESS : 0) | (mMultiline ? PCRE_MULTILINE : 0);
    const PcreLibrary* library = Pcre();
    if (!library)
        return false;
    // Pcre_Compile tries first with auto-callouts so the budget is charged per item, and falls
    // back to an uncharged compile.
    PcreCompiled compiled = Pcre_Compile(*library, text.c_str(), options, &error, &errorOffset);
    if (!compiled.pattern) {
        Qin_Log(QIN_LOG_WARNING, "Compilation of pattern '%s' failed at offset %d with error '%s'", text.c_str(),
                errorOffset, error ? error : "");
        return false;
    }
    // The old pattern is freed only after the new one compiled, so a refused pattern leaves the
    // previous one in force.
    if (mCompiled.pattern)
        library->free(mCompiled.pattern);
    mCompiled = compiled;
    mPattern = text;
    return true;
}

HRESULT RegExp2Imp::put_Pattern(BSTR pattern)
{
    // A null pattern is the empty one, which matches everywhere.
    return Compile(Narrow(pattern)) ? S_OK : E_INVALIDARG;
}

HRESULT RegExp2Imp::get_IgnoreCase(VARIANT_BOOL* ignoreCase)
{
    return WriteFlag(mIgnoreCase, ignoreCase);
}

HRESULT RegExp2Imp::put_IgnoreCase(VARIANT_BOOL ignoreCase)
{
    return SetCompileOption(&mIgnoreCase, ignoreCase);
}

HRESULT RegExp2Imp::get_Global(VARIANT_BOOL* global)
{
    return WriteFlag(mGlobal, global);
}

HRESULT RegExp2Imp::put_Global(VARIANT_BOOL global)
{
    mGlobal = global != VARIANT_FALSE;
    return S_OK;
}

HRESULT RegExp2Imp::get_Multiline(VARIANT_BOOL* multiline)
{
    return WriteFlag(mMultiline, multiline);
}

HRESULT RegExp2Imp::put_Multiline(VARIANT_BOOL multiline)
{
    return SetCompileOption(&mMultiline, multiline);
}

HRESULT RegExp2Imp::SetCompileOption(bool* option, VARIANT_BOOL value)
{
    // PCRE takes these when compiling: the pattern in force is compiled
    // again (a pattern that compiled does so with any options).
    *option = value != VARIANT_FALSE;
    // With no pattern yet, the flag simply takes effect at the next put_Pattern.
    if (mCompiled.pattern)
        Compile(mPattern);
    return S_OK;
}

void RegExp2Imp::LogFailure(const std::string& subject, int code) const
{
    // A long subject is cut so that the line keeps its error code.
    constexpr int kShown = 256;
    bool cut = subject.size() > std::size_t(kShown);
    // The pattern is cut at the same 256 bytes, but without an ellipsis.
    Qin_Log(QIN_LOG_ERROR, "Detection of pattern '%.*s' in string '%.*s%s' failed with error %d! Handle this.",
            kShown, mPattern.c_str(), kShown, subject.c_str(), cut ? "..." : "", code);
}

int RegExp2Imp::FindMatch(const std::string& subject, int* offset, PcreBudget* budget, Match2** match) const
{
    PcreVector output;
    int answer = Pcre_Search(*Pcre(), mCompiled, subject, *offset, RecursionLimit(), budget, &output);
    const int* vector = output.data;
    if (answer == PCRE_ERROR_NOMATCH)
        return 0;
    if (answer < 0)
        return answer;
    auto* found = new Match2(vector[0], vector[1] - vector[0], subject.c_str());
    if (!found)
        return PCRE_ERROR_NOMEMORY;
    // Groups after the last one that took part are not listed.
    if (answer >= 2) {
        auto* groups = new SubMatches;
        if (!groups) {
            found->Release();
            return PCRE_ERROR_NOMEMORY;
        }
        // PCRE's answer is one more than the highest group that took part. Example: "(a)|(b)" on
        // "b" answers 3, so group 1 is unset (-1) and listed as empty, and group 2 is "b".
        for (int i = 1; i < answer; ++i) {
            int start = vector[2 * i];
            int end = vector[2 * i + 1];
            if (start >= 0 && end >= start)
                groups->GetImplementation().AddSubmatchString(subject.data() + start, std::size_t(end - start));
            else
                groups->GetImplementation().AddSubmatchString("", 0);
        }
        found->GetImplementation().SetSubmatches(groups);
    }
    *offset = vector[1];
    *match = found;
    return 1;
}

// No match still gives an empty collection with S_OK. Any PCRE error discards the whole collection
// and answers E_INVALIDARG.
HRESULT RegExp2Imp::Execute(BSTR source, IDispatchQIN** matches)
{
    if (matches)
        *matches = nullptr;
    if (!mCompiled.pattern || !source || !matches)
        return E_INVALIDARG;
    std::string subject = Narrow(source);
    auto* collection = new MatchCollection2;
    if (!collection)
        return E_OUTOFMEMORY;
    // Every search of a global match draws on the one budget.
    PcreBudget budget;
    int offset = 0;
    // Allowing offset to equal the size lets an empty match be found at the very end. Example:
    // "x*" on "ab" with Global gives empty matches at 0, 1 and 2, then offset 3 ends the loop.
    while (offset <= static_cast<int>(subject.size())) {
        Match2* match = nullptr;
        int start = offset;
        int answer = FindMatch(subject, &offset, &budget, &match);
        if (answer < 0) {
            LogFailure(subject, answer);
            collection->Release();
            return E_INVALIDARG;
        }
        if (answer == 0)
            break;
        collection->GetImplementation().AddMatch(match);
        // Without Global only the first match is kept.
        if (!mGlobal)
            break;
        // An empty match moves the next search one character on.
        LONG length = 0;
        match->GetImplementation().get_Length(&length);
        if (length == 0)
            offset = std::max(offset, start) + 1;
    }
    *matches = collection;
    return S_OK;
}

// Each call gets its own budget and searches once from position 0. No match answers S_OK with
// false; any other PCRE error answers E_INVALIDARG with false.
HRESULT RegExp2Imp::Test(BSTR source, VARIANT_BOOL* matched)
{
    if (matched)
        *matched = VARIANT_FALSE;
    if (!mCompiled.pattern || !source || !matched)
        return E_INVALIDARG;
    std::string subject = Narrow(source);
    PcreVector output;
    PcreBudget budget;
    int answer = Pcre_Search(*Pcre(), mCompiled, subject, 0, RecursionLimit(), &budget, &output);
    if (answer < 0 && answer != PCRE_ERROR_NOMATCH) {
        LogFailure(subject, answer);
        return E_INVALIDARG;
    }
    *matched = answer > 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// --- The version-1 object -----------------------------------------------------------------------------------

HRESULT RegExpImp::QueryInterface(const IID* riid, void** object)
{
    // Offers IRegExp, IDispatch and IUnknown; the object's setters store nothing.
    return Answer(*this, &IID_IRegExp, "RegExp", riid, object);
}
