// hid.dll's exports.
#include "hid/hid.h"
#include "kernel32/loader/libtable.h"

// Twelve entries, one for each function declared in hid.h; the list is closed by
// QIN_END_OF_EXPORTS, which new entries stay above.
const Qin_ExportedSyms hid_syms[] = {
    QIN_EXPORT(HidD_FreePreparsedData),
    QIN_EXPORT(HidD_GetAttributes),
    QIN_EXPORT(HidD_GetFeature),
    QIN_EXPORT(HidD_GetHidGuid),
    QIN_EXPORT(HidD_GetIndexedString),
    QIN_EXPORT(HidD_GetInputReport),
    QIN_EXPORT(HidD_GetPreparsedData),
    QIN_EXPORT(HidD_GetProductString),
    QIN_EXPORT(HidD_SetFeature),
    QIN_EXPORT(HidP_GetCaps),
    QIN_EXPORT(HidP_SetUsages),
    QIN_EXPORT(HidP_SetUsageValue),
    QIN_END_OF_EXPORTS,
};
