// olepro32.dll's exports.
#include "kernel32/loader/libtable.h"
#include "olepro32/olepro32.h"

// Exports the four stubs by name with no ordinals; QIN_END_OF_EXPORTS must stay last.
const Qin_ExportedSyms olepro32_syms[] = {
    QIN_EXPORT(OleCreatePropertyFrame),
    QIN_EXPORT(OleCreateFontIndirect),
    QIN_EXPORT(OleCreatePictureIndirect),
    QIN_EXPORT(OleLoadPicture),
    QIN_END_OF_EXPORTS,
};
