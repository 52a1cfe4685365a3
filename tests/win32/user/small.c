/* The small functions: rectangle arithmetic, characters, class queries,
   comctl32, the common dialogs, the input-method functions, the
   text-services object and msimg32, each group a table where it can be. */
#define COBJMACROS
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <imm.h>
#include <msctf.h>
#include <shlwapi.h>

#include "qintest.h"

/* One table row: the two input rectangles, the BOOL the call should return, and the rectangle it
   should leave in the output. */
typedef struct {
    const char *name;
    RECT a, b;
    BOOL expected;
    RECT result;
} RectCase;

/* Compares field by field and returns nonzero only when all four edges match. */
static int same_rect(const RECT *a, const RECT *b)
{
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

static void rectangles(void)
{
    /* Right and bottom edges are exclusive, so rectangles that share the line x=10 have no common
       area. "intersect-touching" therefore expects FALSE and an all-zero result, and a zero-width
       rectangle intersects nothing. */
    static const RectCase intersections[] = {
        {"intersect-overlap", {0, 0, 10, 10}, {5, 5, 20, 20}, TRUE, {5, 5, 10, 10}},
        {"intersect-touching", {0, 0, 10, 10}, {10, 0, 20, 10}, FALSE, {0, 0, 0, 0}},
        {"intersect-apart", {0, 0, 10, 10}, {11, 0, 20, 10}, FALSE, {0, 0, 0, 0}},
        {"intersect-empty", {0, 0, 0, 10}, {0, 0, 10, 10}, FALSE, {0, 0, 0, 0}},
    };
    for (unsigned i = 0; i < sizeof intersections / sizeof intersections[0]; ++i) {
        const RectCase *c = &intersections[i];
        /* Seeded with 7s, so a call that leaves the output untouched fails the comparison against
           the expected rectangle. */
        RECT result = {7, 7, 7, 7};
        BOOL answer = IntersectRect(&result, &c->a, &c->b);
        CHECK(answer == c->expected && same_rect(&result, &c->result), c->name);
    }
    /* An empty input drops out of the union. When both inputs are empty, as with {3,3,3,9} (zero
       width), the call is expected to answer FALSE and zero the result. */
    static const RectCase unions[] = {
        {"union-two", {0, 0, 10, 10}, {5, 5, 20, 30}, TRUE, {0, 0, 20, 30}},
        {"union-with-empty", {0, 0, 0, 0}, {5, 5, 20, 30}, TRUE, {5, 5, 20, 30}},
        {"union-of-empties", {0, 0, 0, 0}, {3, 3, 3, 9}, FALSE, {0, 0, 0, 0}},
    };
    for (unsigned i = 0; i < sizeof unions / sizeof unions[0]; ++i) {
        const RectCase *c = &unions[i];
        RECT result = {7, 7, 7, 7};
        BOOL answer = UnionRect(&result, &c->a, &c->b);
        CHECK(answer == c->expected && same_rect(&result, &c->result), c->name);
    }
    /* EqualRect compares all four edges, so c, which differs from a only in bottom, is unequal. */
    RECT a = {1, 2, 3, 4}, b = {1, 2, 3, 4}, c = {1, 2, 3, 5};
    CHECK(EqualRect(&a, &b) && !EqualRect(&a, &c), "equal-rect");
    RECT box = {0, 0, 10, 10};
    POINT edge = {10, 5}, inside = {9, 9};
    /* The right edge is outside: the point (10,5) lies beyond a box whose right edge is 10, while
       (9,9) lies inside. */
    CHECK(!PtInRect(&box, edge) && PtInRect(&box, inside), "point-on-the-right-edge-outside");
    /* IsRectEmpty is expected to report a NULL rectangle as empty rather than fail. */
    CHECK(IsRectEmpty(&(RECT){5, 5, 5, 9}) && !IsRectEmpty(&box) && IsRectEmpty(NULL), "empty-rect");
    RECT moved = box;
    /* Offsetting {0,0,10,10} by (3,-2) gives {3,-2,13,8}. Inflating that by (1,2) gives
       {2,-4,14,10}, which the next check reads. */
    CHECK(OffsetRect(&moved, 3, -2) && moved.left == 3 && moved.bottom == 8, "offset-rect");
    CHECK(InflateRect(&moved, 1, 2) && moved.left == 2 && moved.top == -4 && moved.right == 14, "inflate-rect");
    /* SubtractRect is expected to answer FALSE here even with valid inputs. */
    CHECK(!SubtractRect(&moved, &box, &a), "subtract-rect-answers-false");
    CHECK(!SetRect(NULL, 1, 2, 3, 4) && !CopyRect(NULL, &box), "rect-functions-refuse-null");
}

static void characters(void)
{
    /* Only the first 3 bytes are converted. Upper-casing is expected to map the high bytes too:
       0xE9 becomes 0xC9 and 0xFF becomes 0xDF. */
    char upper[] = {(char)0xE9, (char)0xFF, 'a', 0};
    CharUpperBuffA(upper, 3);
    CHECK((BYTE)upper[0] == 0xC9 && (BYTE)upper[1] == 0xDF && upper[2] == 'A', "upper-buff-latin");
    char lower[] = {(char)0xC9, 'Q', 0};
    /* Lower-casing is expected to leave 0xC9 as it is while 'Q' becomes 'q', so the two directions
       differ on high bytes. */
    CharLowerBuffA(lower, 2);
    CHECK((BYTE)lower[0] == 0xC9 && lower[1] == 'q', "lower-buff-leaves-latin");
    const char *text = "ab";
    /* On the terminator CharNextA returns the terminator itself instead of moving past it. */
    CHECK(CharNextA(text + 2) == text + 2 && CharNextA(text) == text + 1, "char-next-stops-at-terminator");
    const WCHAR *wide = L"xy";
    /* At the start of the string CharPrevW stays at the start. */
    CHECK(CharPrevW(wide, wide) == wide && CharPrevW(wide, wide + 2) == wide + 1, "char-prev-stops-at-start");
    /* A pointer value with zero high bits is taken as one character, and the converted character
       comes back as the return value. */
    CHECK((UINT_PTR)CharUpperA((LPSTR)(UINT_PTR)'q') == 'Q', "char-upper-one-character");
    WCHAR word[] = L"MiXed";
    /* The string is converted in place and the same buffer is returned. */
    CHECK(CharLowerW(word) == word && qintest_same_wide(word, L"mixed"), "char-lower-wide-string");
    CHECK(IsCharAlphaA('z') && !IsCharAlphaA('1') && IsCharAlphaNumericA('1') && IsCharLowerW(L'a') &&
              !IsCharLowerA('A'),
          "character-classes");
    char copy[8];
    CHECK(OemToCharA("oem", copy) && qintest_same(copy, "oem"), "oem-to-char-copies");
    WCHAR same[] = L"ab";
    /* Cleared first so that ERROR_INVALID_ADDRESS can only come from this call. Converting a wide
       buffer onto itself is expected to be refused. */
    SetLastError(0);
    CHECK(!CharToOemBuffW(same, (LPSTR)same, 2) && GetLastError() == ERROR_INVALID_ADDRESS,
          "char-to-oem-wide-in-place-refused");
}

/* Hands every message to the default handling; only its address matters, and class_queries
   compares it with lpfnWndProc. */
static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

/* GetClassInfoW's names stay readable while the class is registered, and
   lie in the low 2 GB like everything else handed to the game. */
static void class_queries(void)
{
    /* ANSI names force the wide query to return converted copies. */
    WNDCLASSA wc = {CS_HREDRAW, Procedure, 0, 0, GetModuleHandleA(NULL), NULL, NULL, NULL, "SmallMenu", "SmallClass"};
    CHECK(RegisterClassA(&wc) != 0, "register-class");
    WNDCLASSW first, second;
    CHECK(GetClassInfoW(GetModuleHandleA(NULL), L"SmallClass", &first), "class-info-wide");
    /* The lower-case name must still find the class. This second query must not invalidate the
       strings from the first, which are read after it. */
    CHECK(GetClassInfoW(GetModuleHandleA(NULL), L"smallclass", &second), "class-info-wide-again");
    CHECK(qintest_same_wide(first.lpszMenuName, L"SmallMenu") && qintest_same_wide(first.lpszClassName, L"SmallClass"),
          "first-names-still-readable");
    CHECK((UINT_PTR)first.lpszMenuName < 0x80000000 && (UINT_PTR)first.lpszClassName < 0x80000000,
          "wide-names-below-2gb");
    CHECK(first.style == CS_HREDRAW && first.lpfnWndProc == Procedure, "class-info-fields");
    WNDCLASSA narrow;
    CHECK(GetClassInfoA(GetModuleHandleA(NULL), "SmallClass", &narrow) &&
              qintest_same(narrow.lpszMenuName, "SmallMenu") && (UINT_PTR)narrow.lpszClassName < 0x80000000,
          "class-info-narrow");
    CHECK(!GetClassInfoA(GetModuleHandleA(NULL), "NoSuchClass", &narrow), "class-info-unknown");
    /* GetClassInfoExA is expected to answer FALSE even for the class GetClassInfoA finds. */
    WNDCLASSEXA ex = {sizeof ex, 0, NULL, 0, 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL};
    CHECK(!GetClassInfoExA(GetModuleHandleA(NULL), "SmallClass", &ex), "class-info-ex-answers-false");
}

/* Signature of comctl32's DllGetVersion export, fetched by name with GetProcAddress. */
typedef HRESULT(CALLBACK *DllGetVersionProc)(DLLVERSIONINFO *);

static void common_controls(void)
{
    /* A cbSize of 12 is refused. Until an init call succeeds, the progress class does not exist,
       so creating one of its windows returns NULL. */
    INITCOMMONCONTROLSEX wrongSize = {12, ICC_PROGRESS_CLASS};
    CHECK(!InitCommonControlsEx(&wrongSize), "init-ex-wrong-size");
    CHECK(CreateWindowExA(0, "msctls_progress32", "", WS_POPUP, 0, 0, 50, 10, NULL, NULL, NULL, NULL) == NULL,
          "progress-class-not-yet-registered");
    INITCOMMONCONTROLSEX bars = {sizeof bars, ICC_BAR_CLASSES};
    CHECK(InitCommonControlsEx(&bars), "init-ex-bars");
    INITCOMMONCONTROLSEX progress = {sizeof progress, ICC_PROGRESS_CLASS};
    InitCommonControls();
    CHECK(InitCommonControlsEx(&progress), "init-ex-progress");
    WNDCLASSA info;
    /* After the progress flag the class exists, with 4 extra window bytes. */
    CHECK(GetClassInfoA(NULL, "msctls_progress32", &info) && info.cbWndExtra == 4, "progress-class-registered");
    HWND bar = CreateWindowExA(0, "msctls_progress32", "", WS_POPUP, 0, 0, 50, 10, NULL, NULL, NULL, NULL);
    /* PBM_GETRANGE with FALSE returns the upper bound, which is expected to be 100 for a new bar. */
    CHECK(bar != NULL && SendMessageA(bar, PBM_GETRANGE, FALSE, 0) == 100, "progress-bar-made");
    DestroyWindow(bar);

    DllGetVersionProc getVersion = (DllGetVersionProc)GetProcAddress(LoadLibraryA("comctl32.dll"), "DllGetVersion");
    DLLVERSIONINFO version = {sizeof version, 0, 0, 0, 0};
    CHECK(getVersion && getVersion(&version) == S_OK && version.dwMajorVersion == 5 && version.dwMinorVersion == 82 &&
              version.dwBuildNumber == 2900 && version.dwPlatformID == DLLVER_PLATFORM_WINDOWS,
          "dll-get-version");
    /* A cbSize of 8 is too small. The call must refuse without writing, so the seeded 0xAA and
       0xDD survive. */
    DLLVERSIONINFO small = {8, 0xAA, 0xBB, 0xCC, 0xDD};
    CHECK(getVersion && getVersion(NULL) == E_INVALIDARG && getVersion(&small) == E_INVALIDARG &&
              small.dwMajorVersion == 0xAA && small.dwPlatformID == 0xDD,
          "dll-get-version-refuses-small");
    /* Creation is expected to fail. With a NULL list, Add returns -1 while GetIconSize still
       reports 16x16. */
    CHECK(ImageList_Create(16, 16, ILC_COLOR32, 1, 1) == NULL, "image-list-create");
    CHECK(ImageList_Add(NULL, NULL, NULL) == -1, "image-list-add");
    int cx = 0, cy = 0;
    CHECK(ImageList_GetIconSize(NULL, &cx, &cy) && cx == 16 && cy == 16, "image-list-icon-size");
}

static void common_dialogs(void)
{
    /* Every byte of the structure is set to 0x5A, so anything the call writes shows up in the byte
       comparison with `before`. */
    char file[MAX_PATH] = "keep";
    OPENFILENAMEA open;
    BYTE *bytes = (BYTE *)&open;
    for (unsigned i = 0; i < sizeof open; ++i)
        bytes[i] = 0x5A;
    open.lStructSize = sizeof open;
    open.lpstrFile = file;
    open.nMaxFile = sizeof file;
    OPENFILENAMEA before = open;
    /* The dialog is expected to report cancellation with no extended error, leaving the structure
       and "keep" unchanged. */
    CHECK(!GetOpenFileNameA(&open), "open-file-cancelled");
    CHECK(qintest_same_bytes(&open, &before, sizeof open) && qintest_same(file, "keep"), "open-file-untouched");
    CHECK(CommDlgExtendedError() == 0, "no-extended-error");
}

static void input_method(void)
{
    /* The context for a NULL window is expected to be exactly this fixed value, which the later
       calls take as their context. */
    HIMC context = ImmGetContext(NULL);
    CHECK((DWORD)(UINT_PTR)context == 0xDEADBABE, "input-context");
    /* Seeded values that must survive the failing call. */
    DWORD conversion = 0x77, sentence = 0x88;
    CHECK(!ImmGetConversionStatus(context, &conversion, &sentence) && conversion == 0x77 && sentence == 0x88,
          "conversion-status-untouched");
    CHECK(!ImmGetOpenStatus(context) && !ImmSetOpenStatus(context, TRUE), "never-open");
    /* Both a defined notification and the arbitrary action 5 are refused. */
    CHECK(!ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_COMPLETE, 0) && !ImmNotifyIME(context, 5, 0, 0), "notify");
    CHECK(ImmGetCompositionStringW(context, GCS_RESULTSTR, NULL, 0) == 0, "no-composition");
    CHECK(!ImmReleaseContext(NULL, context), "release-context");
}

