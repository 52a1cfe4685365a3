// Modal dialogs made from the game's RT_DIALOG resources: the dialog window
// and its controls, a modal session of the host for its host window, and
// the dialog's own message loop until EndDialog. Dialog items, group
// navigation among radio buttons, and the dialog functions answered with
// constants (modeless and indirect dialogs are not made).
#pragma once

#include "common/winuser.h"
#include "user32/fixedResults.h"

using DLGPROC = INT_PTR(WINAPI*)(HWND, UINT, WPARAM, LPARAM);

// What a dialog answers: EndDialog's result; -1 when the template cannot
// be found or read; 0 when the dialog cannot be made.
INT_PTR WINAPI Qin_DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC procedure,
                                   LPARAM initParam);
// Ends the running dialog `dialog` with `result`: its loop ends and its
// window goes, then DialogBoxParamA returns the result. FALSE for a
// window that is no running dialog (or one already ended).
BOOL WINAPI Qin_EndDialog(HWND dialog, INT_PTR result);

HWND WINAPI Qin_GetDlgItem(HWND dialog, int id);
LRESULT WINAPI Qin_SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI Qin_SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINAPI Qin_SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
UINT WINAPI Qin_GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size);
UINT WINAPI Qin_GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int size);
UINT WINAPI Qin_GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
int WINAPI Qin_GetDlgCtrlID(HWND window);
UINT WINAPI Qin_IsDlgButtonChecked(HWND dialog, int id);
BOOL WINAPI Qin_CheckDlgButton(HWND dialog, int id, UINT check);
// The next (or, with `previous`, no) control of `control`'s group in the
// dialog's template order that is visible and enabled, wrapping round to
// the group's start; NULL for a missing dialog or control.
HWND WINAPI Qin_GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
LONG WINAPI Qin_GetDialogBaseUnits();
HWND WINAPI Qin_CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC procedure,
                                   LPARAM initParam);

// An automatic radio button was turned on: the other automatic radio
// buttons of its group (hidden and disabled ones too) are turned off.
void Qin_Int_UncheckOtherRadioButtonsInGroup(HWND radioButton);

// Dialog functions answered with a constant: X(name, result, argument count).
#define QIN_USER32_DIALOG_FIXED_RESULTS(X)                                                               \
    X(DialogBoxParamW, 0xFFFFFFFF, 5) X(DialogBoxIndirectParamA, 0, 5) X(DialogBoxIndirectParamW, 0, 5)  \
    X(CreateDialogParamW, 0, 5) X(IsDialogMessageA, 0, 2) X(IsDialogMessageW, 0, 2)                      \
    X(SetDlgItemTextW, 0, 3) X(SetDlgItemInt, 0, 4) X(GetNextDlgTabItem, 0, 3)                           \
    X(CreateDialogIndirectParamA, 0, 5) X(CreateDialogIndirectParamW, 0, 5) X(MapDialogRect, 0, 2)       \
    X(CheckRadioButton, 0, 4) X(HideCaret, 0, 1)

QIN_USER32_DIALOG_FIXED_RESULTS(QIN_USER32_DECLARE_FIXED_RESULT)
