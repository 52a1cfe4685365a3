/*
 * Defines the fixed-answer menu, DDE and system functions declared in constantAnswers.h, and a
 * SetLastErrorEx that keeps only the error code.
 */
#include "user32/constantAnswers.h"

#include "common/winerror.h"
#include "kernel32/threads/threads.h"

QIN_USER32_MENU_FIXED_RESULTS(QIN_USER32_DEFINE_FIXED_RESULT)
QIN_USER32_DDE_FIXED_RESULTS(QIN_USER32_DEFINE_FIXED_RESULT)
QIN_USER32_SYSTEM_FIXED_RESULTS(QIN_USER32_DEFINE_FIXED_RESULT)

void WINAPI Qin_SetLastErrorEx(DWORD error, DWORD)
{
    Qin_SetLastError(error);
}
