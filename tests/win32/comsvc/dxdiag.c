/* DxDiag as a game reads it: the provider made by CoCreateInstance and
   initialised, the whole tree of containers printed into dxdiag.txt (with
   this program's own GlobalMemoryStatus reading) for dxdiag_check.py to
   compare with the host (processors, memory, the renderer the runtime
   logged, the configured video memory). Here: the initialisation rules,
   the buffer and path rows, unknown names refused with the variant
   untouched, one root shared by every caller, and everything below 2 GB. */
#include "comsvc.h"

#include <initguid.h>
#include <dxdiag.h>

/* HRESULT that the name-enumeration rows expect whenever the buffer is smaller than required. */
#define INSUFFICIENT_BUFFER ((HRESULT)0x8007007A)

/* results_write collects into comsvc.h's 4096-byte buffer, which reaches dxdiag.txt on a flush or
   on close. */
static void write_text(const char *text)
{
    results_write(text);
}

/* written counts the terminator, so it is placed at written - 1. A failed conversion, such as a
   name too long for 1024 bytes, answers 0 and prints as empty. */
static void write_wide(const WCHAR *text)
{
    char buffer[1024];
    int written = WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, sizeof buffer, NULL, NULL);
    buffer[written > 0 ? written - 1 : 0] = 0;
    results_write(buffer);
}

/* "C <path>" for each container, then "P <path>\t<name>\t<type>\t<value>"
   for each of its properties, children after. */
static void print(IDxDiagContainer *container, const char *path, int depth)
{
    /* Every container visited counts toward the 2 GB check. */
    note_pointer(container);
    write_text("C\t");
    write_text(path);
    write_text("\n");
    DWORD count = 0;
    IDxDiagContainer_GetNumberOfProps(container, &count);
    for (DWORD i = 0; i < count; ++i) {
        WCHAR name[256];
        /* A name that cannot be enumerated is skipped, and no line is printed for it. */
        if (IDxDiagContainer_EnumPropNames(container, i, name, 256) != S_OK)
            continue;
        VARIANT value;
        VariantInit(&value);
        /* The answer is not checked; after a failure the variant stays VT_EMPTY from VariantInit
           and prints as type 0 with no value. */
        IDxDiagContainer_GetProp(container, name, &value);
        char line[64];
        write_text("P\t");
        write_text(path);
        write_text("\t");
        write_wide(name);
        /* The type is printed in decimal, e.g. 8 for VT_BSTR and 19 for VT_UI4. */
        wsprintfA(line, "\t%d\t", (int)V_VT(&value));
        write_text(line);
        /* Only BSTR and UI4 values are printed; any other type leaves the value field empty. */
        if (V_VT(&value) == VT_BSTR) {
            note_pointer(V_BSTR(&value));
            write_wide(V_BSTR(&value));
        } else if (V_VT(&value) == VT_UI4) {
            wsprintfA(line, "%u", (unsigned)V_UI4(&value));
            write_text(line);
        }
        write_text("\n");
        VariantClear(&value);
    }
    /* Containers at depths 0 to 5 print their properties, but only depths 0 to 4 descend, so
       children of a depth-5 container are not visited. */
    if (depth > 4)
        return;
    /* count is reused, now holding the number of children. */
    IDxDiagContainer_GetNumberOfChildContainers(container, &count);
    for (DWORD i = 0; i < count; ++i) {
        WCHAR name[256];
        IDxDiagContainer *child = NULL;
        if (IDxDiagContainer_EnumChildContainerNames(container, i, name, 256) != S_OK ||
            IDxDiagContainer_GetChildContainer(container, name, &child) != S_OK)
            continue;
        char childPath[512], narrowName[256];
        int written = WideCharToMultiByte(CP_ACP, 0, name, -1, narrowName, sizeof narrowName, NULL, NULL);
        narrowName[written > 0 ? written - 1 : 0] = 0;
        /* Names are joined with dots, with no leading dot at the root: "" and
           "DxDiag_DisplayDevices" give "DxDiag_DisplayDevices", whose child "0" gives
           "DxDiag_DisplayDevices.0". */
        wsprintfA(childPath, "%s%s%s", path, *path ? "." : "", narrowName);
        print(child, childPath, depth + 1);
        /* Each child is released after its whole subtree has been printed. */
        IDxDiagContainer_Release(child);
    }
}

