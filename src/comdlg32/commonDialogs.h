// The common dialogs: there is no file, colour, print or font chooser
// here, so every dialog reports that the person cancelled it (0, the
// structure untouched) and CommDlgExtendedError that nothing went wrong:
// X(name, result, argument count).
#pragma once

#include "common/wintypes.h"
#include "user32/fixedResults.h"

#define QIN_COMDLG32_FIXED_RESULTS(X)                                                                    \
    X(GetOpenFileNameA, 0, 1) X(GetOpenFileNameW, 0, 1) X(GetSaveFileNameA, 0, 1)                         \
    X(GetSaveFileNameW, 0, 1) X(ChooseColorA, 0, 1) X(ChooseColorW, 0, 1) X(PrintDlgA, 0, 1)               \
    X(PrintDlgW, 0, 1) X(ChooseFontA, 0, 1) X(ChooseFontW, 0, 1) X(CommDlgExtendedError, 0, 0)

QIN_COMDLG32_FIXED_RESULTS(QIN_USER32_DECLARE_FIXED_RESULT)
