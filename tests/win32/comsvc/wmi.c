/* WMI as a game asks it about the machine: the locator connects to
   root\cimv2, WQL queries (and instance enumerations) of the video
   controller and the batteries, enumerators walked with Next, Reset and
   Skip, and the class objects' two properties. The adapter's memory is
   the figure the runtime was configured with (QIN_TEXTURE_MEMORY_MB=384
   for this run); the battery count goes to wmi.txt, and wmi_check.sh
   compares it with the host's power supplies. Every refusal writes its
   outputs; everything lies below 2 GB. */
#include "comsvc.h"

#include <initguid.h>
#include <wbemcli.h>

/* The adapter memory the runtime is expected to report, in bytes: 384 shifted left by 20 is 384 ×
   1,048,576 = 402,653,184, which fits the VT_UI4 that the AdapterRAM check requires. */
#define CONFIGURED_MEMORY (384u << 20)
/* The exact HRESULT that every call wrapped in REFUSED must return; any other failure code counts
   as a failed check. */
#define NOT_SUPPORTED ((HRESULT)0x8004100C)

/* Connects the locator to one namespace path and returns whatever the out pointer holds
   afterwards, with the HRESULT in *answer; a NULL resource is passed through as a NULL BSTR so the
   null row tests a truly absent path rather than an empty one. */
static IWbemServices *connect_to(IWbemLocator *locator, const WCHAR *resource, HRESULT *answer)
{
    BSTR text = resource ? SysAllocString(resource) : NULL;
    /* Seeding the output with MARKER lets callers tell a call that wrote NULL on failure from one
       that never touched its output. */
    IWbemServices *services = (IWbemServices *)MARKER;
    *answer = IWbemLocator_ConnectServer(locator, text, NULL, NULL, NULL, 0, NULL, NULL, &services);
    /* The path BSTR is freed as soon as the call returns, so the call is given no lasting
       ownership of it. */
    SysFreeString(text);
    /* Every pointer handed back, even NULL or MARKER, goes through note_pointer before the caller
       sees it. */
    note_pointer(services);
    return services;
}

/* Pulls objects one at a time and counts them, releasing each as it goes, then rewinds with Reset
   so the same enumerator can be walked again by the caller. */
static ULONG count_objects(IEnumWbemClassObject *objects)
{
    ULONG count = 0, returned = 0;
    IWbemClassObject *object = NULL;
    /* The loop stops on any result other than WBEM_S_NO_ERROR, such as WBEM_S_FALSE at the end,
       and also on a success that yields no object, so it cannot spin on an empty reply. */
    while (IEnumWbemClassObject_Next(objects, WBEM_INFINITE, 1, &object, &returned) == WBEM_S_NO_ERROR &&
           returned == 1) {
        note_pointer(object);
        ++count;
        IWbemClassObject_Release(object);
    }
    /* Reset's result is not checked here; the enumerator tests check it directly. */
    IEnumWbemClassObject_Reset(objects);
    return count;
}

/* Runs ExecQuery with the forward-only flag; NULL language or text stays NULL so the table can
   test missing arguments, and the output starts as MARKER just as in connect_to. */
static IEnumWbemClassObject *query(IWbemServices *services, const WCHAR *language, const WCHAR *text,
                                   HRESULT *answer)
{
    BSTR l = language ? SysAllocString(language) : NULL;
    BSTR q = text ? SysAllocString(text) : NULL;
    IEnumWbemClassObject *objects = (IEnumWbemClassObject *)MARKER;
    *answer = IWbemServices_ExecQuery(services, l, q, WBEM_FLAG_FORWARD_ONLY, NULL, &objects);
    SysFreeString(l);
    SysFreeString(q);
    note_pointer(objects);
    return objects;
}

/* Table-driven ConnectServer checks: the cimv2 path is accepted in any case, bare or behind a
   local or named server prefix, while another namespace, an empty path or no path must fail. */
