// openal32.dll's exports: OpenAL 1.1 and ALC as the library answers them,
// and the effects extension's placeholders.
#include "kernel32/loader/libtable.h"
#include "openal32/openal32.h"

// Turns each row of the entry-point lists into one export entry, keeping only the name that the
// declaring macro in openal32.h also uses.
#define QIN_OPENAL_EXPORT(result, name, parameters, arguments) QIN_EXPORT(name),

// Built from the same lists as the Qin_ declarations, so listed entry points are declared and
// exported alike; the effects placeholders follow and QIN_END_OF_EXPORTS closes the table.
const Qin_ExportedSyms openal32_syms[] = {
    QIN_OPENAL_ENTRY_POINTS(QIN_OPENAL_EXPORT)
    QIN_OPENAL_OWN_ENTRY_POINTS(QIN_OPENAL_EXPORT)
    QIN_EXPORT(alGenAuxiliaryEffectSlots),
    QIN_EXPORT(alDeleteAuxiliaryEffectSlots),
    QIN_EXPORT(alIsAuxiliaryEffectSlot),
    QIN_EXPORT(alAuxiliaryEffectSloti),
    QIN_EXPORT(alGenEffects),
    QIN_EXPORT(alDeleteEffects),
    QIN_EXPORT(alEffecti),
    QIN_EXPORT(alEffectf),
    QIN_EXPORT(alIsEffect),
    QIN_EXPORT(alGenFilters),
    QIN_EXPORT(alDeleteFilters),
    QIN_EXPORT(alFilteri),
    QIN_EXPORT(alFilterf),
    QIN_EXPORT(alIsFilter),
    QIN_END_OF_EXPORTS,
};
