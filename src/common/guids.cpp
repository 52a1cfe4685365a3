/*
 * Expands guidTable.inc twice: once here to define every GUID and property-key constant, and once
 * inside NameIndex to map each constant's raw bytes to its name. The index is built on the first
 * name lookup. Lookups hash the caller's bytes and need an exact match. Describe answers with the
 * name when one is found, otherwise with the formatted text, and with "(null)" for a null pointer.
 */
#include "common/guids.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>

#define QIN_GUID(name, d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7) \
    const GUID name = {d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}};
#define QIN_PROPERTY_KEY(name, d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7, pid) \
    const PROPERTYKEY name = {{d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}}, pid};
#include "common/guidTable.inc"
#undef QIN_GUID
#undef QIN_PROPERTY_KEY

namespace {

// The bytes of a GUID or property key as a hash key.
template <typename T>
std::string_view BytesOf(const T& value)
{
    // A view over the value's own storage: index keys point at the static constants, and lookups
    // read the caller's bytes without copying them.
    return std::string_view(reinterpret_cast<const char*>(&value), sizeof value);
}

struct NameIndex {
    std::unordered_map<std::string_view, const char*> guids;
    std::unordered_map<std::string_view, const char*> keys;

    NameIndex()
    {
        // emplace keeps the first name of a value that several share.
#define QIN_GUID(name, ...) guids.emplace(BytesOf(name), #name);
#define QIN_PROPERTY_KEY(name, ...) keys.emplace(BytesOf(name), #name);
#include "common/guidTable.inc"
#undef QIN_GUID
#undef QIN_PROPERTY_KEY
    }
};

const NameIndex& Names()
{
    // Function-local static, so the index is built once, on first use, even when several threads
    // ask at once.
    static const NameIndex index;
    return index;
}

template <typename T>
const char* Find(const std::unordered_map<std::string_view, const char*>& names, const T* value)
{
    if (!value)
        return nullptr;
    auto found = names.find(BytesOf(*value));
    return found == names.end() ? nullptr : found->second;
}

} // namespace

int Qin_GUID_To_Text(const GUID* guid, char* out)
{
    // A buffer of 39 bytes: the 2 braces, 32 hex digits and 4 dashes make the 38 characters, plus
    // the terminator.
    return std::snprintf(out, kGuidTextLength + 1,
                         "{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                         static_cast<unsigned long>(guid->Data1), guid->Data2, guid->Data3,
                         guid->Data4[0], guid->Data4[1], guid->Data4[2], guid->Data4[3],
                         guid->Data4[4], guid->Data4[5], guid->Data4[6], guid->Data4[7]);
}

int Qin_PropertyKey_To_Text(const PROPERTYKEY* key, char* out)
{
    char guid[kGuidTextLength + 1];
    Qin_GUID_To_Text(&key->fmtid, guid);
    // Fits in 64: "{ " (2) + 38 GUID characters + ", " (2) + at most 10 digits + " }" (2) is at
    // most 54 characters.
    return std::snprintf(out, 64, "{ %s, %lu }", guid, static_cast<unsigned long>(key->pid));
}

const char* Qin_GUID_Name(const GUID* guid)
{
    return Find(Names().guids, guid);
}

const char* Qin_PropertyKey_Name(const PROPERTYKEY* key)
{
    return Find(Names().keys, key);
}

const char* Qin_GUID_Describe(const GUID* guid, char* out)
{
    // The name lookup would accept null, but the text path dereferences the pointer, so null is
    // handled first.
    if (!guid)
        std::snprintf(out, kGuidDescriptionSize, "(null)");
    else if (const char* name = Qin_GUID_Name(guid))
        std::snprintf(out, kGuidDescriptionSize, "%s", name);
    else
        Qin_GUID_To_Text(guid, out);
    return out;
}

const char* Qin_PropertyKey_Describe(const PROPERTYKEY* key, char* out)
{
    if (!key)
        std::snprintf(out, kGuidDescriptionSize, "(null)");
    else if (const char* name = Qin_PropertyKey_Name(key))
        std::snprintf(out, kGuidDescriptionSize, "%s", name);
    else
        Qin_PropertyKey_To_Text(key, out);
    return out;
}
