// The text services' input-processor-profiles object: the one language
// profile the runtime reports is English (United Kingdom), and it has no
// input processors to register, enumerate or switch. Made by
// CoCreateInstance for CLSID_TF_InputProcessorProfiles.
#pragma once

#include "common/comobject.h"
#include "common/comtypes.h"

using LANGID = WORD;
using HKL = void*;

// The language every question about languages is answered with.
constexpr LANGID kTextServicesLanguage = 0x0809;

// ITfInputProcessorProfiles's methods in their table order after IUnknown's three. A game calls
// each one by its slot, so adding, dropping or reordering a method here would send every later
// call to the wrong method.
class ITfInputProcessorProfilesQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI Register(const CLSID* clsid) = 0;
    virtual HRESULT WINAPI Unregister(const CLSID* clsid) = 0;
    virtual HRESULT WINAPI AddLanguageProfile(const CLSID* clsid, LANGID language, const GUID* profile,
                                              const WCHAR* description, ULONG descriptionLength,
                                              const WCHAR* iconFile, ULONG iconFileLength, ULONG iconIndex) = 0;
    virtual HRESULT WINAPI RemoveLanguageProfile(const CLSID* clsid, LANGID language, const GUID* profile) = 0;
    virtual HRESULT WINAPI EnumInputProcessorInfo(void** enumerator) = 0;
    virtual HRESULT WINAPI GetDefaultLanguageProfile(LANGID language, const GUID* category, CLSID* clsid,
                                                     GUID* profile) = 0;
    virtual HRESULT WINAPI SetDefaultLanguageProfile(LANGID language, const CLSID* clsid, const GUID* profile) = 0;
    virtual HRESULT WINAPI ActivateLanguageProfile(const CLSID* clsid, LANGID language, const GUID* profile) = 0;
    virtual HRESULT WINAPI GetActiveLanguageProfile(const CLSID* clsid, LANGID* language, GUID* profile) = 0;
    virtual HRESULT WINAPI GetLanguageProfileDescription(const CLSID* clsid, LANGID language, const GUID* profile,
                                                         BSTR* description) = 0;
    virtual HRESULT WINAPI GetCurrentLanguage(LANGID* language) = 0;
    virtual HRESULT WINAPI ChangeCurrentLanguage(LANGID language) = 0;
    virtual HRESULT WINAPI GetLanguageList(LANGID** languages, ULONG* count) = 0;
    virtual HRESULT WINAPI EnumLanguageProfiles(LANGID language, void** enumerator) = 0;
    virtual HRESULT WINAPI EnableLanguageProfile(const CLSID* clsid, LANGID language, const GUID* profile,
                                                 BOOL enable) = 0;
    virtual HRESULT WINAPI IsEnabledLanguageProfile(const CLSID* clsid, LANGID language, const GUID* profile,
                                                    BOOL* enabled) = 0;
    virtual HRESULT WINAPI EnableLanguageProfileByDefault(const CLSID* clsid, LANGID language, const GUID* profile,
                                                          BOOL enable) = 0;
    virtual HRESULT WINAPI SubstituteKeyboardLayout(const CLSID* clsid, LANGID language, const GUID* profile,
                                                    HKL layout) = 0;

protected:
    // Protected and non-virtual: the object can't be deleted through this interface, and no
    // destructor slot is added to the table ahead of a derived class's methods.
    ~ITfInputProcessorProfilesQIN() = default;
};

// Holds the methods that check arguments or allocate. TfInputProcessorProfiles forwards to it
// through mImp, and QueryInterface hands out its outer object through Wrapper().
class TfInputProcessorProfilesImp : public ComImp {
public:
    explicit TfInputProcessorProfilesImp(void* wrapper) : ComImp("TfInputProcessorProfilesImp", wrapper) {}
    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT GetCurrentLanguage(LANGID* language);
    // A one-entry list from the COM task allocator, which the caller frees.
    HRESULT GetLanguageList(LANGID** languages, ULONG* count);
};

