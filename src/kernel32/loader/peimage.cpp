/*
 * Parses and checks the headers of a 32-bit x86 PE file held in memory, then works on an image
 * already laid out at its base: applying base relocations, reading exports, binding imports
 * through a resolver, reading the TLS directory and its callbacks, and deriving per-page
 * protections from section flags. PE_ParseHeaders checks every header offset the later steps rely
 * on, and the PEImage methods check each rva against the image size and, when a page-protection
 * vector is attached, against per-page read or write rights. The functions that follow go through
 * those checks before touching mapped memory, and each reports failure by returning a message,
 * with null meaning success.
 */
#include "kernel32/loader/peimage.h"

#include "kernel32/memory/memoryVirtual.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <strings.h>

namespace {

constexpr WORD kLargeAddressAware = 0x0020;

constexpr WORD kDosSignature = 0x5A4D; // "MZ"
constexpr DWORD kNtSignature = 0x00004550; // "PE\0\0"
constexpr WORD kMachineI386 = 0x14C;
constexpr WORD kOptionalHeader32Magic = 0x10B;
// The data directory array starts this far into the optional header (h + 0x18 + 0x60 = h + 0x78,
// where the loop reads it), so a shorter optional header is refused.
constexpr DWORD kOptionalHeaderDirectoriesOffset = 0x60;
constexpr DWORD kSectionHeaderSize = 40;
// PE_ParseHeaders refuses any image whose highest section ends past this.
constexpr DWORD kLargestImage = 0x7FF00000;
// The high bit of an import lookup entry marks an import by ordinal, held in the low 16 bits.
constexpr DWORD kImportByOrdinal = 0x80000000;
// Caps the export function and name counts, and the highest export ordinal, which also bounds the
// size of PEExports::ordinals.
constexpr DWORD kLargestOrdinalTable = 0x10000;

template <typename T>
bool ReadAt(const BYTE* data, size_t size, size_t offset, T* value)
{
    // Written as two comparisons so that offset + sizeof(T) can never wrap; memcpy then allows
    // unaligned offsets.
    if (offset > size || sizeof(T) > size - offset)
        return false;
    std::memcpy(value, data + offset, sizeof(T));
    return true;
}

// One import directory entry; a terminator is recognised by a zero name and time stamp.
struct ImportDescriptor {
    DWORD lookupTable;
    DWORD timeStamp;
    DWORD forwarderChain;
    DWORD name;
    DWORD addressTable;
};
static_assert(sizeof(ImportDescriptor) == 20);

struct ExportDirectory {
    DWORD characteristics;
    DWORD timeStamp;
    WORD majorVersion;
    WORD minorVersion;
    DWORD name;
    DWORD ordinalBase;
    DWORD functionCount;
    DWORD nameCount;
    DWORD addressTable;
    DWORD nameTable;
    DWORD nameOrdinalTable;
};
static_assert(sizeof(ExportDirectory) == 40);

} // namespace

// Example: virtualSize 0x180 with rawSize 0x200 copies 0x180; virtualSize 0x3000 with rawSize
// 0x200, or virtualSize 0, copies 0x200.
DWORD PESection::CopySize() const
{
    return virtualSize != 0 && virtualSize <= rawSize ? virtualSize : rawSize;
}

