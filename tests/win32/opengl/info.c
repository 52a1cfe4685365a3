/* What a game learns of the OpenGL library: the pixel format and context,
   the strings (below 2 GB, a version of at most 2.1, extensions whose
   every command resolves), functions that are absent, the WGL extension
   strings, a mapped buffer and GLU's strings and objects.
   extension_commands.txt, packed beside the program, lists each extension
   the library can serve with the commands the OpenGL registry gives it. */
#include "gltest.h"

/* These types describe functions that are only reached through wglGetProcAddress. ptrdiff_t stands
   where the GL headers would use GLsizeiptr and GLintptr. */
typedef const char *(WINAPI *GetExtensionsStringARB)(HDC);
typedef void (WINAPI *GenBuffers)(GLsizei, GLuint *);
typedef void (WINAPI *BindBuffer)(GLenum, GLuint);
typedef void (WINAPI *BufferData)(GLenum, ptrdiff_t, const void *, GLenum);
typedef void *(WINAPI *MapBuffer)(GLenum, GLenum);
typedef GLboolean (WINAPI *UnmapBuffer)(GLenum);
typedef void (WINAPI *GetBufferSubData)(GLenum, ptrdiff_t, ptrdiff_t, void *);
typedef void (WINAPI *GetBufferPointerv)(GLenum, GLenum, void **);

/* The buffer tokens are defined locally for use with the functions fetched by name. */
#define ARRAY_BUFFER 0x8892
#define READ_WRITE 0x88BA
#define STATIC_DRAW 0x88E4
#define BUFFER_MAP_POINTER 0x88BD

/* Reads fill at most all but one byte, which is kept for the terminator. A file that fills the
   whole limit fails as possibly cut short. */
static char gTable[65536];

static void check_strings(void)
{
    const GLenum names[] = {GL_VENDOR, GL_RENDERER, GL_VERSION, GL_EXTENSIONS};
    int low = 1;
    for (int i = 0; i < 4; ++i)
        low = low && gltest_below_2gb(glGetString(names[i]));
    CHECK(low, "strings-below-2gb");
    const char *version = (const char *)glGetString(GL_VERSION);
    /* This reads single digits around the dot: "2.1" gives 21 and "1.1" gives 11. A failure logs
       that number. */
    int major = version[0] - '0', minor = version[2] - '0';
    qintest_check(version[1] == '.' && major * 10 + minor <= 21 && major * 10 + minor >= 11, "version-at-most-2.1",
                  version, (DWORD)(major * 10 + minor));
}

/* Every command of every advertised extension resolves, to the export's
   own address. */
static void check_extensions(void)
{
    const char *extensions = (const char *)glGetString(GL_EXTENSIONS);
    DWORD size = qintest_read_bytes("extension_commands.txt", gTable, sizeof gTable - 1);
    CHECK(size > 0 && size < sizeof gTable - 1, "extension-table");
    gTable[size] = 0;
    HMODULE library = GetModuleHandleA("opengl32.dll");
    int advertised = 0, unresolved = 0;
    /* Each line holds an extension name, then its commands, each after one space. */
    char *line = gTable;
    while (*line) {
        char *end = line;
        while (*end && *end != '\n')
            ++end;
        char *word = line;
        int length = 0;
        /* The name runs to the first space or to the end of the line. */
        while (word[length] != ' ' && word + length < end)
            ++length;
        /* Only extensions the library advertises are checked. The other lines of the table are
           skipped. */
        if (gltest_has_word(extensions, word, length)) {
            ++advertised;
            char *command = word + length;
            while (command < end) {
                /* This step passes over the space before each command. */
                ++command;
                char *stop = command;
                while (stop < end && *stop != ' ')
                    ++stop;
                /* The command is cut off in place with a 0 and restored afterwards, so the scan
                   can go on through the same line. */
                char saved = *stop;
                *stop = 0;
                PROC found = wglGetProcAddress(command);
                /* Resolving is not enough: the address must equal the DLL's export, so that both
                   ways of finding a command reach the same entry. */
                if (!found || found != GetProcAddress(library, command)) {
                    ++unresolved;
                    qintest_check(0, "extension-command", command, (DWORD)found);
                }
                *stop = saved;
                command = stop;
            }
        }
        /* The last line may lack a newline. In that case the scan stops on the terminator. */
        line = *end ? end + 1 : end;
    }
    qintest_check(advertised > 20, "extensions-advertised", "fewer than 20", (DWORD)advertised);
    CHECK(unresolved == 0, "extension-commands-resolve");
    /* A function of the import library: the same address either way. */
    CHECK(wglGetProcAddress("glBindTexture") == (PROC)(void *)glBindTexture, "import-same-address");
}

static void check_absent(void)
{
    /* The error is cleared first so that ERROR_PROC_NOT_FOUND can only come from this lookup. */
    SetLastError(0);
    CHECK(wglGetProcAddress("glGenVertexArrays") == NULL && GetLastError() == ERROR_PROC_NOT_FOUND,
          "absent-core-function");
    CHECK(wglGetProcAddress("wglChoosePixelFormatARB") == NULL, "absent-wgl-function");
    CHECK(wglGetProcAddress("glSwapAPPLE") == NULL, "host-lacks-function");
    GetExtensionsStringARB wglExtensions = (GetExtensionsStringARB)(void *)wglGetProcAddress("wglGetExtensionsStringARB");
    const char *wgl = wglExtensions ? wglExtensions(NULL) : NULL;
    /* The length 20 is that of "WGL_EXT_swap_control". */
    CHECK(gltest_below_2gb(wgl) && gltest_has_word(wgl, "WGL_EXT_swap_control", 20) &&
              wglGetProcAddress("wglSwapIntervalEXT") && wglGetProcAddress("wglGetExtensionsStringEXT"),
          "wgl-extensions");
}

