/*
 * VarBstrCat joins two BSTRs byte by byte into a new one. The arithmetic, logic and comparison
 * calls go through NotProvided, which logs, sets the result's vt to VT_EMPTY when a result is
 * given, and returns E_NOTIMPL.
 */
#include "oleaut32/arithmetic.h"

#include "common/logging.h"
#include "oleaut32/bstr.h"

#include <cstring>

namespace {

// The caller may clear or free the result afterwards: it must hold nothing.
HRESULT NotProvided(const char* name, VARIANT* result)
{
    Qin_Log(QIN_LOG_WARNING, "%s() is not provided", name);
    // Only vt is written; the other bytes stay but mean nothing under VT_EMPTY.
    if (result)
        result->vt = VT_EMPTY;
    return E_NOTIMPL;
}

} // namespace

HRESULT WINAPI Qin_VarBstrCat(BSTR left, BSTR right, BSTR* result)
{
    if (!result)
        return E_INVALIDARG;
    // A null BSTR counts as zero bytes, so joining two nulls gives an empty string that is not
    // null.
    ULONGLONG leftBytes = Qin_SysStringByteLen(left);
    ULONGLONG rightBytes = Qin_SysStringByteLen(right);
    // The sum is taken in 64 bits so it cannot wrap; the limit is kLongestBstr code units of two
    // bytes each.
    if (leftBytes + rightBytes > 2ull * kLongestBstr)
        return E_OUTOFMEMORY;
    // The block comes zero-filled with its terminator. Example: a 3-byte left and a 2-byte right
    // give 5 bytes, with the right part starting at byte 3.
    BSTR joined = Qin_SysAllocStringByteLen(nullptr, static_cast<UINT>(leftBytes + rightBytes));
    if (!joined)
        return E_OUTOFMEMORY;
    auto* bytes = reinterpret_cast<BYTE*>(joined);
    if (leftBytes)
        std::memcpy(bytes, left, leftBytes);
    if (rightBytes)
        std::memcpy(bytes + leftBytes, right, rightBytes);
    *result = joined;
    return S_OK;
}

HRESULT WINAPI Qin_VarNeg(VARIANT*, VARIANT* result)
{
    return NotProvided("VarNeg", result);
}

HRESULT WINAPI Qin_VarNot(VARIANT*, VARIANT* result)
{
    return NotProvided("VarNot", result);
}

HRESULT WINAPI Qin_VarAdd(VARIANT*, VARIANT*, VARIANT* result)
{
    return NotProvided("VarAdd", result);
}

HRESULT WINAPI Qin_VarSub(VARIANT*, VARIANT*, VARIANT* result)
{
    return NotProvided("VarSub", result);
}

HRESULT WINAPI Qin_VarMul(VARIANT*, VARIANT*, VARIANT* result)
{
    return NotProvided("VarMul", result);
}

HRESULT WINAPI Qin_VarDiv(VARIANT*, VARIANT*, VARIANT* result)
{
    return NotProvided("VarDiv", result);
}

HRESULT WINAPI Qin_VarIdiv(VARIANT*, VARIANT*, VARIANT* result)
{
    return NotProvided("VarIdiv", result);
}

HRESULT WINAPI Qin_VarMod(VARIANT*, VARIANT*, VARIANT* result)
{
    return NotProvided("VarMod", result);
}

HRESULT WINAPI Qin_VarAnd(VARIANT*, VARIANT*, VARIANT* result)
{
    return NotProvided("VarAnd", result);
}

HRESULT WINAPI Qin_VarOr(VARIANT*, VARIANT*, VARIANT* result)
{
    return NotProvided("VarOr", result);
}

HRESULT WINAPI Qin_VarXor(VARIANT*, VARIANT*, VARIANT* result)
{
    return NotProvided("VarXor", result);
}

HRESULT WINAPI Qin_VarCmp(VARIANT*, VARIANT*, LCID, ULONG)
{
    // VarCmp has no result variant to empty, so only the log and E_NOTIMPL remain.
    return NotProvided("VarCmp", nullptr);
}