static void rows(IDxDiagContainer *root)
{
    IDxDiagContainer *system = NULL;
    CHECK_EQ(IDxDiagContainer_GetChildContainer(root, L"DxDiag_SystemInfo", &system), S_OK, "system-container");
    if (!system)
        return;
    WCHAR name[300];
    /* Each row names the container, whether child or property names are enumerated, the index, the
       buffer, its size in WCHARs, and the expected answer. Size 255 is refused even for short
       names. At index 99 with 10 WCHARs the answer is the buffer error, not E_INVALIDARG, so size
       is judged before index. */
    const struct {
        const char *what;
        IDxDiagContainer *container;
        int children;
        DWORD index;
        WCHAR *buffer;
        DWORD size;
        HRESULT answer;
    } names[] = {
        {"prop-name", system, 0, 0, name, 256, S_OK},
        {"prop-name-255", system, 0, 0, name, 255, INSUFFICIENT_BUFFER},
        {"prop-name-small-past-the-end", system, 0, 99, name, 10, INSUFFICIENT_BUFFER},
        {"prop-name-past-the-end", system, 0, 7, name, 256, E_INVALIDARG},
        {"prop-name-no-buffer", system, 0, 0, NULL, 256, E_INVALIDARG},
        {"child-name", root, 1, 1, name, 300, S_OK},
        {"child-name-255", root, 1, 0, name, 255, INSUFFICIENT_BUFFER},
        {"child-name-past-the-end", root, 1, 2, name, 256, E_INVALIDARG},
        {"child-name-no-buffer", root, 1, 0, NULL, 256, E_INVALIDARG},
    };
    for (DWORD i = 0; i < sizeof names / sizeof names[0]; ++i) {
        HRESULT answer = names[i].children
                             ? IDxDiagContainer_EnumChildContainerNames(names[i].container, names[i].index,
                                                                        names[i].buffer, names[i].size)
                             : IDxDiagContainer_EnumPropNames(names[i].container, names[i].index, names[i].buffer,
                                                              names[i].size);
        /* The actual HRESULT is passed along so that a failure shows what came back. */
        qintest_check(answer == names[i].answer, names[i].what, "an enumeration of names", (DWORD)answer);
    }
    /* name still holds what the last successful row wrote, the child at index 1, so the refused
       rows after it must leave the buffer as it was. */
    CHECK(qintest_same_wide(name, L"DxDiag_DisplayDevices"), "child-names-in-order");

    DWORD displays = 0;
    IDxDiagContainer *devices = NULL;
    if (IDxDiagContainer_GetChildContainer(root, L"DxDiag_DisplayDevices", &devices) == S_OK) {
        IDxDiagContainer_GetNumberOfChildContainers(devices, &displays);
        IDxDiagContainer_Release(devices);
    }
    /* At least one display device must exist for the "DxDiag_DisplayDevices.0" path row to mean
       anything. */
    CHECK(displays >= 1, "a-display");
    /* Dotted paths reach nested containers. Matching is exact in case, and an empty, trailing,
       missing or too-deep part is refused. */
    const struct {
        const char *what;
        const WCHAR *path;
        HRESULT answer;
    } paths[] = {
        {"path-one-part", L"DxDiag_SystemInfo", S_OK},
        {"path-display", L"DxDiag_DisplayDevices.0", S_OK},
        {"path-display-not-there", L"DxDiag_DisplayDevices.5", E_INVALIDARG},
        {"path-trailing-dot", L"DxDiag_SystemInfo.", E_INVALIDARG},
        {"path-exact-case", L"dxdiag_systeminfo", E_INVALIDARG},
        {"path-empty", L"", E_INVALIDARG},
        {"path-below-a-leaf", L"DxDiag_SystemInfo.x.y", E_INVALIDARG},
        {"path-null", NULL, E_INVALIDARG},
    };
    for (DWORD i = 0; i < sizeof paths / sizeof paths[0]; ++i) {
        IDxDiagContainer *child = (IDxDiagContainer *)MARKER;
        HRESULT answer = IDxDiagContainer_GetChildContainer(root, paths[i].path, &child);
        /* On success the output must be a real pointer, neither NULL nor MARKER; on a refusal it
           must have been set to NULL. */
        int written = paths[i].answer == S_OK ? child != NULL && child != MARKER : child == NULL;
        qintest_check(answer == paths[i].answer && written, paths[i].what, "GetChildContainer", (DWORD)answer);
        if (answer == S_OK && child)
            IDxDiagContainer_Release(child);
    }
    CHECK_EQ(IDxDiagContainer_GetChildContainer(root, L"DxDiag_SystemInfo", NULL), E_INVALIDARG, "path-no-output");

    /* Properties: known, unknown (the variant untouched), and bad calls. */
    VARIANT v;
    VariantInit(&v);
    CHECK_EQ(IDxDiagContainer_GetProp(system, L"szDirectXVersionLetter", &v), S_OK, "letter");
    CHECK(V_VT(&v) == VT_BSTR && bstr_is(V_BSTR(&v), "c"), "letter-c");
    VariantClear(&v);
    CHECK_EQ(IDxDiagContainer_GetProp(system, L"dwDirectXVersionMajor", &v), S_OK, "major");
    CHECK(V_VT(&v) == VT_UI4 && V_UI4(&v) == 9, "major-9");
    /* v holds a VT_UI4, which owns nothing, so it can be overwritten with the I2 sentinel 77
       without a clear. */
    V_VT(&v) = VT_I2;
    V_I2(&v) = 77;
    CHECK_EQ(IDxDiagContainer_GetProp(system, L"szNoSuchProperty", &v), E_INVALIDARG, "unknown-property");
    CHECK(V_VT(&v) == VT_I2 && V_I2(&v) == 77, "unknown-property-variant-untouched");
    /* Property names are matched with exact case, just like paths. */
    CHECK_EQ(IDxDiagContainer_GetProp(system, L"szdirectxversionletter", &v), E_INVALIDARG, "property-exact-case");
    CHECK_EQ(IDxDiagContainer_GetProp(system, NULL, &v), E_INVALIDARG, "property-null-name");
    CHECK_EQ(IDxDiagContainer_GetProp(system, L"szDirectXVersionLetter", NULL), E_INVALIDARG, "property-no-output");
    CHECK_EQ(IDxDiagContainer_GetNumberOfProps(system, NULL), E_INVALIDARG, "count-no-output");
    CHECK_EQ(IDxDiagContainer_GetNumberOfChildContainers(system, NULL), E_INVALIDARG, "children-no-output");
    IDxDiagContainer_Release(system);
}