static void connecting(IWbemLocator *locator)
{
    const struct {
        const char *name;
        const WCHAR *resource;
        HRESULT answer;
    } rows[] = {
        {"connect-exact", L"root\\cimv2", WBEM_S_NO_ERROR},
        {"connect-capitals", L"ROOT\\CIMV2", WBEM_S_NO_ERROR},
        {"connect-local-server", L"\\\\.\\root\\cimv2", WBEM_S_NO_ERROR},
        {"connect-named-server", L"\\\\GAMEPC\\Root\\CimV2", WBEM_S_NO_ERROR},
        {"connect-other-namespace", L"root\\default", WBEM_E_FAILED},
        {"connect-empty", L"", WBEM_E_FAILED},
        {"connect-null", NULL, WBEM_E_FAILED},
    };
    for (DWORD i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        HRESULT answer;
        IWbemServices *services = connect_to(locator, rows[i].resource, &answer);
        /* An expected success needs a real pointer, neither NULL nor the untouched MARKER; an
           expected failure needs NULL, so a MARKER left in place fails in both cases. */
        int written = rows[i].answer == WBEM_S_NO_ERROR ? services != NULL && services != MARKER : services == NULL;
        qintest_check(answer == rows[i].answer && written, rows[i].name, "ConnectServer", (DWORD)answer);
        /* Only a successful call that wrote a pointer holds a reference to release; failures wrote
           NULL. */
        if (answer == WBEM_S_NO_ERROR && services)
            IWbemServices_Release(services);
    }
    BSTR resource = SysAllocString(L"root\\cimv2");
    /* With a valid path but no place for the services pointer, the call must report invalid
       parameter rather than succeed. */
    CHECK_EQ(IWbemLocator_ConnectServer(locator, resource, NULL, NULL, NULL, 0, NULL, NULL, NULL),
             WBEM_E_INVALID_PARAMETER, "connect-no-output");
    SysFreeString(resource);
}

/* Runs the WQL table and returns the battery count: failing rows must also null the output, video
   rows must yield exactly one controller, and the battery row's count is kept as the figure the
   instance enumeration must match. */
