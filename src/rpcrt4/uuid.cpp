/*
 * Implements rpcrt4's UUID calls on top of the ole32 GUID helpers: Guid_Generate for creation, and
 * Guid_Format and Guid_Parse for text. ToString serves both the A and W forms: it allocates with
 * Com_Allocate, formats into a narrow buffer and widens unit by unit. FreeString releases those
 * strings with Com_Free. The NDR, binding and exception-filter calls keep no state and answer with
 * success, zero, one or a null handle.
 */
#include "rpcrt4/uuid.h"

#include "common/comobject.h"
#include "common/logging.h"
#include "ole32/guidText.h"

namespace {

// What ToString formats for a null uuid and what UuidFromStringA yields for a null string.
const GUID kNilUuid = {};

template <class Char>
RPC_STATUS ToString(const GUID* uuid, Char** stringUuid)
{
    if (!stringUuid)
        return RPC_S_INVALID_ARG;
    // The caller's pointer gets the block before the check, so after a failed allocation it holds
    // null rather than an old value.
    auto* text = static_cast<Char*>(Com_Allocate((kUuidTextLength + 1) * sizeof(Char), false));
    *stringUuid = text;
    if (!text)
        return RPC_S_OUT_OF_MEMORY;
    char narrow[kUuidTextLength + 1];
    // Guid_Format always writes the narrow text, terminator included, so a single formatting path
    // serves both character widths.
    Guid_Format(uuid ? *uuid : kNilUuid, false, narrow);
    // The loop copies kUuidTextLength + 1 units so the terminator is copied too; each char is
    // widened by value.
    for (int i = 0; i <= kUuidTextLength; ++i)
        text[i] = static_cast<Char>(narrow[i]);
    return RPC_S_OK;
}

template <class Char>
RPC_STATUS FreeString(Char** string)
{
    if (!string)
        return RPC_S_INVALID_ARG;
    // Only the block is freed; *string keeps its old value, so the caller must not use it again.
    Com_Free(*string);
    return RPC_S_OK;
}

} // namespace

RPC_STATUS WINAPI Qin_UuidCreate(GUID* uuid)
{
    if (!uuid)
        return RPC_S_INVALID_ARG;
    // A failed generation is reported as RPC_S_UUID_NO_ADDRESS.
    return Guid_Generate(uuid) ? RPC_S_OK : RPC_S_UUID_NO_ADDRESS;
}

RPC_STATUS WINAPI Qin_UuidCreateSequential(GUID* uuid)
{
    // No sequential variant exists, so this gives the same kind of UUID as UuidCreate.
    return Qin_UuidCreate(uuid);
}

RPC_STATUS WINAPI Qin_UuidToStringA(const GUID* uuid, char** stringUuid)
{
    return ToString(uuid, stringUuid);
}

RPC_STATUS WINAPI Qin_UuidToStringW(const GUID* uuid, WCHAR** stringUuid)
{
    return ToString(uuid, stringUuid);
}

RPC_STATUS WINAPI Qin_UuidFromStringA(const char* stringUuid, GUID* uuid)
{
    if (!uuid)
        return RPC_S_INVALID_ARG;
    // A null string is not an error: it yields the nil UUID with RPC_S_OK.
    if (!stringUuid) {
        *uuid = kNilUuid;
        return RPC_S_OK;
    }
    // A string Guid_Parse rejects is logged and answered with RPC_S_INVALID_STRING_UUID.
    if (!Guid_Parse(stringUuid, uuid)) {
        Qin_Log(QIN_LOG_WARNING, "UuidFromStringA(): not a UUID in its 36-character form");
        return RPC_S_INVALID_STRING_UUID;
    }
    return RPC_S_OK;
}

RPC_STATUS WINAPI Qin_RpcStringFreeA(char** string)
{
    return FreeString(string);
}

RPC_STATUS WINAPI Qin_RpcStringFreeW(WCHAR** string)
{
    return FreeString(string);
}

// Reads none of its arguments and returns 0.
LONG_PTR Qin_NdrClientCall2(void*, void*, ...)
{
    return 0;
}

// Nothing is released and the handle is left as given.
RPC_STATUS WINAPI Qin_RpcBindingFree(void**)
{
    return RPC_S_OK;
}

// No binding is made; the null handle is all the game gets back.
RPC_STATUS WINAPI Qin_RpcBindingFromStringBindingW(const WCHAR*, void** binding)
{
    // Only the out pointer is written, and only when it is non-null.
    if (binding)
        *binding = nullptr;
    return RPC_S_OK;
}

RPC_STATUS WINAPI Qin_RpcStringBindingComposeW(const WCHAR*, const WCHAR*, const WCHAR*, const WCHAR*, const WCHAR*,
                                               WCHAR** stringBinding)
{
    // No string is composed, so there is nothing for RpcStringFree to release.
    if (stringBinding)
        *stringBinding = nullptr;
    return RPC_S_OK;
}

RPC_STATUS WINAPI Qin_RpcBindingSetAuthInfoW(void*, const WCHAR*, DWORD, DWORD, void*, DWORD)
{
    return RPC_S_OK;
}

// Returns 1 for every exception code.
INT WINAPI Qin_I_RpcExceptionFilter(ULONG)
{
    return 1;
}
