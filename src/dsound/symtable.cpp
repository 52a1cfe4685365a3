// dsound.dll's exports. The rows with Windows ordinals are here before
// their functions, so that imports by ordinal are named; games import
// this DLL by ordinal.
#include "kernel32/loader/libtable.h"

const Qin_ExportedSyms dsound_syms[] = {
    QIN_EXPORT_PENDING(DirectSoundCreate, 1),
    QIN_EXPORT_PENDING(DirectSoundEnumerateA, 2),
    QIN_EXPORT_PENDING(DirectSoundEnumerateW, 3),
    QIN_EXPORT_PENDING(DirectSoundCaptureCreate, 6),
    QIN_EXPORT_PENDING(DirectSoundCaptureEnumerateA, 7),
    QIN_EXPORT_PENDING(DirectSoundCaptureEnumerateW, 8),
    QIN_EXPORT_PENDING(DirectSoundCreate8, 11),
    QIN_EXPORT_PENDING(DirectSoundCaptureCreate8, 12),
    QIN_END_OF_EXPORTS,
};