static DWORD queries(IWbemServices *services)
{
    /* Each row's tag decides what its object count is checked against; NONE rows are all expected
       to fail. */
    enum { VIDEO, BATTERY, NONE };
    const struct {
        const char *name;
        const WCHAR *language;
        const WCHAR *text;
        HRESULT answer;
        int class;
    } rows[] = {
        {"query-exact", L"WQL", L"SELECT * FROM Win32_VideoController", WBEM_S_NO_ERROR, VIDEO},
        {"query-lower-case", L"WQL", L"select * from win32_videocontroller", WBEM_S_NO_ERROR, VIDEO},
        {"query-extra-blanks", L"WQL", L"  SELECT\t*  FROM   Win32_VideoController  ", WBEM_S_NO_ERROR, VIDEO},
        {"query-property-list", L"WQL", L"SELECT AdapterRAM, PNPDeviceID FROM Win32_VideoController",
         WBEM_S_NO_ERROR, VIDEO},
        {"query-one-property", L"WQL", L"SELECT AdapterRAM FROM Win32_VideoController", WBEM_S_NO_ERROR, VIDEO},
        {"query-battery", L"WQL", L"SELECT * FROM Win32_Battery", WBEM_S_NO_ERROR, BATTERY},
        {"query-unknown-class", L"WQL", L"SELECT * FROM Win32_Processor", WBEM_E_FAILED, NONE},
        {"query-where", L"WQL", L"SELECT * FROM Win32_VideoController WHERE AdapterRAM > 0", WBEM_E_FAILED, NONE},
        {"query-no-properties", L"WQL", L"SELECT FROM Win32_VideoController", WBEM_E_FAILED, NONE},
        {"query-empty", L"WQL", L"", WBEM_E_FAILED, NONE},
        {"query-language-lower-case", L"wql", L"SELECT * FROM Win32_VideoController", WBEM_E_INVALID_PARAMETER,
         NONE},
        {"query-other-language", L"SQL", L"SELECT * FROM Win32_VideoController", WBEM_E_INVALID_PARAMETER, NONE},
        {"query-null-language", NULL, L"SELECT * FROM Win32_VideoController", WBEM_E_INVALID_PARAMETER, NONE},
        {"query-null", L"WQL", NULL, WBEM_E_INVALID_PARAMETER, NONE},
    };
    /* Stays 0xFFFFFFFF if the battery query never yields a usable enumerator, so wmi.txt then
       reads "batteries 4294967295". */
    DWORD batteries = 0xFFFFFFFF;
    for (DWORD i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        HRESULT answer;
        IEnumWbemClassObject *objects = query(services, rows[i].language, rows[i].text, &answer);
        /* A failing row stops after checking both the code and that the output was set to NULL. */
        if (rows[i].answer != WBEM_S_NO_ERROR) {
            qintest_check(answer == rows[i].answer && objects == NULL, rows[i].name, "ExecQuery", (DWORD)answer);
            continue;
        }
        qintest_check(answer == WBEM_S_NO_ERROR && objects && objects != MARKER, rows[i].name, "ExecQuery",
                      (DWORD)answer);
        /* The failure has already been recorded, so an unusable enumerator is only skipped, never
           walked. */
        if (!objects || objects == MARKER)
            continue;
        ULONG count = count_objects(objects);
        /* Since every NONE row expects failure, only VIDEO and BATTERY rows get this far, and the
           else branch is always the battery row. */
        if (rows[i].class == VIDEO)
            qintest_check(count == 1, rows[i].name, "one video controller", count);
        else
            batteries = count;
        IEnumWbemClassObject_Release(objects);
    }
    /* Every argument is NULL here, including the output, and the result must still be invalid
       parameter. */
    CHECK_EQ(IWbemServices_ExecQuery(services, NULL, NULL, 0, NULL, NULL), WBEM_E_INVALID_PARAMETER,
             "query-no-output");

    /* Instance enumerations name the classes the same way. */
    const struct {
        const char *name;
        const WCHAR *class;
        HRESULT answer;
        /* This table is built after the query loop, so the battery row's expected count is the
           final value of batteries; the lower-case class name there also requires class names to
           match in any case. */
        DWORD count;
    } enumerations[] = {
        {"enumerate-video", L"Win32_VideoController", WBEM_S_NO_ERROR, 1},
        {"enumerate-battery", L"win32_battery", WBEM_S_NO_ERROR, batteries},
        {"enumerate-unknown", L"Win32_Processor", WBEM_E_FAILED, 0},
        {"enumerate-null", NULL, WBEM_E_FAILED, 0},
    };
    for (DWORD i = 0; i < sizeof enumerations / sizeof enumerations[0]; ++i) {
        BSTR class = enumerations[i].class ? SysAllocString(enumerations[i].class) : NULL;
        IEnumWbemClassObject *objects = (IEnumWbemClassObject *)MARKER;
        HRESULT answer = IWbemServices_CreateInstanceEnum(services, class, 0, NULL, &objects);
        SysFreeString(class);
        if (enumerations[i].answer != WBEM_S_NO_ERROR) {
            qintest_check(answer == enumerations[i].answer && objects == NULL, enumerations[i].name,
                          "CreateInstanceEnum", (DWORD)answer);
            continue;
        }
        /* 0xFFFF stands in as an impossible count, so a missing or untouched enumerator fails the
           check and reports 65535. */
        ULONG count = answer == WBEM_S_NO_ERROR && objects && objects != MARKER ? count_objects(objects) : 0xFFFF;
        qintest_check(answer == WBEM_S_NO_ERROR && count == enumerations[i].count, enumerations[i].name,
                      "CreateInstanceEnum", count);
        if (answer == WBEM_S_NO_ERROR && objects)
            IEnumWbemClassObject_Release(objects);
    }
    return batteries;
}

