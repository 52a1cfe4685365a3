// msvfw32.dll's exports.
#include "kernel32/loader/libtable.h"
#include "msvfw32/msvfw32.h"

// One entry for each of the ten functions in msvfw32.h, closed by QIN_END_OF_EXPORTS.
const Qin_ExportedSyms msvfw32_syms[] = {
    QIN_EXPORT(DrawDibClose),
    QIN_EXPORT(DrawDibStart),
    QIN_EXPORT(DrawDibBegin),
    QIN_EXPORT(DrawDibDraw),
    QIN_EXPORT(DrawDibStop),
    QIN_EXPORT(ICLocate),
    QIN_EXPORT(ICCompress),
    QIN_EXPORT(ICDecompress),
    QIN_EXPORT(ICSendMessage),
    QIN_EXPORT(ICGetInfo),
    QIN_END_OF_EXPORTS,
};
