// wglUseFontBitmapsA makes its display lists only once every glyph asked
// for is loaded: a request it refuses, for characters beyond the code page
// or for glyphs of a large font the runtime's heap cannot hold, makes no
// list at all and says why in the last error. The context is one whose
// host functions only note the lists made.
#include "allocation_failure.h"
#include "common/winerror.h"
#include "gdi32/deviceContexts.h"
#include "gdi32/gdiObjects.h"
#include "gdi32/text/fontCache.h"
#include "gdi32/text/fonts.h"
#include "host/glcontext.h"
#include "kernel32/threads/threads.h"
#include "opengl32/glContexts.h"
#include "opengl32/wgl.h"
#include "test_support.h"
#include "thread_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::uint32_t> sListsMade;

void NoteList(std::uint32_t list, std::uint32_t)
{
    sListsMade.push_back(list);
}

void Nothing() {}
void NothingWith(std::uint32_t) {}
void NothingWith2(std::uint32_t, std::int32_t) {}
void NoBitmap(std::int32_t, std::int32_t, float, float, float, float, const void*) {}

template <typename Function>
OpenGLEntry Entry(Function function)
{
    return reinterpret_cast<OpenGLEntry>(reinterpret_cast<void (*)()>(function));
}

TEST(OpenGLFontLists, ARefusedRequestMakesNoList)
{
    EnsureThreadRuntime();
    HDC_DCInitialize();
    ASSERT_TRUE(AddLiberationSansToFontCache()) << "run tools/setup.sh";
    HDC dc = Qin_CreateCompatibleDC(nullptr);
    // Glyphs of some megabytes each.
    HFONT font = Qin_CreateFontW(-2000, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, u"Liberation Sans");
    ASSERT_TRUE(dc && font);
    Qin_SelectObject(dc, font);

    OpenGLContext context;
    context.functions.entries[kGL_glNewList] = Entry(NoteList);
    context.functions.entries[kGL_glEndList] = Entry(Nothing);
    context.functions.entries[kGL_glBitmap] = Entry(NoBitmap);
    context.functions.entries[kGL_glPixelStorei] = Entry(NothingWith2);
    context.functions.entries[kGL_glPushClientAttrib] = Entry(NothingWith);
    context.functions.entries[kGL_glPopClientAttrib] = Entry(Nothing);
    tCurrentOpenGLContext = &context;

    struct Case {
        const char* name;
        DWORD first, count;
        bool heapRefuses;
        DWORD error; // 0: made
    };
    const Case cases[] = {
        {"beyond-the-code-page", 250, 7, false, ERROR_INVALID_PARAMETER},
        {"glyphs-the-heap-cannot-hold", 'A', 3, true, ERROR_NOT_ENOUGH_MEMORY},
        {"made-once-there-is-memory", 'A', 3, false, 0},
    };
    for (const Case& c : cases) {
        sListsMade.clear();
        Qin_SetLastError(0);
        BOOL made;
        {
            AllocationLimit limit(c.heapRefuses ? 64 * 1024 : ~std::size_t{0});
            made = Qin_wglUseFontBitmapsA(dc, c.first, c.count, 100);
        }
        EXPECT_EQ(made, c.error ? FALSE_ : TRUE_) << c.name;
        EXPECT_EQ(Qin_GetLastError(), c.error) << c.name;
        std::vector<std::uint32_t> lists;
        if (!c.error)
            lists = {100, 101, 102};
        EXPECT_EQ(sListsMade, lists) << c.name;
    }
    tCurrentOpenGLContext = nullptr;
    Qin_DeleteDC(dc);
    Qin_DeleteObject(font);
}

} // namespace
