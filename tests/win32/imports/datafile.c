/* A game DLL loaded for its resources only (LOAD_LIBRARY_AS_DATAFILE and
   the image-resource form) and loaded without its references
   (DONT_RESOLVE_DLL_REFERENCES): its DllMain, which prints a failed check,
   never runs. Packed with printingdll.dll beside it. */
#include "qintest.h"

/* Matches Triple's __stdcall declaration in printingdll, so the callee pops its own argument. */
typedef int(__stdcall *TripleFunction)(int);

/* Runs the resource checks for one load form and names each check after that form, so a failure
   shows which form broke. */
static void Resources(HMODULE module, const char *name)
{
    char check[64];
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(5), (LPCSTR)RT_RCDATA);
    const char *text = found ? LockResource(LoadResource(module, found)) : NULL;
    lstrcpyA(check, name);
    lstrcatA(check, "-resource");
    /* Eleven is the ten characters of "in the dll" plus the terminating zero. */
    CHECK(text && qintest_same(text, "in the dll") && SizeofResource(module, found) == 11, check);
    char string[16];
    lstrcpyA(check, name);
    lstrcatA(check, "-string");
    /* LoadStringA returns the characters copied without the terminator, so "Nine" gives 4. */
    CHECK(LoadStringA(module, 9, string, sizeof string) == 4 && qintest_same(string, "Nine"), check);
}

static void AsDataFile(void)
{
    HMODULE data = LoadLibraryExA("printingdll.dll", NULL, LOAD_LIBRARY_AS_DATAFILE);
    /* The datafile handle must have its low two bits equal to 1, which no real module base has;
       the image-resource form below expects 2. */
    CHECK(data != NULL && ((UINT_PTR)data & 3) == 1, "datafile-handle-marked");
    if (!data)
        return;
    Resources(data, "datafile");
    CHECK(GetModuleHandleA("printingdll.dll") == NULL, "datafile-is-no-module");
    CHECK(GetProcAddress(data, "Triple") == NULL, "datafile-has-no-procedures");
    /* The same DLL named without its extension must return the handle already given. */
    CHECK_EQ(LoadLibraryExA("PRINTINGDLL", NULL, LOAD_LIBRARY_AS_DATAFILE), data, "datafile-loaded-once");
    CHECK(FreeLibrary(data), "datafile-freed");

    HMODULE image = LoadLibraryExA("printingdll.dll", NULL, LOAD_LIBRARY_AS_IMAGE_RESOURCE |
                                                                LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE);
    CHECK(image != NULL && ((UINT_PTR)image & 3) == 2, "image-resource-handle-marked");
    if (image)
        Resources(image, "image-resource");
}

static void WithoutReferences(void)
{
    HMODULE dll = LoadLibraryExA("printingdll.dll", NULL, DONT_RESOLVE_DLL_REFERENCES);
    /* A real module base has its low sixteen bits clear, and Triple can run here because it needs
       nothing bound. */
    CHECK(dll != NULL && ((UINT_PTR)dll & 0xFFFF) == 0, "without-references-loaded");
    if (!dll)
        return;
    CHECK(GetModuleHandleA("printingdll.dll") == dll, "without-references-is-a-module");
    TripleFunction triple = (TripleFunction)GetProcAddress(dll, "Triple");
    CHECK(triple && triple(14) == 42, "without-references-export-callable");
    Resources(dll, "without-references");
}

void entry(void)
{
    AsDataFile();
    WithoutReferences();
    qintest_finish();
}