// On failure `headers` is left untouched, because the parsed result is moved into it only at the
// end.
const char* PE_ParseHeaders(const BYTE* data, size_t size, PEHeaders* headers)
{
    WORD dosSignature = 0;
    if (!ReadAt(data, size, 0, &dosSignature) || dosSignature != kDosSignature)
        return "Not PE file";
    // Everything the loader reads of the headers must lie in the part it
    // copies as the headers.
    size_t headerBytes = std::min<size_t>(size, kPEHeaderCopySize);
    // h is the NT headers' offset, stored at 0x3C of the DOS header.
    DWORD h = 0;
    DWORD ntSignature = 0;
    WORD machine = 0, sectionCount = 0, optionalSize = 0, optionalMagic = 0;
    if (!ReadAt(data, headerBytes, 0x3C, &h) || !ReadAt(data, headerBytes, h, &ntSignature))
        return "the NT headers lie outside the file's headers";
    if (ntSignature != kNtSignature)
        return "no PE signature";
    if (!ReadAt(data, headerBytes, h + 4, &machine) || machine != kMachineI386)
        return "not a 32-bit x86 image";
    // These two reads lie before the magic at h + 0x18; if they fail, that read fails too and the
    // image is refused, so their results need no check.
    ReadAt(data, headerBytes, h + 6, &sectionCount);
    ReadAt(data, headerBytes, h + 0x14, &optionalSize);
    if (!ReadAt(data, headerBytes, h + 0x18, &optionalMagic) || optionalMagic != kOptionalHeader32Magic)
        return "not a 32-bit optional header";
    // With at least 0x60 bytes of optional header inside headerBytes, the fields read below (up to
    // h + 0x77) are all present, which is why those reads go unchecked.
    if (optionalSize < kOptionalHeaderDirectoriesOffset || h + 0x18 + optionalSize > headerBytes)
        return "the optional header lies outside the file's headers";

    PEHeaders parsed;
    parsed.ntOffset = h;
    DWORD directoryCount = 0;
    ReadAt(data, headerBytes, h + 0x28, &parsed.entryPoint);
    ReadAt(data, headerBytes, h + 0x34, &parsed.imageBase);
    WORD fileCharacteristics = 0;
    ReadAt(data, headerBytes, h + 0x16, &fileCharacteristics);
    parsed.largeAddressAware = (fileCharacteristics & kLargeAddressAware) != 0;
    ReadAt(data, headerBytes, h + 0x60, &parsed.stackReserve);
    ReadAt(data, headerBytes, h + 0x74, &directoryCount);
    // Each directory takes 8 bytes after the fixed part, so optionalSize 0xE0 allows at most (0xE0
    // - 0x60) / 8 = 16 directories; this keeps the reads inside the optional header.
    directoryCount = std::min<DWORD>(directoryCount, (optionalSize - kOptionalHeaderDirectoriesOffset) / 8);
    // Indexed by data directory number: 0 exports, 1 imports, 2 resources, 5 base relocations, 9
    // TLS; null slots are skipped.
    PEDataDirectory* directories[] = {&parsed.exports, &parsed.imports, &parsed.resources, nullptr,
                                      nullptr, &parsed.relocations, nullptr, nullptr, nullptr, &parsed.tls};
    for (DWORD i = 0; i < std::size(directories) && i < directoryCount; ++i) {
        if (directories[i])
            ReadAt(data, headerBytes, h + 0x78 + 8 * i, directories[i]);
    }

    size_t sectionTable = h + 0x18 + optionalSize;
    // At most 65535 * 40 bytes, so the size_t sum cannot wrap.
    if (sectionTable + size_t(sectionCount) * kSectionHeaderSize > headerBytes)
        return "the section table lies outside the file's headers";
    unsigned long long imageEnd = 0;
    DWORD highestAddress = 0;
    for (WORD i = 0; i < sectionCount; ++i) {
        const BYTE* entry = data + sectionTable + i * kSectionHeaderSize;
        PESection section;
        std::memcpy(section.name, entry, 8);
        std::memcpy(&section.virtualSize, entry + 8, 4);
        std::memcpy(&section.virtualAddress, entry + 12, 4);
        std::memcpy(&section.rawSize, entry + 16, 4);
        std::memcpy(&section.rawOffset, entry + 20, 4);
        std::memcpy(&section.characteristics, entry + 36, 4);
        // The section with the highest address gives the image size; one at
        // address 0 never counts.
        if (section.virtualAddress != 0 && section.virtualAddress >= highestAddress) {
            highestAddress = section.virtualAddress;
            imageEnd = (unsigned long long)section.virtualAddress +
                       (section.virtualSize ? section.virtualSize : section.rawSize);
        }
        parsed.sections.push_back(section);
    }
    // imageEnd stays 0 when every section has address 0.
    if (imageEnd == 0 || imageEnd > kLargestImage)
        return "the image has no usable size";
    parsed.imageSize = static_cast<DWORD>(imageEnd);
    // 0 means none (a DLL without DllMain); anything else is entered.
    if (parsed.entryPoint >= parsed.imageSize)
        return "the entry point lies outside the image";
    for (const PESection& section : parsed.sections) {
        // A section with raw offset 0 has no file data; PE_PageProtections skips it too.
        if (section.rawOffset == 0)
            continue;
        unsigned long long copyEnd = (unsigned long long)section.rawOffset + section.CopySize();
        if (copyEnd > size)
            return "a section's data lies past the end of the file";
        // A section may also lie inside the first kPEHeaderCopySize bytes even when that range
        // passes imageEnd.
        if ((unsigned long long)section.virtualAddress + section.CopySize() > std::max(imageEnd, (unsigned long long)kPEHeaderCopySize))
            return "a section lies outside the image";
    }
    *headers = std::move(parsed);
    return nullptr;
}

