/*
 * Converts GUIDs to and from text and creates random ones. Parsing first measures the text with
 * BoundedLength, rejecting any length but the exact one, before ParseUuid reads digits at fixed
 * offsets. Formatting writes the 36-character form with snprintf, which the COM entry points wrap
 * in braces and widen. New GUIDs are host random bytes with the version and variant bits set.
 */
#include "ole32/guidText.h"

#include "common/logging.h"
#include "host/random.h"
#include "kernel32/strings/strings.h"
#include "ole32/taskMemory.h"

#include <cstdio>
#include <cstring>

namespace {

// This is 39: the braced form plus its terminator, and the smallest cchMax that StringFromGUID2
// accepts.
constexpr int kGuid2Characters = kBracedGuidLength + 1; // with the terminator

int HexValue(unsigned c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    return -1;
}

// `count` hexadecimal digits from `text`; false on anything else.
template <class Char>
bool ReadHex(const Char* text, int count, DWORD* value)
{
    DWORD result = 0;
    for (int i = 0; i < count; ++i) {
        int digit = HexValue(static_cast<unsigned>(text[i]));
        if (digit < 0)
            return false;
        // Each digit shifts in four bits, so eight digits fill a DWORD: "0000001A" gives 26.
        result = (result << 4) | static_cast<DWORD>(digit);
    }
    *value = result;
    return true;
}

// The caller has made sure the 36 characters are there.
template <class Char>
bool ParseUuid(const Char* text, GUID* guid)
{
    for (int dash : {8, 13, 18, 23}) {
        if (text[dash] != '-')
            return false;
    }
    GUID parsed;
    DWORD value;
    if (!ReadHex(text, 8, &value))
        return false;
    parsed.Data1 = value;
    if (!ReadHex(text + 9, 4, &value))
        return false;
    parsed.Data2 = static_cast<WORD>(value);
    if (!ReadHex(text + 14, 4, &value))
        return false;
    parsed.Data3 = static_cast<WORD>(value);
    // These are the offsets of the last eight byte pairs: two before the dash at 23 and six after
    // it.
    const int bytePositions[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(text + bytePositions[i], 2, &value))
            return false;
        parsed.Data4[i] = static_cast<BYTE>(value);
    }
    *guid = parsed;
    return true;
}

// The text's length, reading no further than `limit` characters past its
// start (so a short text at the end of readable memory is safe).
template <class Char>
int BoundedLength(const Char* text, int limit)
{
    int length = 0;
    // The loop stops at limit, so a text longer than expected measures as limit and fails the
    // caller's equality test.
    while (length < limit && text[length])
        ++length;
    return length;
}

} // namespace

void Guid_Format(const GUID& guid, bool upperCase, char* text)
{
    const char* format = upperCase ? "%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X"
                                   : "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x";
    // The limit leaves room for 36 characters plus the terminator that snprintf writes.
    std::snprintf(text, kUuidTextLength + 1, format, static_cast<unsigned long>(guid.Data1), guid.Data2,
                  guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
                  guid.Data4[5], guid.Data4[6], guid.Data4[7]);
}

bool Guid_Parse(const char* text, GUID* guid)
{
    return BoundedLength(text, kUuidTextLength + 1) == kUuidTextLength && ParseUuid(text, guid);
}

bool Guid_Parse(const char16_t* text, GUID* guid)
{
    return BoundedLength(text, kUuidTextLength + 1) == kUuidTextLength && ParseUuid(text, guid);
}

bool Guid_Generate(GUID* guid)
{
    GUID random;
    if (!host::Random::Fill(&random, sizeof random)) {
        Qin_Log(QIN_LOG_ERROR, "The host gave no random bytes for a new GUID");
        return false;
    }
    // Version 4 (random), variant 10 (RFC 4122).
    random.Data3 = static_cast<WORD>((random.Data3 & 0x0FFF) | 0x4000);
    random.Data4[0] = static_cast<BYTE>((random.Data4[0] & 0x3F) | 0x80);
    *guid = random;
    return true;
}

INT WINAPI Qin_StringFromGUID2(const GUID* guid, LPOLESTR buffer, INT cchMax)
{
    if (!guid || !buffer || cchMax < kGuid2Characters)
        return 0;
    char text[kGuid2Characters + 1];
    text[0] = '{';
    Guid_Format(*guid, true, text + 1);
    // snprintf left its terminator at index 37; the closing brace replaces it, and a new
    // terminator goes at 38.
    text[kBracedGuidLength - 1] = '}';
    text[kBracedGuidLength] = 0;
    return Qin_MultiByteToWideChar(0, 0, text, -1, buffer, cchMax);
}

HRESULT WINAPI Qin_StringFromCLSID(const CLSID* clsid, LPOLESTR* text)
{
    if (!clsid || !text)
        return E_INVALIDARG_OLE;
    // Allocates 39 wide characters of task memory, exactly what StringFromGUID2 requires, so its
    // result is not checked.
    auto* buffer = static_cast<LPOLESTR>(Qin_CoTaskMemAlloc(kGuid2Characters * sizeof(OLECHAR)));
    if (!buffer) {
        *text = nullptr;
        return E_OUTOFMEMORY;
    }
    Qin_StringFromGUID2(clsid, buffer, kGuid2Characters);
    *text = buffer;
    return S_OK;
}

HRESULT WINAPI Qin_CLSIDFromString(LPCOLESTR text, CLSID* clsid)
{
    if (!clsid)
        return E_INVALIDARG_OLE;
    // Exactly "{8-4-4-4-12}": measured before anything is read at a fixed
    // position.
    GUID parsed;
    // Measures at most 39 characters, then requires braces at 0 and 37 around the 36-character
    // form.
    if (!text || BoundedLength(text, kBracedGuidLength + 1) != kBracedGuidLength || text[0] != u'{' ||
        text[kBracedGuidLength - 1] != u'}' || !ParseUuid(text + 1, &parsed)) {
        Qin_Log(QIN_LOG_WARNING, "CLSIDFromString(): not a class identifier in braces");
        return CO_E_CLASSSTRING;
    }
    *clsid = parsed;
    return S_OK;
}

HRESULT WINAPI Qin_CoCreateGuid(GUID* guid)
{
    if (!guid)
        return E_INVALIDARG_OLE;
    return Guid_Generate(guid) ? S_OK : E_FAIL;
}

BOOL WINAPI Qin_IsEqualGUID(const GUID* a, const GUID* b)
{
    // Two null pointers compare equal; one null pointer against a GUID does not.
    if (!a || !b)
        return a == b ? TRUE_ : FALSE_;
    return std::memcmp(a, b, sizeof(GUID)) == 0 ? TRUE_ : FALSE_;
}
