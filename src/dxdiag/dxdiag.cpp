/*
 * Builds and serves the DxDiag information tree through COM wrappers that forward to the Imp
 * classes. The provider builds its tree lazily: the first GetRootContainer after a successful
 * Initialize makes a root with the children DxDiag_SystemInfo and DxDiag_DisplayDevices, keeps it
 * in mRoot and hands out an extra reference on each call. Containers store properties as
 * UTF-16-named VARIANT copies and children as references they own, and release both when
 * destroyed. Names are read back through the count, enumerate-by-index and lookup methods, and
 * child lookup accepts a dotted path.
 */
#include "dxdiag/dxdiag.h"

#include "common/guids.h"
#include "common/logging.h"
#include "d3d9/device/textureMemory.h"
#include "d3d9/formats/pixelFormats.h"
#include "d3d9/gl/glTable.h"
#include "host/display.h"
#include "host/machine.h"
#include "host/memory.h"
#include "kernel32/memory/memoryHeap.h"
#include "kernel32/strings/strings.h"
#include "oleaut32/bstr.h"
#include "oleaut32/variant.h"

#include <cstdio>

namespace {

// Every name the runtime sets is shorter than this; a game's buffer must
// hold it.
constexpr DWORD kNameBuffer = 256;

// The object's own interface as well as IUnknown.
HRESULT Answer(ComImp& imp, const IID* own, const IID* riid, void** object)
{
    // A match against `own` is answered here; any other IID goes to the ComImp lookup, and its
    // result is returned as is.
    if (imp.AnswerAmong(riid, object, {own}))
        return S_OK;
    return imp.QueryInterface(riid, object);
}

// Writes the element count of a property or child list, truncated to DWORD; a null `count` gives
// E_INVALIDARG and writes nothing.
template <class Items>
HRESULT CountOf(const Items& items, DWORD* count)
{
    if (!count)
        return E_INVALIDARG;
    *count = static_cast<DWORD>(items.size());
    return S_OK;
}

// The name of item `index` into the game's buffer of `size` characters,
// which must hold any name the runtime gives.
template <class Items>
HRESULT NameAt(const Items& items, DWORD index, LPWSTR buffer, DWORD size)
{
    if (!buffer)
        return E_INVALIDARG;
    // The buffer size is checked before the index, so a buffer under 256 characters fails with the
    // insufficient-buffer error even when the index is out of range or the name is short.
    if (size < kNameBuffer)
        return DXDIAG_E_INSUFFICIENT_BUFFER;
    if (index >= items.size())
        return E_INVALIDARG;
    const std::u16string& name = items[index].name;
    // The name and its terminator must both fit: a 255-character name fits a 256-character buffer,
    // but a 256-character one does not, so lstrcpynW then copies it whole.
    if (name.size() >= size)
        return DXDIAG_E_INSUFFICIENT_BUFFER;
    Qin_lstrcpynW(buffer, name.c_str(), static_cast<int>(size));
    return S_OK;
}

// Fills the system container with a fixed DirectX 9.0c version, the operating-system text, the
// processor line from DxDiag_ProcessorText and the physical memory size.
void FillSystemInformation(DxDiagContainerImp& system)
{
    VARIANT number{};
    number.vt = VT_UI4;
    // AddProperty stores a copy, so reusing this variant with a new ulVal for the minor version
    // leaves the major version at 9.
    number.ulVal = 9;
    system.AddProperty("dwDirectXVersionMajor", number);
    number.ulVal = 0;
    system.AddProperty("dwDirectXVersionMinor", number);
    system.AddStringProperty("szDirectXVersionLetter", "c");
    system.AddStringProperty("szOSExLongEnglish", "Windows emulated by Qin Engine");
    system.AddStringProperty("szDirectXVersionLongEnglish", "DirectX 9.0c (4.09.0000.0904)");
    system.AddStringProperty("szProcessorEnglish",
                             DxDiag_ProcessorText(host::Machine::ProcessorCount(), host::ProcessorClockMegahertz()));
    MEMORYSTATUS memory{};
    Qin_GlobalMemoryStatus(&memory);
    char text[64];
    // Shifting right by 20 gives whole MiB rounded down, e.g. 8589934592 bytes gives "8192MB RAM".
    std::snprintf(text, sizeof text, "%uMB RAM", static_cast<unsigned>(memory.dwTotalPhys >> 20));
    system.AddStringProperty("szPhysicalMemoryEnglish", text);
}

// One container per display, all naming the renderer the Direct3D device
// draws with; none when the host gives no OpenGL context.
void FillDisplayDevices(DxDiagContainerImp& displays)
{
    const D3DGLProfile* gl = D3DGL_Profile(PixelFormats_PreferredProfile());
    // Without a profile the displays container keeps zero children, and the rest of the tree is
    // still built.
    if (!gl) {
        Qin_Log(QIN_LOG_WARNING, "DxDiag: no OpenGL context to name the display adapter");
        return;
    }
    char memoryText[32];
    // Two divisions by 1024 turn the configured texture memory into megabytes with one decimal,
    // e.g. 268435456 gives "256.0 MB"; every display gets the same text.
    std::snprintf(memoryText, sizeof memoryText, "%.1f MB",
                  static_cast<float>(ConfiguredTextureMemory() / 1024.0 / 1024.0));
    // Children are named by their index as decimal text ("0", "1" and so on), which is also the
    // last part of a GetChildContainer path such as DxDiag_DisplayDevices.0.
    for (int i = 0; i < host::Display::Count(); ++i) {
        auto* display = new DxDiagContainer;
        if (!display)
            return;
        display->GetImplementation().AddStringProperty("szDriverVersion", gl->capabilities.versionText);
        display->GetImplementation().AddStringProperty("szDescription", gl->capabilities.renderer);
        display->GetImplementation().AddStringProperty("szDisplayMemoryLocalized", memoryText);
        // The displays container takes over this reference, so the loop releases nothing.
        displays.AddChildContainer(std::to_string(i), display);
    }
}

} // namespace