// Returns the first section whose name matches case-insensitively; the pointer lives in
// headers.sections and is valid only while that vector is unchanged.
const PESection* PE_FindSection(const PEHeaders& headers, const char* name)
{
    for (const PESection& section : headers.sections) {
        if (strcasecmp(section.name, name) == 0)
            return &section;
    }
    return nullptr;
}

namespace {

constexpr DWORD kPageSize = 0x1000;

// PAGE_EXECUTE and PAGE_NOACCESS pages are not readable.
bool ProtectionAllowsRead(DWORD protection)
{
    switch (protection) {
    case PAGE_READONLY:
    case PAGE_READWRITE:
    case PAGE_WRITECOPY:
    case PAGE_EXECUTE_READ:
    case PAGE_EXECUTE_READWRITE:
    case PAGE_EXECUTE_WRITECOPY: return true;
    default: return false;
    }
}

// Copy-on-write pages count as writable.
bool ProtectionAllowsWrite(DWORD protection)
{
    switch (protection) {
    case PAGE_READWRITE:
    case PAGE_WRITECOPY:
    case PAGE_EXECUTE_READWRITE:
    case PAGE_EXECUTE_WRITECOPY: return true;
    default: return false;
    }
}

// Whether every page that [rva, rva + length) touches allows the access.
bool PagesAllow(const std::vector<DWORD>* pages, DWORD rva, DWORD length, bool (*allows)(DWORD))
{
    // Without a page vector, only the image bounds checked by the callers decide; a zero length
    // touches no page.
    if (!pages || length == 0)
        return true;
    // Example: rva 0x1FFE with length 4 checks pages 1 and 2. Pages past the end of the vector
    // deny access.
    DWORD last = (rva + length - 1) / kPageSize;
    for (DWORD page = rva / kPageSize; page <= last; ++page) {
        if (page >= pages->size() || !allows((*pages)[page]))
            return false;
    }
    return true;
}

} // namespace

bool PEImage::Readable(DWORD rva, DWORD length) const
{
    return Contains(rva, length) && PagesAllow(pages, rva, length, ProtectionAllowsRead);
}

bool PEImage::Writable(DWORD rva, DWORD length) const
{
    return Contains(rva, length) && PagesAllow(pages, rva, length, ProtectionAllowsWrite);
}

// Counts readable bytes from rva up to the first unreadable page or the image end. Example: size
// 0x2800, rva 0x1F00, pages 1 and 2 readable: end goes 0x1F00, 0x2000, 0x2800, giving 0x900. The
// 64-bit step keeps end from wrapping near 4 GB.
DWORD PEImage::ReadableRun(DWORD rva) const
{
    if (rva >= size)
        return 0;
    if (!pages)
        return size - rva;
    DWORD end = rva;
    while (end < size && PagesAllow(pages, end, 1, ProtectionAllowsRead))
        end = std::min<std::uint64_t>((std::uint64_t(end) / kPageSize + 1) * kPageSize, size);
    return end - rva;
}

