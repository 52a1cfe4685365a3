// berkelium.dll's exports, by their decorated C++ names.
#include "berkelium/berkelium.h"
#include "kernel32/loader/libtable.h"

const Qin_ExportedSyms berkelium_syms[] = {
    QIN_EXPORT_AS("?update@Berkelium@@YAXXZ", Qin_Berkelium_Update),
    QIN_EXPORT_AS("?destroy@Berkelium@@YAXXZ", Qin_Berkelium_Destroy),
    QIN_EXPORT_AS("?init@Berkelium@@YA_NU?$WeakString@_W@1@0@Z", Qin_Berkelium_Init),
    QIN_EXPORT_AS("??0Variant@Script@Berkelium@@QAE@XZ", Qin_Berkelium_VariantConstruct),
    QIN_EXPORT_AS("?navigateTo@Window@Berkelium@@QAE_NPBDI@Z", Qin_Berkelium_WindowNavigateTo),
    QIN_EXPORT_AS("??1WindowDelegate@Berkelium@@UAE@XZ", Qin_Berkelium_WindowDelegateDestruct),
    QIN_EXPORT_AS("?freeLastScriptAlert@WindowDelegate@Berkelium@@UAEXU?$WeakString@_W@2@@Z",
                  Qin_Berkelium_WindowDelegateFreeLastScriptAlert),
    QIN_EXPORT_AS("?onWidgetDestroyed@WindowDelegate@Berkelium@@UAEXPAVWindow@2@PAVWidget@2@@Z",
                  Qin_Berkelium_WindowDelegateOnWidgetDestroyed),
    QIN_EXPORT_AS("?onWidgetPaint@WindowDelegate@Berkelium@@UAEXPAVWindow@2@PAVWidget@2@PBEABURect@2@IPBU52@HH3@Z",
                  Qin_Berkelium_WindowDelegateOnWidgetPaint),
    QIN_EXPORT_AS("?onCursorUpdated@WindowDelegate@Berkelium@@UAEXPAVWindow@2@ABVCursor@2@@Z",
                  Qin_Berkelium_WindowDelegateOnCursorUpdated),
    QIN_EXPORT_AS("?create@Window@Berkelium@@SAPAV12@PBVContext@2@@Z", Qin_Berkelium_WindowCreate),
    QIN_EXPORT_AS("?create@Context@Berkelium@@SAPAV12@XZ", Qin_Berkelium_ContextCreate),
    QIN_EXPORT_AS("??_7WindowDelegate@Berkelium@@6B@", Qin_Berkelium_WindowDelegateTable),
    QIN_EXPORT_AS("??1Variant@Script@Berkelium@@QAE@XZ", Qin_Berkelium_VariantDestruct),
    QIN_EXPORT_AS("??0WindowDelegate@Berkelium@@QAE@XZ", Qin_Berkelium_WindowDelegateConstruct),
    QIN_EXPORT_AS("?setDelegate@Window@Berkelium@@QAEXPAVWindowDelegate@2@@Z", Qin_Berkelium_WindowSetDelegate),
    QIN_END_OF_EXPORTS,
};