IUnknownQIN* DxDiag_NewProvider()
{
    return new DxDiagProvider;
}

// The architecture word comes from the build target, not the host. The CPU count is added only
// from 2 upward, and a zero clock falls back to the fixed ", 2.16 GHz" text, which, unlike the
// measured form, has a space before GHz.
std::string DxDiag_ProcessorText(unsigned processors, unsigned megahertz)
{
#if defined(__i386__) || defined(__x86_64__)
    std::string text = "Intel x86";
#else
    std::string text = "Unknown processor";
#endif
    char piece[48];
    if (processors >= 2) {
        std::snprintf(piece, sizeof piece, " (%d CPUs)", static_cast<int>(processors));
        text += piece;
    }
    if (megahertz) {
        // MHz over 1000 is rounded to float and printed with two decimals: 2400 gives ", 2.40GHz",
        // and 3333 gives ", 3.33GHz".
        std::snprintf(piece, sizeof piece, ", %.2fGHz", static_cast<double>(static_cast<float>(megahertz / 1000.0)));
        text += piece;
    } else {
        text += ", 2.16 GHz";
    }
    return text;
}

// --- The provider -------------------------------------------------------------------------------------------

DxDiagProviderImp::~DxDiagProviderImp()
{
    // Drops the provider's own reference on the cached tree; the tree releases its children when
    // its last reference goes.
    if (mRoot)
        mRoot->Release();
}

HRESULT DxDiagProviderImp::QueryInterface(const IID* riid, void** object)
{
    return Answer(*this, &IID_IDxDiagProvider, riid, object);
}

HRESULT DxDiagProviderImp::Initialize(DXDIAG_INIT_PARAMS* parameters)
{
    if (!parameters)
        return E_POINTER;
    // Only a record of exactly 16 bytes, the asserted size of DXDIAG_INIT_PARAMS, is accepted; it
    // is copied whole and marks the provider ready for GetRootContainer.
    if (parameters->dwSize != sizeof(DXDIAG_INIT_PARAMS)) {
        Qin_Log(QIN_LOG_WARNING, "IDxDiagProvider::Initialize() with a record of %u bytes", parameters->dwSize);
        return E_INVALIDARG;
    }
    mParameters = *parameters;
    mInitialised = true;
    return S_OK;
}

HRESULT DxDiagProviderImp::GetRootContainer(IDxDiagContainerQIN** root)
{
    // A null `root` is refused; otherwise it is cleared before the Initialize check, so every
    // later failure leaves the game holding null.
    if (!root)
        return E_INVALIDARG;
    *root = nullptr;
    if (!mInitialised) {
        Qin_Log(QIN_LOG_WARNING, "IDxDiagProvider::GetRootContainer() before Initialize()");
        return E_INVALIDARG;
    }
    // The tree is built once and kept in mRoot; later calls, including those after a second
    // Initialize, return the same containers.
    if (!mRoot) {
        auto* tree = new DxDiagContainer;
        auto* system = new DxDiagContainer;
        auto* displays = new DxDiagContainer;
        // If any allocation came back null, the containers already made are released so none
        // leaks, and no partial tree is cached.
        if (!tree || !system || !displays) {
            for (DxDiagContainer* made : {tree, system, displays}) {
                if (made)
                    made->Release();
            }
            return E_OUTOFMEMORY;
        }
        // Both branches are filled before being attached, and attaching hands each reference to
        // the root.
        FillSystemInformation(system->GetImplementation());
        FillDisplayDevices(displays->GetImplementation());
        tree->GetImplementation().AddChildContainer("DxDiag_SystemInfo", system);
        tree->GetImplementation().AddChildContainer("DxDiag_DisplayDevices", displays);
        mRoot = tree;
    }
    // The extra reference belongs to the game and is matched by its Release; mRoot keeps the one
    // from creation.
    mRoot->AddRef();
    *root = mRoot;
    return S_OK;
}

