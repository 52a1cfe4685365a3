/*
 * Serves the WMI calls a program makes to learn about the display adapter and the batteries. A
 * client gets a WbemLocator from Wbem_NewLocator and connects to root\cimv2 to get a WbemServices.
 * It then passes either a WQL query or a bare class name; both paths reduce to a WbemClass and
 * call EnumerateClass, which fills a new enumerator with newly built WbemClassObjects. The
 * enumerator owns one reference to each object and hands out extra references from Next, while
 * each object owns the VARIANTs its constructor builds and copies them out of Get. Every
 * QueryInterface goes through Answer.
 */
#include "wbemcore/wbem.h"

#include "common/guids.h"
#include "d3d9/device/textureMemory.h"
#include "host/machine.h"
#include "kernel32/strings/strings.h"
#include "oleaut32/bstr.h"
#include "oleaut32/variant.h"
#include "user32/display/display.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// ExecQuery compares this as exact UTF-16 text, so "wql" or "Wql" is refused as a parameter error.
constexpr char16_t kQueryLanguage[] = u"WQL";
// Kept in lower case because ConnectServer lowers the resource before searching it for this text.
constexpr char kNamespace[] = "root\\cimv2";

// Shared by each QueryInterface here. A null object pointer gives E_POINTER before any lookup, and
// an IID that AnswerAmong turns down is logged in text form and gives E_NOINTERFACE.
HRESULT Answer(ComImp& imp, const IID* own, const char* gettingLine, const char* className, const IID* riid,
               void** object)
{
    if (!object)
        return E_POINTER;
    if (imp.AnswerAmong(riid, object, {own})) {
        Qin_Log(QIN_LOG_DEBUG, "%s", gettingLine);
        return S_OK;
    }
    // The conversion is skipped for a null riid, so the log then shows "0" as the IID.
    char text[kGuidTextLength + 2] = "0";
    if (riid)
        Qin_GUID_To_Text(riid, text);
    Qin_Log(QIN_LOG_ERROR, "Unhandled -  %s::QueryInterface called with iid = %s", className, text);
    return E_NOINTERFACE;
}

// Takes its argument by value and returns the lowered copy. The unsigned char cast keeps bytes
// above 127 from reaching tolower as negative values.
std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsNameCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Reads blanks, then a name, from `at`; false when there is no name there.
bool ReadName(const std::string& text, std::size_t* at, std::string* name)
{
    while (*at < text.size() && IsBlank(text[*at]))
        ++*at;
    // A name starts after the blanks. If the next character is not a letter, digit or underscore,
    // the name is empty and *at stays just past the blanks.
    std::size_t start = *at;
    while (*at < text.size() && IsNameCharacter(text[*at]))
        ++*at;
    *name = text.substr(start, *at - start);
    return !name->empty();
}

// Skips blanks and consumes symbol if it comes next. On false, *at has still moved past the
// blanks, which does no harm because ReadName skips blanks too.
bool ReadSymbol(const std::string& text, std::size_t* at, char symbol)
{
    while (*at < text.size() && IsBlank(text[*at]))
        ++*at;
    if (*at < text.size() && text[*at] == symbol) {
        ++*at;
        return true;
    }
    return false;
}

// The classes this namespace has objects of.
enum class WbemClass { None, VideoController, Battery };

// Matches whole names without regard to case, so "WIN32_BATTERY" maps to Battery, and anything
// else, an empty name included, maps to None.
WbemClass ClassNamed(const std::string& name)
{
    std::string lower = Lower(name);
    if (lower == "win32_videocontroller")
        return WbemClass::VideoController;
    if (lower == "win32_battery")
        return WbemClass::Battery;
    return WbemClass::None;
}

// The objects of a class, in a new enumerator.
IEnumWbemClassObjectQIN* EnumerateClass(WbemClass wbemClass)
{
    auto* enumerator = new EnumWbemClassObject;
    if (!enumerator)
        return nullptr;
    // One object for the video controller, and for batteries as many as host::BatteryCount()
    // reports. Zero batteries gives an empty enumerator whose first Next returns nothing with
    // WBEM_S_FALSE.
    unsigned count = wbemClass == WbemClass::VideoController ? 1 : host::BatteryCount();
    for (unsigned i = 0; i < count; ++i) {
        auto* object = new WbemClassObject;
        if (!object) {
            enumerator->Release();
            return nullptr;
        }
        // The enumerator keeps the object's first reference and releases it in its destructor.
        enumerator->GetImplementation().Add(object);
    }
    return enumerator;
}

} // namespace