void entry(void)
{
    CoInitialize(NULL);
    IDxDiagProvider *provider = NULL;
    CHECK_EQ(CoCreateInstance(&CLSID_DxDiagProvider, NULL, CLSCTX_INPROC_SERVER, &IID_IDxDiagProvider,
                              (void **)&provider),
             S_OK, "provider");
    note_pointer(provider);
    if (!provider)
        qintest_finish();
    IDxDiagContainer *root = (IDxDiagContainer *)MARKER;
    /* Before Initialize the root is refused, and the output is still written as NULL. */
    CHECK_EQ(IDxDiagProvider_GetRootContainer(provider, &root), E_INVALIDARG, "root-before-initialize");
    CHECK(root == NULL, "root-before-initialize-null");
    DXDIAG_INIT_PARAMS parameters;
    memset(&parameters, 0, sizeof parameters);
    /* 12 differs from sizeof parameters, and only the exact structure size is accepted. */
    parameters.dwSize = 12;
    parameters.dwDxDiagHeaderVersion = DXDIAG_DX9_SDK_VERSION;
    CHECK_EQ(IDxDiagProvider_Initialize(provider, &parameters), E_INVALIDARG, "initialize-wrong-size");
    /* A null parameter block answers E_POINTER, not E_INVALIDARG. */
    CHECK_EQ(IDxDiagProvider_Initialize(provider, NULL), E_POINTER, "initialize-null");
    parameters.dwSize = sizeof parameters;
    CHECK_EQ(IDxDiagProvider_Initialize(provider, &parameters), S_OK, "initialize");
    CHECK_EQ(IDxDiagProvider_GetRootContainer(provider, &root), S_OK, "root");
    IDxDiagContainer *again = NULL;
    CHECK_EQ(IDxDiagProvider_GetRootContainer(provider, &again), S_OK, "root-again");
    /* Both calls hand out the same root object. */
    CHECK(root == again, "root-shared");
    /* The provider's reference and the two callers'. */
    CHECK_EQ(IDxDiagContainer_AddRef(root), 4, "root-count");
    /* Drops the check's own reference and then again's; root's reference stays for rows and print,
       and is released after printing. */
    IDxDiagContainer_Release(root);
    IDxDiagContainer_Release(again);
    CHECK_EQ(IDxDiagProvider_GetRootContainer(provider, NULL), E_INVALIDARG, "root-no-output");

    rows(root);
    /* A relative name; CREATE_ALWAYS replaces the file from any earlier run. */
    CHECK(results_open("dxdiag.txt"), "results-file");
    MEMORYSTATUS memory;
    memory.dwLength = sizeof memory;
    GlobalMemoryStatus(&memory);
    char line[64];
    /* The file's first line is this program's own reading: "memory", a tab, then dwTotalPhys in
       bytes as unsigned decimal. */
    wsprintfA(line, "memory\t%u\n", (unsigned)memory.dwTotalPhys);
    results_write(line);
    /* The empty path makes top-level children print without a leading dot. */
    print(root, "", 0);
    /* Flushes whatever is left in the buffer before the handle closes. */
    results_close();
    IDxDiagContainer_Release(root);
    /* Release must reach 0, so every container reference taken above must already have been given
       back. */
    CHECK_EQ(IDxDiagProvider_Release(provider), 0, "provider-released");
    CHECK_EQ(gHighPointers, 0, "everything-below-2gb");
    qintest_finish();
}