// Returns the text only when its terminating zero lies within that readable run, so callers never
// read past readable memory.
const char* PEImage::StringAt(DWORD rva) const
{
    DWORD run = ReadableRun(rva);
    if (run == 0)
        return nullptr;
    const char* text = reinterpret_cast<const char*>(base + rva);
    return std::memchr(text, 0, run) ? text : nullptr;
}

bool PEImage::ContainsAddress(DWORD address, DWORD length) const
{
    // The argument is an absolute address; it is rejected when below the base, before subtracting,
    // so the offset cannot wrap.
    DWORD start = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(base));
    return address >= start && Contains(address - start, length);
}

bool PEImage::ReadableAddress(DWORD address, DWORD length) const
{
    DWORD start = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(base));
    return address >= start && Readable(address - start, length);
}

bool PEImage::WritableAddress(DWORD address, DWORD length) const
{
    DWORD start = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(base));
    return address >= start && Writable(address - start, length);
}

// Gives one protection per 4 KB page over max(imageSize, kPEHeaderCopySize). Pages with no section
// data stay PAGE_EXECUTE_READWRITE, and a later section overrides an earlier one on a shared page.
// Example: imageSize 0x3200 with a smaller header size yields 4 entries.
std::vector<DWORD> PE_PageProtections(const PEHeaders& headers)
{
    DWORD regionSize = std::max(headers.imageSize, kPEHeaderCopySize);
    std::vector<DWORD> pages((std::uint64_t(regionSize) + kPageSize - 1) / kPageSize, PAGE_EXECUTE_READWRITE);
    for (const PESection& section : headers.sections) {
        DWORD length = section.CopySize();
        if (section.rawOffset == 0 || length == 0)
            continue;
        // Clamped so the writes stay inside the vector.
        DWORD last = std::min<std::uint64_t>((std::uint64_t(section.virtualAddress) + length - 1) / kPageSize,
                                             pages.size() - 1);
        for (DWORD page = section.virtualAddress / kPageSize; page <= last; ++page)
            pages[page] = PE_SectionProtection(section.characteristics);
    }
    // Set last so that no section can override the header page.
    pages[0] = PAGE_READONLY;
    return pages;
}

// The directory is a run of blocks: a page rva, the block size, then 16-bit entries holding a type
// in the top 4 bits and an offset in the low 12. Each applied entry adds delta to the 32-bit value
// at page + offset.
const char* PE_ApplyRelocations(const PEImage& image, PEDataDirectory directory, DWORD delta)
{
    if (directory.rva == 0 || directory.size == 0)
        return nullptr;
    if (!image.Contains(directory.rva, directory.size))
        return "the relocation directory lies outside the image";
    DWORD consumed = 0;
    while (consumed < directory.size) {
        DWORD page = 0, blockSize = 0;
        if (directory.size - consumed < 8)
            return "a relocation block is cut short";
        std::memcpy(&page, image.base + directory.rva + consumed, 4);
        std::memcpy(&blockSize, image.base + directory.rva + consumed + 4, 4);
        if (blockSize < 8 || blockSize > directory.size - consumed)
            return "a relocation block has a bad size";
        const BYTE* entries = image.base + directory.rva + consumed + 8;
        // Example: a block of size 0x10C holds (0x10C - 8) / 2 = 0x82 entries.
        for (DWORD i = 0; i < (blockSize - 8) / 2; ++i) {
            WORD entry;
            std::memcpy(&entry, entries + 2 * i, 2);
            // Types 0, 4, 8 and 12 are padding and kinds x86 images do not use.
            if (((entry >> 12) & 3) == 0)
                continue;
            DWORD target = page + (entry & 0xFFF);
            // target < page catches a sum that wrapped past 4 GB.
            if (target < page || !image.Contains(target, 4))
                return "a relocation lies outside the image";
            DWORD value;
            std::memcpy(&value, image.base + target, 4);
            value += delta;
            std::memcpy(image.base + target, &value, 4);
        }
        // A block size of at least 8 guarantees progress on each pass.
        consumed += blockSize;
    }
    return nullptr;
}

