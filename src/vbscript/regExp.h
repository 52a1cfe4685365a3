// VBScript's regular expressions over PCRE: a pattern compiled with the
// IgnoreCase and Multiline options, Test, and Execute's collection of
// matches (every one with Global) with their captured groups. Text crosses
// as the ANSI code page, one byte per character, so offsets are the
// game's character positions. Matching is bounded in steps and in depth
// so that no pattern runs for minutes or overflows the game thread's stack.
#pragma once

#include "vbscript/pcreSearch.h"
#include "vbscript/regExpTypes.h"

#include <string>
#include <vector>

// --- Submatches, a match and the collection ---------------------------------------------------------

class SubMatchesImp : public ComImp {
public:
    explicit SubMatchesImp(void* wrapper) : ComImp("SubMatchesImp", wrapper) {}
    HRESULT QueryInterface(const IID* riid, void** object);
    void AddSubmatchString(const char* text, std::size_t length) { mStrings.emplace_back(text, length); }
    HRESULT get_Item(LONG index, VARIANT* value);
    HRESULT get_Count(LONG* count);

private:
    std::vector<std::string> mStrings;
};

class SubMatches final : public ComWrapper<ComNoDispatch<ISubMatchesQIN>, SubMatchesImp> {
public:
    HRESULT WINAPI get_Item(LONG index, VARIANT* value) override { return mImp.get_Item(index, value); }
    HRESULT WINAPI get_Count(LONG* count) override { return mImp.get_Count(count); }
    HRESULT WINAPI get__NewEnum(IUnknownQIN** enumerator) override
    {
        return Com_Unoffered("ISubMatches::get__NewEnum", enumerator);
    }
};

class Match2Imp : public ComImp {
public:
    Match2Imp(void* wrapper, LONG firstIndex, LONG length, const char* subject);
    ~Match2Imp() override;
    HRESULT QueryInterface(const IID* riid, void** object);
    // Takes over the reference.
    void SetSubmatches(SubMatches* submatches) { mSubmatches = submatches; }

    HRESULT get_Value(BSTR* value);
    HRESULT get_FirstIndex(LONG* index);
    HRESULT get_Length(LONG* length);
    HRESULT get_SubMatches(IDispatchQIN** subMatches);

private:
    LONG mFirstIndex;
    LONG mLength;
    std::string mValue;
    SubMatches* mSubmatches = nullptr;
};

class Match2 final : public ComWrapper<ComNoDispatch<IMatch2QIN>, Match2Imp> {
public:
    using ComWrapper::ComWrapper;
    HRESULT WINAPI get_Value(BSTR* value) override { return mImp.get_Value(value); }
    HRESULT WINAPI get_FirstIndex(LONG* index) override { return mImp.get_FirstIndex(index); }
    HRESULT WINAPI get_Length(LONG* length) override { return mImp.get_Length(length); }
    HRESULT WINAPI get_SubMatches(IDispatchQIN** subMatches) override { return mImp.get_SubMatches(subMatches); }
};

class MatchCollection2Imp : public ComImp {
public:
    explicit MatchCollection2Imp(void* wrapper) : ComImp("MatchCollection2Imp", wrapper) {}
    ~MatchCollection2Imp() override;
    HRESULT QueryInterface(const IID* riid, void** object);
    // Takes over the reference.
    void AddMatch(Match2* match) { mMatches.push_back(match); }

    HRESULT get_Item(LONG index, IDispatchQIN** match);
    HRESULT get_Count(LONG* count);

private:
    std::vector<Match2*> mMatches;
};

class MatchCollection2 final : public ComWrapper<ComNoDispatch<IMatchCollection2QIN>, MatchCollection2Imp> {
public:
    HRESULT WINAPI get_Item(LONG index, IDispatchQIN** match) override { return mImp.get_Item(index, match); }
    HRESULT WINAPI get_Count(LONG* count) override { return mImp.get_Count(count); }
    HRESULT WINAPI get__NewEnum(IUnknownQIN** enumerator) override
    {
        return Com_Unoffered("IMatchCollection2::get__NewEnum", enumerator);
    }
};

// --- The regular expression -----------------------------------------------------------------------------

class RegExp2Imp : public ComImp {
public:
    explicit RegExp2Imp(void* wrapper) : ComImp("RegExp2Imp", wrapper) {}
    ~RegExp2Imp() override;
    HRESULT QueryInterface(const IID* riid, void** object);

