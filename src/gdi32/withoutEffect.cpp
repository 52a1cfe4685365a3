/*
 * Expands the list into one function per entry, each returning its fixed result whatever its
 * arguments.
 */
#include "gdi32/withoutEffect.h"

#define QIN_GDI32_DEFINE_WITHOUT_EFFECT(name, result, arguments) \
    DWORD WINAPI Qin_##name(QIN_GDI32_ARGUMENTS_##arguments) { return result; }
QIN_GDI32_WITHOUT_EFFECT(QIN_GDI32_DEFINE_WITHOUT_EFFECT)
#undef QIN_GDI32_DEFINE_WITHOUT_EFFECT