// Trace of "select Name, AdapterRAM from Win32_Battery": 'select' matches and no '*' follows, so
// the list reads Name and AdapterRAM. Then 'from' and the class name are read, and only trailing
// blanks remain, so the result is true with Win32_Battery.
bool Wbem_ParseQuery(const std::string& query, std::string* className)
{
    std::size_t at = 0;
    std::string word;
    if (!ReadName(query, &at, &word) || Lower(word) != "select")
        return false;
    // Without '*' at least one name is required. "SELECT FROM X" therefore reads FROM as a
    // property and then fails, because X is not 'from'.
    if (!ReadSymbol(query, &at, '*')) {
        do {
            if (!ReadName(query, &at, &word))
                return false;
        } while (ReadSymbol(query, &at, ','));
    }
    if (!ReadName(query, &at, &word) || Lower(word) != "from")
        return false;
    if (!ReadName(query, &at, className))
        return false;
    // Anything left after the class name, such as a WHERE clause, makes the query fail.
    while (at < query.size() && IsBlank(query[at]))
        ++at;
    return at == query.size();
}

IUnknownQIN* Wbem_NewLocator()
{
    return new WbemLocator;
}

// --- The locator ----------------------------------------------------------------------------------------

HRESULT WbemLocatorImp::QueryInterface(const IID* riid, void** object)
{
    return Answer(*this, &IID_IWbemLocator, "getting WbemLocator interface", "WbemLocatorImp", riid, object);
}

HRESULT WbemLocatorImp::ConnectServer(BSTR networkResource, IWbemServicesQIN** services)
{
    if (!services)
        return WBEM_E_INVALID_PARAMETER;
    *services = nullptr;
    // A server before the namespace ("\\.\root\cimv2") and capitals are
    // accepted.
    std::string resource = networkResource ? Lower(CodePage_WideToAnsi(networkResource)) : std::string();
    // A null resource and one without the namespace both give WBEM_E_FAILED, with *services left
    // null.
    if (!networkResource || resource.find(kNamespace) == std::string::npos) {
        Qin_Log(QIN_LOG_WARNING, "WbemLocatorImp::ConnectServer add missing functionality");
        return WBEM_E_FAILED;
    }
    *services = new WbemServices;
    return *services ? WBEM_S_NO_ERROR : WBEM_E_OUT_OF_MEMORY;
}

// --- The namespace --------------------------------------------------------------------------------------

HRESULT WbemServicesImp::QueryInterface(const IID* riid, void** object)
{
    return Answer(*this, &IID_IWbemServices, "getting WbemServicesImp interface", "WbemServicesImp", riid, object);
}

HRESULT WbemServicesImp::ExecQuery(BSTR language, BSTR query, IEnumWbemClassObjectQIN** results)
{
    if (!results)
        return WBEM_E_INVALID_PARAMETER;
    *results = nullptr;
    // A missing or wrong language is a parameter error, while a well-formed query for an unknown
    // class gives WBEM_E_FAILED below.
    if (!language || !query || std::u16string_view(language) != kQueryLanguage)
        return WBEM_E_INVALID_PARAMETER;
    std::string text = CodePage_WideToAnsi(query);
    std::string className;
    // A query that doesn't parse and one that names an unknown class both end as None and share
    // the same failure.
    WbemClass wbemClass = Wbem_ParseQuery(text, &className) ? ClassNamed(className) : WbemClass::None;
    if (wbemClass == WbemClass::None) {
        Qin_Log(QIN_LOG_WARNING, "WbemServicesImp::ExecQuery add missing functionality ('%s')", text.c_str());
        return WBEM_E_FAILED;
    }
    *results = EnumerateClass(wbemClass);
    return *results ? WBEM_S_NO_ERROR : WBEM_E_OUT_OF_MEMORY;
}

HRESULT WbemServicesImp::CreateInstanceEnum(BSTR filter, IEnumWbemClassObjectQIN** instances)
{
    if (!instances)
        return WBEM_E_INVALID_PARAMETER;
    *instances = nullptr;
    // The filter is a bare class name, not a query. "Win32_VideoController" works, while "SELECT *
    // FROM Win32_VideoController" gives WBEM_E_FAILED.
    WbemClass wbemClass = filter ? ClassNamed(CodePage_WideToAnsi(filter)) : WbemClass::None;
    if (wbemClass == WbemClass::None) {
        Qin_Log(QIN_LOG_WARNING, "WbemServicesImp::CreateInstanceEnum add missing functionality");
        return WBEM_E_FAILED;
    }
    *instances = EnumerateClass(wbemClass);
    return *instances ? WBEM_S_NO_ERROR : WBEM_E_OUT_OF_MEMORY;
}

