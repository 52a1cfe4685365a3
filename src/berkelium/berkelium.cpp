/*
 * Takes the place of the browser library. Initialisation logs and answers false, the create
 * functions answer null, constructors answer their object, and the other entries do nothing.
 * WindowDelegate objects built here point at a table of 64 slots that all hold AnswerZero, so any
 * virtual call on one of them returns 0.
 */
#include "berkelium/berkelium.h"

#include "common/logging.h"

namespace {

// What a virtual call through the base table gets: 0. Its arguments are
// not known, so it takes none.
void* BERKELIUM_THISCALL AnswerZero(void*)
{
    return nullptr;
}

std::array<void*, kBerkeliumDelegateSlots> MakeDelegateTable()
{
    std::array<void*, kBerkeliumDelegateSlots> table;
    // Every slot holds the same function. Under thiscall the object comes in ECX and this function
    // takes no stack argument, so each slot returns 0 and pops nothing.
    table.fill(reinterpret_cast<void*>(&AnswerZero));
    return table;
}

} // namespace

std::array<void*, kBerkeliumDelegateSlots> Qin_Berkelium_WindowDelegateTable = MakeDelegateTable();

void BERKELIUM_CDECL Qin_Berkelium_Update() {}

void BERKELIUM_CDECL Qin_Berkelium_Destroy() {}

bool BERKELIUM_CDECL Qin_Berkelium_Init(BerkeliumWeakString, BerkeliumWeakString)
{
    Qin_Log(QIN_LOG_DEBUG, "Berkelium::init(): there is no browser");
    return false;
}

void* BERKELIUM_CDECL Qin_Berkelium_WindowCreate(const void*)
{
    return nullptr;
}

void* BERKELIUM_CDECL Qin_Berkelium_ContextCreate()
{
    return nullptr;
}

void* BERKELIUM_THISCALL Qin_Berkelium_VariantConstruct(void* self)
{
    return self;
}

void BERKELIUM_THISCALL Qin_Berkelium_VariantDestruct(void*) {}

bool BERKELIUM_THISCALL Qin_Berkelium_WindowNavigateTo(void*, const char*, ULONG_PTR)
{
    return false;
}

void BERKELIUM_THISCALL Qin_Berkelium_WindowSetDelegate(void*, void*) {}

void* BERKELIUM_THISCALL Qin_Berkelium_WindowDelegateConstruct(void* self)
{
    // Writes the table's address into the object's first word, where compiled callers read the
    // virtual table from. A null object is left alone and returned as null.
    if (self)
        *static_cast<const void**>(self) = Qin_Berkelium_WindowDelegateTable.data();
    return self;
}

void BERKELIUM_THISCALL Qin_Berkelium_WindowDelegateDestruct(void*) {}

void BERKELIUM_THISCALL Qin_Berkelium_WindowDelegateFreeLastScriptAlert(void*, BerkeliumWeakString) {}

void BERKELIUM_THISCALL Qin_Berkelium_WindowDelegateOnWidgetDestroyed(void*, void*, void*) {}

void BERKELIUM_THISCALL Qin_Berkelium_WindowDelegateOnWidgetPaint(void*, void*, void*, const BYTE*, const void*,
                                                                  ULONG_PTR, const void*, int, int, const void*)
{
}

void BERKELIUM_THISCALL Qin_Berkelium_WindowDelegateOnCursorUpdated(void*, void*, const void*) {}