// --- A container --------------------------------------------------------------------------------------------

DxDiagContainerImp::~DxDiagContainerImp()
{
    // Clearing each VARIANT frees the BSTR copies AddProperty made, and each child gets the one
    // Release that pairs with the reference AddChildContainer took over.
    for (Property& property : mProperties)
        Qin_VariantClear(&property.value);
    for (Child& child : mChildren)
        child.container->Release();
}

HRESULT DxDiagContainerImp::QueryInterface(const IID* riid, void** object)
{
    return Answer(*this, &IID_IDxDiagContainer, riid, object);
}

void DxDiagContainerImp::AddProperty(const char* name, const VARIANT& value)
{
    // The name becomes UTF-16 for the comparisons in GetProp and EnumPropNames, and VariantCopy
    // gives the container a value independent of the caller's.
    Property property{CodePage_AnsiToWide(name), VARIANT{}};
    Qin_VariantCopy(&property.value, &value);
    mProperties.push_back(property);
}

void DxDiagContainerImp::AddStringProperty(const char* name, const std::string& text)
{
    VARIANT value{};
    value.vt = VT_BSTR;
    value.bstrVal = Qin_SysAllocString(CodePage_AnsiToWide(text.c_str()).c_str());
    AddProperty(name, value);
    // AddProperty kept its own copy of the string, so the BSTR allocated here is freed at once.
    Qin_VariantClear(&value);
}

void DxDiagContainerImp::AddChildContainer(const std::string& name, DxDiagContainer* child)
{
    // There is no AddRef: the caller's reference moves into mChildren and is dropped in the
    // destructor. Duplicate names are kept, and lookups find the first.
    mChildren.push_back({CodePage_AnsiToWide(name.c_str()), child});
}

HRESULT DxDiagContainerImp::GetNumberOfChildContainers(DWORD* count)
{
    return CountOf(mChildren, count);
}

HRESULT DxDiagContainerImp::GetNumberOfProps(DWORD* count)
{
    return CountOf(mProperties, count);
}

HRESULT DxDiagContainerImp::EnumChildContainerNames(DWORD index, LPWSTR name, DWORD size)
{
    return NameAt(mChildren, index, name, size);
}

HRESULT DxDiagContainerImp::EnumPropNames(DWORD index, LPWSTR name, DWORD size)
{
    return NameAt(mProperties, index, name, size);
}

HRESULT DxDiagContainerImp::GetChildContainer(LPCWSTR name, IDxDiagContainerQIN** child)
{
    // The output is cleared first whenever it can be, so a failed lookup never leaves a stale
    // pointer.
    if (child)
        *child = nullptr;
    if (!child || !name)
        return E_INVALIDARG;
    // A path of child names separated by dots, each looked up below the
    // container the part before reached.
    std::u16string_view path(name);
    // Example: "DxDiag_DisplayDevices.0" finds DxDiag_DisplayDevices under this container, then
    // "0" under that one; a name without a dot is looked up in this container alone.
    DxDiagContainerImp* here = this;
    DxDiagContainer* found = nullptr;
    for (;;) {
        std::size_t dot = path.find(u'.');
        std::u16string_view part = path.substr(0, dot);
        found = nullptr;
        for (Child& candidate : here->mChildren) {
            if (candidate.name == part) {
                found = candidate.container;
                break;
            }
        }
        // The loop stops at the first part with no match, leaving found null, or after the last
        // part, leaving found at the target.
        if (!found || dot == std::u16string_view::npos)
            break;
        here = &found->GetImplementation();
        path.remove_prefix(dot + 1);
    }
    if (!found) {
        Qin_Log(QIN_LOG_WARNING,
                "DxDiagContainerImp::GetChildContainer( '%s' ) failed, found no child container. Maybe it needs to "
                "be added?",
                CodePage_WideToAnsi(name).c_str());
        return E_INVALIDARG;
    }
    // The caller gets its own reference; the parent's reference stays with the parent.
    found->AddRef();
    *child = found;
    return S_OK;
}

HRESULT DxDiagContainerImp::GetProp(LPCWSTR name, VARIANT* value)
{
    if (!name || !value)
        return E_INVALIDARG;
    // Matching is exact and case-sensitive on the UTF-16 name; the first match is copied into the
    // caller's variant, and VariantCopy's result is returned.
    for (Property& property : mProperties) {
        if (property.name == name)
            return Qin_VariantCopy(value, &property.value);
    }
    // A success code here would let a game read the string of an empty
    // variant.
    Qin_Log(QIN_LOG_WARNING, "DxDiagContainerImp::GetProp() didn't find property.Check it!");
    return E_INVALIDARG;
}
