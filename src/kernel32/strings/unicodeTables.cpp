/*
 * Looks up properties of single UTF-16 units in two-level tables: the high byte picks a 256-entry
 * block and the low byte picks the entry, so identical blocks are stored once. Single-byte code
 * pages get the table for their upper half.
 */
#include "kernel32/strings/unicodeTables.h"

#include <cstdint>

#include "kernel32/strings/unicodeTableData.inc"

const WCHAR* UnicodeTables_SingleByteUpperHalf(UINT codePage)
{
    // Only these four code pages have a table; any other gives null.
    switch (codePage) {
    case 1252: return kCodePage1252;
    case 1250: return kCodePage1250;
    case 437: return kCodePage437;
    case 850: return kCodePage850;
    default: return nullptr;
    }
}

WORD UnicodeTables_CharType(WCHAR unit)
{
    return kCharTypeBlocks[kCharTypeIndex[unit >> 8]][unit & 0xFF];
}

DWORD UnicodeTables_CollationWeight(WCHAR unit)
{
    return kCollationBlocks[kCollationIndex[unit >> 8]][unit & 0xFF];
}

// The case tables hold differences, so that most blocks are all zero and shared.
WCHAR UnicodeTables_ToUpper(WCHAR unit)
{
    return static_cast<WCHAR>(unit + kUpperDeltaBlocks[kUpperDeltaIndex[unit >> 8]][unit & 0xFF]);
}

WCHAR UnicodeTables_ToLower(WCHAR unit)
{
    return static_cast<WCHAR>(unit + kLowerDeltaBlocks[kLowerDeltaIndex[unit >> 8]][unit & 0xFF]);
}
