/* The rendering-context rules: what creation, deletion and making current
   do to the thread's current context, handles that name no context, a
   context current on another thread, DCs without a window or pixel format,
   and the functions that refuse. */
#include "gltest.h"

#define ERROR_INVALID_PIXEL_FORMAT_ 2000

static HDC gDC;
static HGLRC gOther;
static HANDLE gHeld, gRelease;

/* Holds gOther current until told to let it go. */
static DWORD WINAPI holder(void *unused)
{
    (void)unused;
    BOOL made = wglMakeCurrent(gDC, gOther);
    SetEvent(gHeld);
    WaitForSingleObject(gRelease, 30000);
    if (made)
        wglMakeCurrent(NULL, NULL);
    return made;
}

struct refusal {
    const char *name;
    DWORD error;
};

static BOOL refused(BOOL result, DWORD expected, DWORD *error)
{
    *error = GetLastError();
    return !result && *error == expected;
}

void entry(void)
{
    HWND window = gltest_window(32, 32);
    gDC = GetDC(window);
    DWORD error = 0;

    /* No pixel format yet, then a DC without a window. */
    SetLastError(0);
    HGLRC early = wglCreateContext(gDC);
    qintest_check(early == NULL && GetLastError() == ERROR_INVALID_PIXEL_FORMAT_, "before-pixel-format",
                  "NULL and 2000", GetLastError());
    gltest_dc(window);
    HDC memory = CreateCompatibleDC(NULL);
    SetLastError(0);
    HGLRC onMemory = wglCreateContext(memory);
    qintest_check(onMemory == NULL && GetLastError() == ERROR_INVALID_PIXEL_FORMAT_, "memory-dc", "NULL and 2000",
                  GetLastError());
    DeleteDC(memory);

    /* Creation leaves the thread's current context as it was. */
    HGLRC first = wglCreateContext(gDC);
    CHECK(first && wglGetCurrentContext() == NULL, "create-leaves-none-current");
    CHECK(wglMakeCurrent(gDC, first) && wglGetCurrentContext() == first && wglGetCurrentDC() == gDC, "make-current");
    HGLRC second = wglCreateContext(gDC);
    CHECK(second && second != first && wglGetCurrentContext() == first, "create-keeps-current");
    glClearColor(0.25f, 0.5f, 0.75f, 1);
    GLfloat clear[4] = {0};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    CHECK(clear[1] == 0.5f, "calls-reach-current");

    /* Deleting another context keeps the current one. */
    CHECK(wglDeleteContext(second) && wglGetCurrentContext() == first, "delete-other-keeps-current");

    const HGLRC invented = (HGLRC)0x12345678;
    struct refusal cases[] = {
        {"delete-deleted", 0},
        {"delete-invented", 0},
        {"make-current-deleted", 0},
        {"make-current-invented", 0},
        {"share-lists-invented", 0},
        {"copy-context-invented", 0},
    };
    int ok[6];
    ok[0] = refused(wglDeleteContext(second), ERROR_INVALID_HANDLE, &cases[0].error);
    ok[1] = refused(wglDeleteContext(invented), ERROR_INVALID_HANDLE, &cases[1].error);
    ok[2] = refused(wglMakeCurrent(gDC, second), ERROR_INVALID_HANDLE, &cases[2].error);
    ok[3] = refused(wglMakeCurrent(gDC, invented), ERROR_INVALID_HANDLE, &cases[3].error);
    ok[4] = refused(wglShareLists(first, invented), ERROR_INVALID_HANDLE, &cases[4].error);
    ok[5] = refused(wglCopyContext(invented, first, GL_ALL_ATTRIB_BITS), ERROR_INVALID_HANDLE, &cases[5].error);
    for (int i = 0; i < 6; ++i)
        qintest_check(ok[i], cases[i].name, "FALSE with error 6, got", cases[i].error);
    CHECK(wglGetCurrentContext() == first, "refusals-keep-current");

    /* Contexts share nothing and copy nothing. */
    gOther = wglCreateContext(gDC);
    CHECK(!wglShareLists(first, gOther), "share-lists-false");
    CHECK(!wglCopyContext(first, gOther, GL_ALL_ATTRIB_BITS), "copy-context-false");

    /* A context current on another thread is neither deleted nor taken. */
    gHeld = CreateEventA(NULL, TRUE, FALSE, NULL);
    gRelease = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE thread = CreateThread(NULL, 0, holder, NULL, 0, NULL);
    WaitForSingleObject(gHeld, 30000);
    CHECK(refused(wglDeleteContext(gOther), ERROR_BUSY, &error), "delete-busy");
    CHECK(refused(wglMakeCurrent(gDC, gOther), ERROR_BUSY, &error), "make-current-busy");
    SetEvent(gRelease);
    WaitForSingleObject(thread, 30000);
    DWORD held = 0;
    GetExitCodeThread(thread, &held);
    CHECK(held, "other-thread-held");
    CHECK(wglDeleteContext(gOther), "delete-after-release");

    /* NULL makes nothing current; deleting the current context leaves
       none. */
    CHECK(wglMakeCurrent(NULL, NULL) && wglGetCurrentContext() == NULL && wglGetCurrentDC() == NULL,
          "make-current-null");
    CHECK(glGetError() == GL_NO_ERROR, "no-context-no-error");
    CHECK(wglMakeCurrent(gDC, first) && wglDeleteContext(first) && wglGetCurrentContext() == NULL,
          "delete-current");
    qintest_finish();
}