static void text_services(void)
{
    CoInitialize(NULL);
    ITfInputProcessorProfiles *profiles = NULL;
    HRESULT made = CoCreateInstance(&CLSID_TF_InputProcessorProfiles, NULL, CLSCTX_INPROC_SERVER,
                                    &IID_ITfInputProcessorProfiles, (void **)&profiles);
    CHECK(made == S_OK && profiles != NULL, "text-services-made");
    /* Every later call goes through the object, so without it the function stops. */
    if (!profiles)
        return;
    CHECK((UINT_PTR)profiles < 0x80000000, "text-services-below-2gb");
    LANGID language = 0;
    /* 2057 is expected both as the current language and as the only entry in the language list. */
    CHECK(ITfInputProcessorProfiles_GetCurrentLanguage(profiles, &language) == S_OK && language == 2057,
          "current-language");
    CHECK(ITfInputProcessorProfiles_GetCurrentLanguage(profiles, NULL) == E_INVALIDARG, "current-language-null");
    LANGID *list = NULL;
    ULONG count = 0;
    CHECK(ITfInputProcessorProfiles_GetLanguageList(profiles, &list, &count) == S_OK && count == 1 && list &&
              list[0] == 2057 && (UINT_PTR)list < 0x80000000,
          "language-list");
    /* The list is allocated for the caller and freed here, after its address was checked to lie
       below 2 GB. */
    CoTaskMemFree(list);
    CHECK(ITfInputProcessorProfiles_GetLanguageList(profiles, NULL, &count) == E_INVALIDARG &&
              ITfInputProcessorProfiles_GetLanguageList(profiles, &list, NULL) == E_INVALIDARG,
          "language-list-null");
    /* Seeded nonzero so the check can see the failing call write NULL into the out pointer. */
    IEnumTfLanguageProfiles *enumerator = (IEnumTfLanguageProfiles *)0x1;
    CHECK(FAILED(ITfInputProcessorProfiles_EnumLanguageProfiles(profiles, 2057, &enumerator)) && enumerator == NULL,
          "no-enumerator-handed-out");
    ITfInputProcessorProfiles *again = NULL;
    IUnknown *unknown = NULL;
    /* The object now holds three references: creation, `again` and `unknown`. Three Release calls
       follow, so the last must return 0. */
    CHECK(ITfInputProcessorProfiles_QueryInterface(profiles, &IID_ITfInputProcessorProfiles, (void **)&again) == S_OK &&
              again == profiles,
          "query-interface-same-object");
    CHECK(ITfInputProcessorProfiles_QueryInterface(profiles, &IID_IUnknown, (void **)&unknown) == S_OK &&
              unknown == (IUnknown *)profiles,
          "query-interface-unknown");
    /* Seeded so the check sees the refused query clear its output. */
    void *other = (void *)0x1;
    CHECK(ITfInputProcessorProfiles_QueryInterface(profiles, &IID_IClassFactory, &other) == E_NOINTERFACE && !other,
          "query-interface-other");
    ITfInputProcessorProfiles_Release(again);
    ITfInputProcessorProfiles_Release(profiles);
    CHECK_EQ(ITfInputProcessorProfiles_Release(profiles), 0, "last-release");
}