// ordinals is indexed by ordinal number: example ordinalBase 1 and functionCount 3 give 4 entries,
// with entry 0 null. Resetting *exports first leaves it empty on any failure.
const char* PE_ReadExports(const PEImage& image, PEDataDirectory directory, PEExports* exports)
{
    *exports = PEExports();
    if (directory.rva == 0)
        return nullptr;
    const ExportDirectory* header = image.At<ExportDirectory>(directory.rva);
    if (!header)
        return "the export directory lies outside the image";
    if (header->functionCount > kLargestOrdinalTable || header->ordinalBase > kLargestOrdinalTable - header->functionCount)
        return "the export ordinals are out of range";
    if (!image.Contains(header->addressTable, header->functionCount * 4) ||
        !image.Contains(header->nameTable, header->nameCount * 4) ||
        !image.Contains(header->nameOrdinalTable, header->nameCount * 2) || header->nameCount > kLargestOrdinalTable)
        return "an export table lies outside the image";

    PEExports result;
    result.ordinals.assign(header->ordinalBase, nullptr);
    for (DWORD i = 0; i < header->functionCount; ++i) {
        DWORD rva;
        std::memcpy(&rva, image.base + header->addressTable + 4 * i, 4);
        DWORD ordinal = header->ordinalBase + i;
        // A null entry keeps later ordinals at their indices.
        if (rva == 0 || rva >= image.size) {
            result.ordinals.push_back(nullptr);
            continue;
        }
        result.ordinals.push_back(image.base + rva);
        // An address inside the export directory is the text of a forwarder.
        if (rva >= directory.rva && rva - directory.rva < directory.size) {
            if (const char* forwarder = image.StringAt(rva))
                result.forwarders[ordinal] = forwarder;
        }
    }
    for (DWORD i = 0; i < header->nameCount; ++i) {
        DWORD nameRva;
        WORD index;
        std::memcpy(&nameRva, image.base + header->nameTable + 4 * i, 4);
        std::memcpy(&index, image.base + header->nameOrdinalTable + 2 * i, 2);
        const char* name = image.StringAt(nameRva);
        // index counts from the start of the address table, so the ordinal is ordinalBase + index;
        // emplace keeps the first of any duplicate names.
        if (!name || index >= header->functionCount)
            return "an export name lies outside the image";
        result.names.emplace(name, header->ordinalBase + index);
    }
    *exports = std::move(result);
    return nullptr;
}

// Walks the descriptors until the terminator. For each one it loads the DLL through the resolver
// and marks the descriptor bound, then walks the lookup table in step with the address table,
// writing each resolved address into its slot. Unresolved functions get resolver->Unresolved() and
// a line appended to *report, which is never cleared here.
const char* PE_BindImports(const PEImage& image, PEDataDirectory directory, PEImportResolver* resolver,
                           std::string* report)
{
    if (directory.rva == 0)
        return nullptr;
    for (DWORD at = directory.rva;; at += sizeof(ImportDescriptor)) {
        ImportDescriptor* descriptor = image.At<ImportDescriptor>(at);
        if (!descriptor)
            return "the import directory runs outside the image";
        if (descriptor->name == 0 && descriptor->timeStamp == 0)
            return nullptr;
        const char* dllName = image.StringAt(descriptor->name);
        if (!dllName)
            return "an imported DLL's name lies outside the image";
        HMODULE module = resolver->LoadModule(dllName);
        if (!module)
            return "an imported DLL cannot be loaded";
        descriptor->forwarderChain = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(image.base));
        descriptor->timeStamp = kPEBoundTimeStamp;
        // Without a lookup table, the address table itself supplies the entries it is about to
        // overwrite.
        DWORD lookup = descriptor->lookupTable ? descriptor->lookupTable : descriptor->addressTable;
        for (DWORD i = 0;; ++i) {
            DWORD* entry = image.At<DWORD>(lookup + 4 * i);
            DWORD* slot = image.At<DWORD>(descriptor->addressTable + 4 * i);
            if (!entry || !slot)
                return "an import table runs outside the image";
            DWORD value = *entry;
            if (value == 0)
                break;
            const char* name = nullptr;
            WORD ordinal = 0;
            if (value & kImportByOrdinal) {
                ordinal = value & 0xFFFF;
            } else {
                // The name follows the 2-byte hint of the hint/name entry.
                name = image.StringAt(value + 2);
                if (!name || value + 2 < value)
                    return "an imported function's name lies outside the image";
            }
            // Ordinal 0 names no function in any DLL.
            void* function = name || ordinal ? resolver->Resolve(module, name, ordinal) : nullptr;
            if (!function) {
                function = resolver->Unresolved();
                // The heading is written only before the first unresolved function.
                if (report->empty())
                    *report = "Unsupported functions:\n";
                char line[600];
                // The number is the low 16 bits of the entry: the ordinal, or for an import by
                // name the low half of its hint/name rva.
                std::snprintf(line, sizeof line, "%.255s.%.255s (%d)\n", dllName, name ? name : "",
                              static_cast<int>(value & 0xFFFF));
                *report += line;
            }
            *slot = static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(function));
        }
    }
}