// Methods that change or register nothing succeed; those that hand out an
// enumerator or a description have none to give: their output is null and
// they fail, so no caller walks an object that does not exist.
class TfInputProcessorProfiles final : public ComWrapper<ITfInputProcessorProfilesQIN, TfInputProcessorProfilesImp> {
public:
    HRESULT WINAPI Register(const CLSID*) override { return S_OK; }
    HRESULT WINAPI Unregister(const CLSID*) override { return S_OK; }
    HRESULT WINAPI AddLanguageProfile(const CLSID*, LANGID, const GUID*, const WCHAR*, ULONG, const WCHAR*, ULONG,
                                      ULONG) override
    {
        return S_OK;
    }
    HRESULT WINAPI RemoveLanguageProfile(const CLSID*, LANGID, const GUID*) override { return S_OK; }
    HRESULT WINAPI EnumInputProcessorInfo(void** enumerator) override { return NoObject(enumerator); }
    // Succeeds rather than refusing, with both outputs set to a zero-filled GUID; a null output
    // pointer is skipped.
    HRESULT WINAPI GetDefaultLanguageProfile(LANGID, const GUID*, CLSID* clsid, GUID* profile) override
    {
        Clear(clsid);
        Clear(profile);
        return S_OK;
    }
    HRESULT WINAPI SetDefaultLanguageProfile(LANGID, const CLSID*, const GUID*) override { return S_OK; }
    HRESULT WINAPI ActivateLanguageProfile(const CLSID*, LANGID, const GUID*) override { return S_OK; }
    // Reports kTextServicesLanguage even though no profile is ever activated, and returns the
    // profile zero-filled. Either output may be null and is then left alone.
    HRESULT WINAPI GetActiveLanguageProfile(const CLSID*, LANGID* language, GUID* profile) override
    {
        if (language)
            *language = kTextServicesLanguage;
        Clear(profile);
        return S_OK;
    }
    HRESULT WINAPI GetLanguageProfileDescription(const CLSID*, LANGID, const GUID*, BSTR* description) override
    {
        // BSTR is a pointer type, so writing null through the void** view clears the caller's
        // string pointer and leaves no string to free.
        return NoObject(reinterpret_cast<void**>(description));
    }
    // Forwards to mImp; the null check and the fixed answer are in the .cpp.
    HRESULT WINAPI GetCurrentLanguage(LANGID* language) override { return mImp.GetCurrentLanguage(language); }
    HRESULT WINAPI ChangeCurrentLanguage(LANGID) override { return S_OK; }
    HRESULT WINAPI GetLanguageList(LANGID** languages, ULONG* count) override
    {
        return mImp.GetLanguageList(languages, count);
    }
    HRESULT WINAPI EnumLanguageProfiles(LANGID, void** enumerator) override { return NoObject(enumerator); }
    HRESULT WINAPI EnableLanguageProfile(const CLSID*, LANGID, const GUID*, BOOL) override { return S_OK; }
    // Every profile reads as disabled, even right after EnableLanguageProfile has reported
    // success.
    HRESULT WINAPI IsEnabledLanguageProfile(const CLSID*, LANGID, const GUID*, BOOL* enabled) override
    {
        if (enabled)
            *enabled = FALSE_;
        return S_OK;
    }
    HRESULT WINAPI EnableLanguageProfileByDefault(const CLSID*, LANGID, const GUID*, BOOL) override { return S_OK; }
    HRESULT WINAPI SubstituteKeyboardLayout(const CLSID*, LANGID, const GUID*, HKL) override { return S_OK; }

private:
    // The output is nulled before E_NOTIMPL is returned, so a caller that ignores the result still
    // reads null rather than stale memory.
    static HRESULT NoObject(void** out)
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    // Zero-fills the GUID; a null pointer is ignored, as it is for every output in this class.
    static void Clear(GUID* guid)
    {
        if (guid)
            *guid = GUID{};
    }
};

// A new object, counted once; null when there is no memory for it.
IUnknownQIN* TextServices_NewInputProcessorProfiles();