static void blending(void)
{
    HDC screen = GetDC(NULL);
    HDC memory = CreateCompatibleDC(screen);
    /* A 4x4 bitmap in a memory DC, with one pixel set at (1,1) as a marker. */
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 4, 4);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    SetPixel(memory, 1, 1, RGB(10, 20, 30));
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 128, 0};
    /* Blending from the DC onto itself is expected to answer FALSE and draw nothing: the two
       corners still match and (1,1) keeps its colour. */
    CHECK(!AlphaBlend(memory, 0, 0, 4, 4, memory, 1, 1, 2, 2, blend), "alpha-blend-answers-false");
    CHECK(GetPixel(memory, 0, 0) == GetPixel(memory, 3, 3) && GetPixel(memory, 1, 1) == RGB(10, 20, 30),
          "alpha-blend-draws-nothing");
    CHECK(!TransparentBlt(memory, 0, 0, 4, 4, memory, 0, 0, 4, 4, 0), "transparent-blt-answers-false");
    /* The previous object is selected back before the bitmap is deleted, since a bitmap still
       selected into a DC should not be deleted. */
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(NULL, screen);
}

static void constants(void)
{
    /* Fixed answers: no menu is created, a NULL menu has zero items, and (UINT)-1 means no default
       item. */
    CHECK(CreateMenu() == NULL && GetMenuItemCount(NULL) == 0 && GetMenuDefaultItem(NULL, 0, 0) == (UINT)-1,
          "menus");
    DWORD instance = 0;
    /* DDE initialisation is expected to fail with DMLERR_SYS_ERROR. */
    CHECK(DdeInitializeA(&instance, NULL, 0, 0) == DMLERR_SYS_ERROR, "dde");
    TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, NULL, 0};
    /* Tracking a leave event for a NULL window is expected to succeed. */
    CHECK(TrackMouseEvent(&track), "track-mouse-event");
    /* The first argument becomes the last error and the type argument 0 has no effect on it. */
    SetLastErrorEx(0x1234, 0);
    CHECK_EQ(GetLastError(), 0x1234, "set-last-error-ex");
}

/* Runs each group in turn, then qintest_finish. Each group reports through CHECK and only the
   shared CHECK results tie them together. */
void entry(void)
{
    rectangles();
    characters();
    class_queries();
    common_controls();
    common_dialogs();
    input_method();
    text_services();
    blending();
    constants();
    qintest_finish();
}