/* Walks the one video controller with Next, Reset and Skip, reads its two properties, checks
   QueryInterface and the refused methods, and finally expects the enumerator's last Release to
   return zero. */
static void enumerator(IWbemServices *services)
{
    HRESULT answer;
    IEnumWbemClassObject *objects = query(services, L"WQL", L"SELECT * FROM Win32_VideoController", &answer);
    if (answer != WBEM_S_NO_ERROR)
        return;
    IWbemClassObject *found[5] = {0};
    /* Seeded with 9 so a Next that forgets to write the count is caught; the timeout of 0 is used
       throughout. */
    ULONG returned = 9;
    CHECK_EQ(IEnumWbemClassObject_Next(objects, 0, 1, found, &returned), WBEM_S_NO_ERROR, "next-one");
    CHECK(returned == 1 && found[0], "next-one-object");
    IWbemClassObject *video = found[0];
    returned = 9;
    /* Only one controller exists, so a second Next must give WBEM_S_FALSE with nothing returned;
       the first object is already saved in video. */
    CHECK_EQ(IEnumWbemClassObject_Next(objects, 0, 1, found, &returned), WBEM_S_FALSE, "next-past-the-end");
    CHECK_EQ(returned, 0, "next-past-the-end-none");
    CHECK_EQ(IEnumWbemClassObject_Reset(objects), WBEM_S_NO_ERROR, "reset");
    CHECK_EQ(IEnumWbemClassObject_Next(objects, 0, 5, found, &returned), WBEM_S_FALSE, "next-five");
    /* Asking for five after Reset gives the one object and WBEM_S_FALSE, and it must be the very
       same pointer as before. */
    CHECK(returned == 1 && found[0] == video, "next-five-gives-the-one-again");
    /* Releases only the reference from this second Next; video still holds the first. */
    IWbemClassObject_Release(found[0]);
    IEnumWbemClassObject_Reset(objects);
    CHECK_EQ(IEnumWbemClassObject_Skip(objects, 0, 1), WBEM_S_NO_ERROR, "skip-one");
    CHECK_EQ(IEnumWbemClassObject_Next(objects, 0, 1, found, &returned), WBEM_S_FALSE, "next-after-skip");
    CHECK_EQ(returned, 0, "next-after-skip-none");
    IEnumWbemClassObject_Reset(objects);
    /* Skipping two over a single object ends short, so WBEM_S_FALSE is required. */
    CHECK_EQ(IEnumWbemClassObject_Skip(objects, 0, 2), WBEM_S_FALSE, "skip-past-the-end");
    /* A missing array and a missing count are each refused on their own. */
    CHECK_EQ(IEnumWbemClassObject_Next(objects, 0, 1, NULL, &returned), WBEM_E_INVALID_PARAMETER, "next-no-array");
    CHECK_EQ(IEnumWbemClassObject_Next(objects, 0, 1, found, NULL), WBEM_E_INVALID_PARAMETER, "next-no-count");

    /* The two properties. */
    VARIANT v;
    VariantInit(&v);
    /* type and flavor start at -1 so unwritten outputs are caught; flavor must come back as 0. */
    CIMTYPE type = -1;
    LONG flavor = -1;
    CHECK_EQ(IWbemClassObject_Get(video, L"AdapterRAM", 0, &v, &type, &flavor), WBEM_S_NO_ERROR, "adapter-ram");
    CHECK(V_VT(&v) == VT_UI4 && V_UI4(&v) == CONFIGURED_MEMORY, "adapter-ram-is-the-configured-figure");
    CHECK(type == CIM_UINT32 && flavor == 0, "adapter-ram-type");
    VariantClear(&v);
    /* Here flavor is NULL, so Get must accept a missing flavor output. */
    CHECK_EQ(IWbemClassObject_Get(video, L"PNPDeviceID", 0, &v, &type, NULL), WBEM_S_NO_ERROR, "device-id");
    note_pointer(V_BSTR(&v));
    DISPLAY_DEVICEA display;
    memset(&display, 0, sizeof display);
    display.cb = sizeof display;
    /* The PNPDeviceID must equal the first display device's DeviceID once narrowed into a 256-byte
       ANSI buffer. */
    CHECK(EnumDisplayDevicesA(NULL, 0, &display, 0), "display-device");
    char text[256];
    CHECK(V_VT(&v) == VT_BSTR && qintest_same(narrow(V_BSTR(&v), text, sizeof text), display.DeviceID),
          "device-id-is-the-display-device-id");
    CHECK_EQ(type, CIM_STRING, "device-id-type");
    VariantClear(&v);
    /* Preloading VT_I2 77 shows that a failing Get leaves the caller's variant untouched. */
    V_VT(&v) = VT_I2;
    V_I2(&v) = 77;
    CHECK_EQ(IWbemClassObject_Get(video, L"Name", 0, &v, NULL, NULL), WBEM_E_NOT_FOUND, "unknown-property");
    CHECK(V_VT(&v) == VT_I2 && V_I2(&v) == 77, "unknown-property-variant-untouched");
    /* Property names must match in exact case, unlike the class names in the queries. */
    CHECK_EQ(IWbemClassObject_Get(video, L"adapterram", 0, &v, NULL, NULL), WBEM_E_NOT_FOUND, "property-exact-case");
    /* Any nonzero flags value is refused. */
    CHECK_EQ(IWbemClassObject_Get(video, L"AdapterRAM", 1, &v, NULL, NULL), WBEM_E_INVALID_PARAMETER,
             "property-flags");
    CHECK_EQ(IWbemClassObject_Get(video, NULL, 0, &v, NULL, NULL), WBEM_E_INVALID_PARAMETER, "property-null-name");
    CHECK_EQ(IWbemClassObject_Get(video, L"AdapterRAM", 0, NULL, NULL, NULL), WBEM_E_INVALID_PARAMETER,
             "property-no-output");

    /* Interfaces. */
    void *object = MARKER;
    /* A successful QueryInterface hands back the same pointer and adds a reference, which the
       Release just below balances. */
    CHECK_EQ(IEnumWbemClassObject_QueryInterface(objects, &IID_IEnumWbemClassObject, &object), S_OK, "qi-enumerator");
    CHECK(object == (void *)objects, "qi-enumerator-same");
    IEnumWbemClassObject_Release(objects);
    object = MARKER;
    /* Asking the enumerator for the object interface fails and must null the output. */
    CHECK_EQ(IEnumWbemClassObject_QueryInterface(objects, &IID_IWbemClassObject, &object), E_NOINTERFACE,
             "qi-enumerator-not-an-object");
    CHECK(object == NULL, "qi-enumerator-not-an-object-null");

    /* What offers nothing writes its outputs. */
    IUnknown *pointer = MARKER, *second = MARKER;
    BSTR name = (BSTR)MARKER;
    SAFEARRAY *names = MARKER;
/* Each refused call must return NOT_SUPPORTED and meet its own output condition; #call puts the
   call's text into the report. */
#define REFUSED(what, call, ok) \
    qintest_check((call) == NOT_SUPPORTED && (ok), what, #call, 0)
    /* The outputs are set back to MARKER before each refused call so that every check sees only
       that call's write. */
    REFUSED("enum-clone", IEnumWbemClassObject_Clone(objects, (IEnumWbemClassObject **)&pointer), pointer == NULL);
    pointer = MARKER;
    REFUSED("qualifier-set", IWbemClassObject_GetQualifierSet(video, (IWbemQualifierSet **)&pointer),
            pointer == NULL);
    REFUSED("names", IWbemClassObject_GetNames(video, NULL, 0, NULL, &names), names == NULL);
    VariantInit(&v);
    /* The variant, type and flavor are seeded with non-empty values so the next-property row can
       show that Next clears all four outputs, name included. */
    V_VT(&v) = 0x5A5A;
    type = 5;
    flavor = 5;
    REFUSED("next-property", IWbemClassObject_Next(video, 0, &name, &v, &type, &flavor),
            name == NULL && V_VT(&v) == VT_EMPTY && type == 0 && flavor == 0);
    pointer = MARKER;
    REFUSED("clone", IWbemClassObject_Clone(video, (IWbemClassObject **)&pointer), pointer == NULL);
    name = (BSTR)MARKER;
    REFUSED("object-text", IWbemClassObject_GetObjectText(video, 0, &name), name == NULL);
    pointer = MARKER;
    REFUSED("spawn", IWbemClassObject_SpawnInstance(video, 0, (IWbemClassObject **)&pointer), pointer == NULL);
    pointer = MARKER;
    second = MARKER;
    REFUSED("method", IWbemClassObject_GetMethod(video, L"m", 0, (IWbemClassObject **)&pointer,
                                                 (IWbemClassObject **)&second),
            pointer == NULL && second == NULL);
    pointer = MARKER;
    second = MARKER;
    REFUSED("get-object", IWbemServices_GetObject(services, NULL, 0, NULL, (IWbemClassObject **)&pointer,
                                                  (IWbemCallResult **)&second),
            pointer == NULL && second == NULL);
    pointer = MARKER;
    REFUSED("class-enum", IWbemServices_CreateClassEnum(services, NULL, 0, NULL, (IEnumWbemClassObject **)&pointer),
            pointer == NULL);
    pointer = MARKER;
    second = MARKER;
    REFUSED("open-namespace", IWbemServices_OpenNamespace(services, NULL, 0, NULL, (IWbemServices **)&pointer,
                                                          (IWbemCallResult **)&second),
            pointer == NULL && second == NULL);
    pointer = MARKER;
    REFUSED("notification-query", IWbemServices_ExecNotificationQuery(services, NULL, NULL, 0, NULL,
                                                                      (IEnumWbemClassObject **)&pointer),
            pointer == NULL);
    /* Only Put's result is checked; v is expected to be VT_EMPTY after the next-property row. */
    CHECK_EQ(IWbemClassObject_Put(video, L"AdapterRAM", 0, &v, CIM_UINT32), WBEM_S_NO_ERROR, "put-accepted");

    IWbemClassObject_Release(video);
    /* The video object goes first, and the enumerator's count must then reach 0, which also needs
       the QueryInterface reference to have been balanced. */
    CHECK_EQ(IEnumWbemClassObject_Release(objects), 0, "enumerator-released");
}

/* Runs the whole sequence in one COM apartment, writes the battery count to wmi.txt and checks
   that no pointer went through as high. */
void entry(void)
{
    CoInitialize(NULL);
    IWbemLocator *locator = NULL;
    CHECK_EQ(CoCreateInstance(&CLSID_WbemLocator, NULL, CLSCTX_INPROC_SERVER, &IID_IWbemLocator, (void **)&locator),
             S_OK, "locator");
    note_pointer(locator);
    /* Without a locator nothing else can run, so the test ends here. */
    if (!locator)
        qintest_finish();
    connecting(locator);
    HRESULT answer;
    /* Reuses the upper-case path already covered by connecting; answer is not checked before
       services is used. */
    IWbemServices *services = connect_to(locator, L"ROOT\\CIMV2", &answer);
    DWORD batteries = queries(services);
    enumerator(services);
    IWbemServices_Release(services);
    IWbemLocator_Release(locator);
    char line[32];
    /* The longest line, "batteries 4294967295\n", is 21 characters plus the terminator, which fits
       in 32. */
    wsprintfA(line, "batteries %u\n", (unsigned)batteries);
    CHECK(results_open("wmi.txt"), "results-file");
    results_write(line);
    results_close();
    /* Runs after every call that handed back a pointer, so all of them are covered. */
    CHECK_EQ(gHighPointers, 0, "everything-below-2gb");
    qintest_finish();
}