// --- The enumerator -------------------------------------------------------------------------------------

EnumWbemClassObjectImp::~EnumWbemClassObjectImp()
{
    // Drops the reference that Add took over for each object. Objects a caller got from Next stay
    // alive until the caller releases them.
    for (WbemClassObject* object : mObjects)
        object->Release();
}

HRESULT EnumWbemClassObjectImp::QueryInterface(const IID* riid, void** object)
{
    return Answer(*this, &IID_IEnumWbemClassObject, "getting EnumWbemClassObjectImp interface",
                  "EnumWbemClassObjectImp", riid, object);
}

HRESULT EnumWbemClassObjectImp::Reset()
{
    mPosition = 0;
    return WBEM_S_NO_ERROR;
}

HRESULT EnumWbemClassObjectImp::Next(ULONG count, IWbemClassObjectQIN** objects, ULONG* returned)
{
    if (!objects || !returned)
        return WBEM_E_INVALID_PARAMETER;
    // Never more than what remains. With 3 objects, mPosition 2 and count 5, one object is given
    // and the call returns WBEM_S_FALSE. A count of 0 gives nothing and WBEM_S_NO_ERROR.
    std::size_t given = std::min<std::size_t>(count, mObjects.size() - mPosition);
    for (std::size_t i = 0; i < given; ++i) {
        WbemClassObject* object = mObjects[mPosition++];
        // Each object handed out gets its own reference, which the caller must release.
        object->AddRef();
        objects[i] = object;
    }
    *returned = static_cast<ULONG>(given);
    return given < count ? WBEM_S_FALSE : WBEM_S_NO_ERROR;
}

HRESULT EnumWbemClassObjectImp::Skip(ULONG count)
{
    // Same bound as Next: a skip past the end stops at the end and reports WBEM_S_FALSE.
    std::size_t skipped = std::min<std::size_t>(count, mObjects.size() - mPosition);
    mPosition += skipped;
    return skipped < count ? WBEM_S_FALSE : WBEM_S_NO_ERROR;
}

// --- A class object -------------------------------------------------------------------------------------

WbemClassObjectImp::WbemClassObjectImp(void* wrapper) : ComImp("WbemClassObjectImp", wrapper)
{
    // Both properties are built up front. The PNPDeviceID string is allocated here and freed by
    // the destructor.
    Property device{};
    device.value.vt = VT_BSTR;
    device.value.bstrVal = Qin_SysAllocString(CodePage_AnsiToWide(gPNPDeviceID).c_str());
    device.type = CIM_STRING;
    mProperties["PNPDeviceID"] = device;
    Property memory{};
    memory.value.vt = VT_UI4;
    memory.value.ulVal = ConfiguredTextureMemory();
    memory.type = CIM_UINT32;
    mProperties["AdapterRAM"] = memory;
}

WbemClassObjectImp::~WbemClassObjectImp()
{
    // Clears every stored VARIANT, which frees the PNPDeviceID string.
    for (auto& [name, property] : mProperties)
        Qin_VariantClear(&property.value);
}

HRESULT WbemClassObjectImp::QueryInterface(const IID* riid, void** object)
{
    return Answer(*this, &IID_IWbemClassObject, "getting WbemClassObjectImp interface", "WbemClassObjectImp", riid,
                  object);
}

HRESULT WbemClassObjectImp::Get(LPCWSTR name, LONG flags, VARIANT* value, CIMTYPE* type, LONG* flavor)
{
    if (flags != 0 || !name || !value)
        return WBEM_E_INVALID_PARAMETER;
    // Names are looked up by exact spelling, so 'adapterram' gives WBEM_E_NOT_FOUND.
    std::string key = CodePage_WideToAnsi(name);
    auto found = mProperties.find(key);
    if (found == mProperties.end()) {
        Qin_Log(QIN_LOG_WARNING, "WbemClassObject::Get() asked for '%s', and we don't have it!", key.c_str());
        return WBEM_E_NOT_FOUND;
    }
    // Initialising first gives VariantCopy an empty target. Because the value is copied, the
    // caller owns its own string and must clear the VARIANT.
    Qin_VariantInit(value);
    if (Qin_VariantCopy(value, &found->second.value) < 0)
        return WBEM_E_OUT_OF_MEMORY;
    if (type)
        *type = found->second.type;
    // Flavor is always reported as 0.
    if (flavor)
        *flavor = 0;
    return WBEM_S_NO_ERROR;
}
