// dsound.dll's exports, with the ordinals games import them by.
#include "dsound/capture.h"
#include "dsound/device.h"
#include "kernel32/loader/libtable.h"

// Lists dsound.dll's functions for the loader's export table. The first eight entries carry fixed
// ordinals, with gaps at 4, 5, 9 and 10, and the last three carry none. QIN_END_OF_EXPORTS marks
// where the list stops.
const Qin_ExportedSyms dsound_syms[] = {
    QIN_EXPORT_ORDINAL(DirectSoundCreate, 1),
    QIN_EXPORT_ORDINAL(DirectSoundEnumerateA, 2),
    QIN_EXPORT_ORDINAL(DirectSoundEnumerateW, 3),
    QIN_EXPORT_ORDINAL(DirectSoundCaptureCreate, 6),
    QIN_EXPORT_ORDINAL(DirectSoundCaptureEnumerateA, 7),
    QIN_EXPORT_ORDINAL(DirectSoundCaptureEnumerateW, 8),
    QIN_EXPORT_ORDINAL(DirectSoundCreate8, 11),
    QIN_EXPORT_ORDINAL(DirectSoundCaptureCreate8, 12),
    QIN_EXPORT(DirectSoundFullDuplexCreate),
    QIN_EXPORT(DirectSoundFullDuplexCreate8),
    QIN_EXPORT(GetDeviceID),
    QIN_END_OF_EXPORTS,
};