    HRESULT put_Pattern(BSTR pattern);
    HRESULT get_IgnoreCase(VARIANT_BOOL* ignoreCase);
    HRESULT put_IgnoreCase(VARIANT_BOOL ignoreCase);
    HRESULT get_Global(VARIANT_BOOL* global);
    HRESULT put_Global(VARIANT_BOOL global);
    HRESULT get_Multiline(VARIANT_BOOL* multiline);
    HRESULT put_Multiline(VARIANT_BOOL multiline);
    HRESULT Execute(BSTR source, IDispatchQIN** matches);
    HRESULT Test(BSTR source, VARIANT_BOOL* matched);

private:
    // Compiles `text` with the current options; false (logged) when PCRE
    // refuses it, the compiled pattern in force unchanged.
    bool Compile(const std::string& text);
    HRESULT SetCompileOption(bool* option, VARIANT_BOOL value);
    // One search from `*offset`: 1 with the match (its end in `*offset`),
    // 0 without, PCRE's error code otherwise.
    int FindMatch(const std::string& subject, int* offset, PcreBudget* budget, Match2** match) const;
    void LogFailure(const std::string& subject, int code) const;

    PcreCompiled mCompiled;
    std::string mPattern;
    bool mIgnoreCase = false;
    bool mGlobal = false;
    bool mMultiline = false;
};

class RegExp2 final : public ComWrapper<ComNoDispatch<IRegExp2QIN>, RegExp2Imp> {
public:
    HRESULT WINAPI get_Pattern(BSTR* pattern) override { return Com_Unoffered("IRegExp2::get_Pattern", pattern); }
    HRESULT WINAPI put_Pattern(BSTR pattern) override { return mImp.put_Pattern(pattern); }
    HRESULT WINAPI get_IgnoreCase(VARIANT_BOOL* ignoreCase) override { return mImp.get_IgnoreCase(ignoreCase); }
    HRESULT WINAPI put_IgnoreCase(VARIANT_BOOL ignoreCase) override { return mImp.put_IgnoreCase(ignoreCase); }
    HRESULT WINAPI get_Global(VARIANT_BOOL* global) override { return mImp.get_Global(global); }
    HRESULT WINAPI put_Global(VARIANT_BOOL global) override { return mImp.put_Global(global); }
    HRESULT WINAPI get_Multiline(VARIANT_BOOL* multiline) override { return mImp.get_Multiline(multiline); }
    HRESULT WINAPI put_Multiline(VARIANT_BOOL multiline) override { return mImp.put_Multiline(multiline); }
    HRESULT WINAPI Execute(BSTR source, IDispatchQIN** matches) override { return mImp.Execute(source, matches); }
    HRESULT WINAPI Test(BSTR source, VARIANT_BOOL* matched) override { return mImp.Test(source, matched); }
    HRESULT WINAPI Replace(BSTR, VARIANT, BSTR* result) override { return Com_Unoffered("IRegExp2::Replace", result); }
};

// The version-1 object: a separate object that offers nothing.
class RegExpImp : public ComImp {
public:
    explicit RegExpImp(void* wrapper) : ComImp("RegExpImp", wrapper) {}
    HRESULT QueryInterface(const IID* riid, void** object);
};

class RegExp final : public ComWrapper<ComNoDispatch<IRegExpQIN>, RegExpImp> {
public:
    HRESULT WINAPI get_Pattern(BSTR* pattern) override { return Com_Unoffered("IRegExp::get_Pattern", pattern); }
    HRESULT WINAPI put_Pattern(BSTR) override { return S_OK; }
    HRESULT WINAPI get_IgnoreCase(VARIANT_BOOL* ignoreCase) override
    {
        return Com_Unoffered("IRegExp::get_IgnoreCase", ignoreCase);
    }
    HRESULT WINAPI put_IgnoreCase(VARIANT_BOOL) override { return S_OK; }
    HRESULT WINAPI get_Global(VARIANT_BOOL* global) override { return Com_Unoffered("IRegExp::get_Global", global); }
    HRESULT WINAPI put_Global(VARIANT_BOOL) override { return S_OK; }
    HRESULT WINAPI Execute(BSTR, IDispatchQIN** matches) override { return Com_Unoffered("IRegExp::Execute", matches); }
    HRESULT WINAPI Test(BSTR, VARIANT_BOOL* matched) override { return Com_Unoffered("IRegExp::Test", matched); }
    HRESULT WINAPI Replace(BSTR, BSTR, BSTR* result) override { return Com_Unoffered("IRegExp::Replace", result); }
};

// A new regular expression without a pattern, for the class table; null
// when memory ran out.
IUnknownQIN* RegExp_New();