static void check_mapped_buffer(void)
{
    GenBuffers genBuffers = (GenBuffers)(void *)wglGetProcAddress("glGenBuffers");
    BindBuffer bindBuffer = (BindBuffer)(void *)wglGetProcAddress("glBindBuffer");
    BufferData bufferData = (BufferData)(void *)wglGetProcAddress("glBufferData");
    MapBuffer mapBuffer = (MapBuffer)(void *)wglGetProcAddress("glMapBuffer");
    UnmapBuffer unmapBuffer = (UnmapBuffer)(void *)wglGetProcAddress("glUnmapBuffer");
    GetBufferSubData getBufferSubData = (GetBufferSubData)(void *)wglGetProcAddress("glGetBufferSubData");
    GetBufferPointerv getBufferPointerv = (GetBufferPointerv)(void *)wglGetProcAddress("glGetBufferPointerv");
    /* A missing function fails "buffer-functions" once, and no buffer is made. */
    if (!genBuffers || !bindBuffer || !bufferData || !mapBuffer || !unmapBuffer || !getBufferSubData ||
        !getBufferPointerv) {
        CHECK(0, "buffer-functions");
        return;
    }
    BYTE initial[64], read[64];
    /* Byte i starts as i * 3 + 1, so byte 10 is 31. After mapping, bytes 10 to 19 are overwritten
       with 0xA0 + i, making byte 10 0xAA. */
    for (int i = 0; i < 64; ++i)
        initial[i] = (BYTE)(i * 3 + 1);
    GLuint buffer = 0;
    genBuffers(1, &buffer);
    bindBuffer(ARRAY_BUFFER, buffer);
    bufferData(ARRAY_BUFFER, sizeof initial, initial, STATIC_DRAW);
    BYTE *mapped = mapBuffer(ARRAY_BUFFER, READ_WRITE);
    /* gltest_below_2gb also fails a NULL map, which the return after it then guards. */
    CHECK(gltest_below_2gb(mapped), "mapped-below-2gb");
    if (!mapped)
        return;
    CHECK(qintest_same_bytes(mapped, initial, sizeof initial), "mapped-reads-contents");
    void *queried = NULL;
    /* While the buffer is mapped, the pointer query must return the very address glMapBuffer gave. */
    getBufferPointerv(ARRAY_BUFFER, BUFFER_MAP_POINTER, &queried);
    CHECK(queried == mapped, "map-pointer-query");
    for (int i = 10; i < 20; ++i)
        mapped[i] = (BYTE)(0xA0 + i);
    /* The buffer is unmapped before the read back, because GL refuses glGetBufferSubData on a
       mapped buffer. */
    CHECK(unmapBuffer(ARRAY_BUFFER) == GL_TRUE, "unmap");
    getBufferSubData(ARRAY_BUFFER, 0, sizeof read, read);
    int same = 1;
    for (int i = 0; i < 64; ++i)
        same = same && read[i] == (i >= 10 && i < 20 ? (BYTE)(0xA0 + i) : initial[i]);
    CHECK(same, "writes-reach-buffer");
}

static void check_glu(void)
{
    CHECK(gltest_below_2gb(gluGetString(GLU_VERSION)) && gltest_below_2gb(gluGetString(GLU_EXTENSIONS)),
          "glu-strings-below-2gb");
    const GLubyte *error = gluErrorString(GLU_INVALID_ENUM);
    /* Asking twice for the same code must return the same pointer. */
    CHECK(gltest_below_2gb(error) && error == gluErrorString(GLU_INVALID_ENUM), "glu-error-string");
    GLUquadric *quadric = gluNewQuadric();
    GLUtesselator *tess = gluNewTess();
    CHECK(gltest_below_2gb(quadric) && gltest_below_2gb(tess), "glu-objects-below-2gb");
    gluDeleteQuadric(quadric);
    gluDeleteTess(tess);
}

void entry(void)
{
    HWND window = gltest_window(64, 64);
    HDC dc = gltest_dc(window);
    HGLRC context = gltest_context(dc);
    /* The current context and DC must be the ones gltest_context just made current. */
    CHECK(wglGetCurrentContext() == context && wglGetCurrentDC() == dc, "current");
    /* The window's buffers have what the descriptor asked for. */
    GLint depth = 0, stencil = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    /* A failure logs depth << 8 | stencil, so 24 and 8 log as 0x1808. */
    qintest_check(depth >= 24 && stencil >= 8, "depth-and-stencil", "depth bits then stencil bits",
                  (DWORD)(depth << 8 | stencil));
    check_strings();
    check_extensions();
    check_absent();
    check_mapped_buffer();
    check_glu();
    CHECK(wglMakeCurrent(NULL, NULL) && wglDeleteContext(context), "delete");
    qintest_finish();
}
