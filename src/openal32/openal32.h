// openal32.dll: the game's OpenAL calls handed to the system's OpenAL Soft
// unchanged, C calling convention, stack realigned. Strings the library
// returns are copied below 2 GB, and its devices and contexts reach the game
// as handles below 2 GB; the effects extension (EFX) is answered here by
// placeholders, with at most one auxiliary effect slot.
#pragma once

#include "common/wintypes.h"
#include "host/openal.h"

#define QIN_OPENAL_DECLARE(result, name, parameters, arguments) result WINAPIV Qin_##name parameters;
QIN_OPENAL_ENTRY_POINTS(QIN_OPENAL_DECLARE)
QIN_OPENAL_OWN_ENTRY_POINTS(QIN_OPENAL_DECLARE)
#undef QIN_OPENAL_DECLARE

void WINAPIV Qin_alGenAuxiliaryEffectSlots(int n, unsigned* slots);
void WINAPIV Qin_alDeleteAuxiliaryEffectSlots(int n, const unsigned* slots);
unsigned char WINAPIV Qin_alIsAuxiliaryEffectSlot(unsigned slot);
void WINAPIV Qin_alAuxiliaryEffectSloti(unsigned slot, int parameter, int value);
void WINAPIV Qin_alGenEffects(int n, unsigned* effects);
void WINAPIV Qin_alDeleteEffects(int n, const unsigned* effects);
void WINAPIV Qin_alEffecti(unsigned effect, int parameter, int value);
void WINAPIV Qin_alEffectf(unsigned effect, int parameter, float value);
unsigned char WINAPIV Qin_alIsEffect(unsigned effect);
void WINAPIV Qin_alGenFilters(int n, unsigned* filters);
void WINAPIV Qin_alDeleteFilters(int n, const unsigned* filters);
void WINAPIV Qin_alFilteri(unsigned filter, int parameter, int value);
void WINAPIV Qin_alFilterf(unsigned filter, int parameter, float value);
unsigned char WINAPIV Qin_alIsFilter(unsigned filter);