// The template, index and callback fields are absolute addresses, hence the ReadableAddress and
// WritableAddress checks. *tls is written only on success, and *found stays false when there is no
// directory or a check fails.
const char* PE_ReadTls(const PEImage& image, PEDataDirectory directory, PETlsDirectory* tls, bool* found)
{
    *found = false;
    if (directory.rva == 0)
        return nullptr;
    const PETlsDirectory* mapped = image.At<PETlsDirectory>(directory.rva);
    if (!mapped)
        return "the TLS directory lies outside the image";
    PETlsDirectory read = *mapped;
    if (read.templateEnd < read.templateStart)
        return "the TLS template ends before it starts";
    DWORD templateSize = read.templateEnd - read.templateStart;
    if (templateSize != 0 && !image.ReadableAddress(read.templateStart, templateSize))
        return "the TLS template lies outside the image";
    // Summed in 64 bits so a huge zero fill cannot wrap past the check.
    if (std::uint64_t(templateSize) + read.zeroFillSize > image.size)
        return "the TLS template and its zero fill are larger than the image";
    if (read.indexAddress != 0 && !image.WritableAddress(read.indexAddress, 4))
        return "the TLS index lies outside the image";
    if (read.callbacks != 0 && !image.ReadableAddress(read.callbacks, 4))
        return "the TLS callbacks lie outside the image";
    *tls = read;
    *found = true;
    return nullptr;
}

// Reads the callback array directly at its absolute address. The array ends at a zero entry, at an
// entry outside the image, or where the array stops being readable.
std::vector<void*> PE_TlsCallbacks(const PEImage& image, const PETlsDirectory& tls)
{
    std::vector<void*> callbacks;
    if (tls.callbacks == 0)
        return callbacks;
    for (DWORD at = tls.callbacks; image.ReadableAddress(at, 4); at += 4) {
        DWORD callback;
        std::memcpy(&callback, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(at)), 4);
        if (callback == 0 || !image.ContainsAddress(callback, 1))
            break;
        callbacks.push_back(reinterpret_cast<void*>(static_cast<std::uintptr_t>(callback)));
    }
    return callbacks;
}

// The top three characteristic bits index the table as execute (bit 29) + 2 * read (bit 30) + 4 *
// write (bit 31). Example: 0x60000020 >> 29 = 3, giving PAGE_EXECUTE_READ, and 0xC0000040 >> 29 =
// 6, giving PAGE_READWRITE.
DWORD PE_SectionProtection(DWORD characteristics)
{
    static const DWORD kByAccess[8] = {
        PAGE_NOACCESS,  PAGE_EXECUTE,           PAGE_READONLY,  PAGE_EXECUTE_READ,
        PAGE_WRITECOPY, PAGE_EXECUTE_WRITECOPY, PAGE_READWRITE, PAGE_EXECUTE_READWRITE,
    };
    return kByAccess[characteristics >> 29];
}
