// berkelium.dll: the embedded browser is absent. Initialisation answers
// false and the create functions null, so a game takes its path without
// a browser; the rest do nothing. The exports carry Microsoft-decorated
// C++ names: free and static functions use the C calling convention,
// methods the thiscall convention (object in ECX, arguments popped by the
// callee), so each function takes exactly the arguments its name gives.
#pragma once

#include "common/wintypes.h"

#include <array>

#define BERKELIUM_CDECL __attribute__((cdecl, force_align_arg_pointer))
#define BERKELIUM_THISCALL __attribute__((thiscall, force_align_arg_pointer))

// Berkelium::WeakString<wchar_t>, passed by value.
struct BerkeliumWeakString {
    const WCHAR* data;
    ULONG_PTR length;
};
static_assert(sizeof(BerkeliumWeakString) == 8);

void BERKELIUM_CDECL Qin_Berkelium_Update();
void BERKELIUM_CDECL Qin_Berkelium_Destroy();
bool BERKELIUM_CDECL Qin_Berkelium_Init(BerkeliumWeakString homeDirectory, BerkeliumWeakString subprocessDirectory);
void* BERKELIUM_CDECL Qin_Berkelium_WindowCreate(const void* context);
void* BERKELIUM_CDECL Qin_Berkelium_ContextCreate();

// Constructors answer their object, as the compiler's callers expect.
void* BERKELIUM_THISCALL Qin_Berkelium_VariantConstruct(void* self);
void BERKELIUM_THISCALL Qin_Berkelium_VariantDestruct(void* self);
bool BERKELIUM_THISCALL Qin_Berkelium_WindowNavigateTo(void* self, const char* url, ULONG_PTR length);
void BERKELIUM_THISCALL Qin_Berkelium_WindowSetDelegate(void* self, void* delegate);
void* BERKELIUM_THISCALL Qin_Berkelium_WindowDelegateConstruct(void* self);
void BERKELIUM_THISCALL Qin_Berkelium_WindowDelegateDestruct(void* self);
void BERKELIUM_THISCALL Qin_Berkelium_WindowDelegateFreeLastScriptAlert(void* self, BerkeliumWeakString message);
void BERKELIUM_THISCALL Qin_Berkelium_WindowDelegateOnWidgetDestroyed(void* self, void* window, void* widget);
void BERKELIUM_THISCALL Qin_Berkelium_WindowDelegateOnWidgetPaint(void* self, void* window, void* widget,
                                                                  const BYTE* sourceBuffer, const void* sourceRect,
                                                                  ULONG_PTR copyRectCount, const void* copyRects,
                                                                  int dx, int dy, const void* scrollRect);
void BERKELIUM_THISCALL Qin_Berkelium_WindowDelegateOnCursorUpdated(void* self, void* window, const void* cursor);

// WindowDelegate's virtual table: data, a table of functions that answer 0.
constexpr int kBerkeliumDelegateSlots = 64;
extern std::array<void*, kBerkeliumDelegateSlots> Qin_Berkelium_WindowDelegateTable;
