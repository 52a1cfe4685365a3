// Reading PE images: headers, sections, base relocations, imports, exports
// and the TLS directory. Every offset an image gives is checked against the
// bytes it has, so a damaged image is refused with a reason, never followed
// out of bounds.
#pragma once

#include "common/wintypes.h"

#include <map>
#include <string>
#include <vector>

// The loader copies this much of the file to the image base as its headers.
constexpr DWORD kPEHeaderCopySize = 8192;

struct PEDataDirectory {
    DWORD rva = 0;
    DWORD size = 0;
};

struct PESection {
    char name[9] = {};
    DWORD virtualSize = 0;
    DWORD virtualAddress = 0;
    DWORD rawSize = 0;
    DWORD rawOffset = 0;
    DWORD characteristics = 0;

    // The virtual size when it is neither 0 nor larger than the raw size,
    // otherwise the raw size.
    DWORD CopySize() const;
};

struct PEHeaders {
    DWORD ntOffset = 0;
    DWORD entryPoint = 0;
    DWORD imageBase = 0;
    // IMAGE_FILE_LARGE_ADDRESS_AWARE: the image handles addresses above 2 GB.
    bool largeAddressAware = false;
    // The stack the image asks for its threads (SizeOfStackReserve).
    DWORD stackReserve = 0;
    // The highest section's end (see PE_ParseHeaders).
    DWORD imageSize = 0;
    PEDataDirectory exports, imports, resources, relocations, tls;
    std::vector<PESection> sections;
};

// Checks and reads the headers of an image file (or of a mapped image).
// Returns null when the image is sound, else the reason it is refused.
const char* PE_ParseHeaders(const BYTE* data, size_t size, PEHeaders* headers);

// The first section named `name`, compared without case; null when none.
const PESection* PE_FindSection(const PEHeaders& headers, const char* name);

// A mapped image: every read goes through these bounds checks. Once the
// executable's sections are protected, `pages` holds the protection of each
// 4 KB page, and the checks refuse what the runtime may not read (or
// write) there, whatever the section flags made of it; without `pages` the
// whole image is readable and writable.
struct PEImage {
    BYTE* base = nullptr;
    DWORD size = 0;
    const std::vector<DWORD>* pages = nullptr;

    bool Contains(DWORD rva, DWORD length) const { return rva <= size && length <= size - rva; }
    bool Readable(DWORD rva, DWORD length) const;
    bool Writable(DWORD rva, DWORD length) const;
    // The readable bytes from `rva` on, up to the image's end.
    DWORD ReadableRun(DWORD rva) const;
    template <typename T>
    T* At(DWORD rva) const
    {
        return Readable(rva, sizeof(T)) ? reinterpret_cast<T*>(base + rva) : nullptr;
    }
    // A terminated text inside the image, or null.
    const char* StringAt(DWORD rva) const;
    // The same checks for an absolute address.
    bool ContainsAddress(DWORD address, DWORD length) const;
    bool ReadableAddress(DWORD address, DWORD length) const;
    bool WritableAddress(DWORD address, DWORD length) const;
};

// The protection the loader gives each page of the executable's region:
// its sections' by their access bits (later sections win on shared pages),
// the header page read-only, the rest as the region was made.
std::vector<DWORD> PE_PageProtections(const PEHeaders& headers);

// Adds `delta` at every HIGHLOW-style fixup of the relocation directory.
// Null on success, else why the directory is unusable (the image may then
// be partly relocated; the caller drops it).
const char* PE_ApplyRelocations(const PEImage& image, PEDataDirectory directory, DWORD delta);

struct PEExports {
    std::map<std::string, DWORD> names; // name -> ordinal
    std::vector<void*> ordinals;        // ordinal -> address, null where none
    // Exports that name another DLL's function ("DLL.Function" or "DLL.#7").
    std::map<DWORD, std::string> forwarders;
};

// Null on success (also when the image has no exports), else the reason.
const char* PE_ReadExports(const PEImage& image, PEDataDirectory directory, PEExports* exports);

// What import binding asks of the module functions.
class PEImportResolver {
public:
    virtual ~PEImportResolver() = default;
    // The module for an imported DLL's name; null when it cannot be loaded,
    // which ends the binding.
    virtual HMODULE LoadModule(const char* dllName) = 0;
    // The function for a name, or for an ordinal when `name` is null.
    virtual void* Resolve(HMODULE module, const char* name, WORD ordinal) = 0;
    // Bound to imports that stay unresolved.
    virtual void* Unresolved() = 0;
};

constexpr DWORD kPEBoundTimeStamp = 0xCDC31337;

// Binds every import of the image. Unresolved imports, and imports by
// ordinal 0 (which name no function), are listed in `report`
// ("Unsupported functions:\n" then "dll.function (n)\n" lines). Null on
// success, else why the image cannot be bound: an import directory that is
// unusable, or an imported DLL that does not load.
const char* PE_BindImports(const PEImage& image, PEDataDirectory directory, PEImportResolver* resolver,
                           std::string* report);

// The TLS directory; its first four fields are absolute addresses.
struct PETlsDirectory {
    DWORD templateStart;
    DWORD templateEnd;
    DWORD indexAddress;
    DWORD callbacks;
    DWORD zeroFillSize;
    DWORD characteristics;
};
static_assert(sizeof(PETlsDirectory) == 24);

// Reads and checks the image's TLS directory: the directory and its
// template readable inside the image, the template and its zero fill
// together no larger than the image (every thread gets a copy), the index
// variable writable and the callback array readable inside the image.
// Null when the image has a sound directory (`*found` set) or none
// (`*found` clear), else the reason it is refused.
const char* PE_ReadTls(const PEImage& image, PEDataDirectory directory, PETlsDirectory* tls, bool* found);
// The callbacks in array order, up to the first null entry; the array is
// read only where the image is readable, and only addresses inside the
// image count.
std::vector<void*> PE_TlsCallbacks(const PEImage& image, const PETlsDirectory& tls);

// The memory protection for a section's characteristics.
DWORD PE_SectionProtection(DWORD characteristics);
