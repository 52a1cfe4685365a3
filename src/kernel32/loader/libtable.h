// The emulated DLLs: one export table per DLL, and the list of them by name.
// Each table lives in its DLL's folder (src/<dll>/symtable.cpp); adding an
// export is one QIN_EXPORT line there.
#pragma once

#include "common/wintypes.h"

// One export: a null `function` makes GetProcAddress answer null for the
// name, so the game can tell the function is absent; ordinal 0 means the
// export cannot be looked up by ordinal.
struct Qin_ExportedSyms {
    const char* name;
    void* function;
    DWORD ordinal;
};

#define QIN_EXPORT(name) {#name, reinterpret_cast<void*>(&Qin_##name), 0}
#define QIN_EXPORT_ORDINAL(name, ordinal) {#name, reinterpret_cast<void*>(&Qin_##name), ordinal}
#define QIN_EXPORT_AS(exportName, function) {exportName, reinterpret_cast<void*>(&function), 0}
#define QIN_EXPORT_ABSENT(name) {#name, nullptr, 0}
// An export whose Windows ordinal is fixed but whose function the runtime
// does not serve yet: imports of it, by name or by ordinal, bind to
// EmptyFunction, and GetProcAddress answers as for a name the DLL lacks.
// The DLL's implementation turns the row into QIN_EXPORT_ORDINAL.
#define QIN_EXPORT_PENDING(name, ordinal) {#name, reinterpret_cast<void*>(&EmptyFunction), ordinal}
#define QIN_END_OF_EXPORTS {nullptr, nullptr, 0}

// Every emulated DLL: its table's C name and its file name as the game asks
// for it (lower case). The order is the lookup order.
#define QIN_WIN32_DLLS(X)                                                                             \
    X(kernel32, "kernel32.dll") X(user32, "user32.dll") X(gdi32, "gdi32.dll")                        \
    X(gdiplus, "gdiplus.dll") X(advapi32, "advapi32.dll") X(ddraw, "ddraw.dll") X(d3d8, "d3d8.dll")  \
    X(d3d9, "d3d9.dll") X(d3dxof, "d3dxof.dll") X(dsound, "dsound.dll") X(dinput, "dinput.dll")      \
    X(dinput8, "dinput8.dll") X(opengl32, "opengl32.dll") X(glu32, "glu32.dll")                      \
    X(winmm, "winmm.dll") X(ws2_32, "ws2_32.dll") X(wsock32, "wsock32.dll")                          \
    X(comctl32, "comctl32.dll") X(comdlg32, "comdlg32.dll") X(avifil32, "avifil32.dll")              \
    X(dbghelp, "dbghelp.dll") X(iphlpapi, "iphlpapi.dll") X(msacm32, "msacm32.dll")                  \
    X(mscoree, "mscoree.dll") X(msvfw32, "msvfw32.dll") X(ole32, "ole32.dll")                        \
    X(oleaut32, "oleaut32.dll") X(psapi, "psapi.dll") X(rpcrt4, "rpcrt4.dll")                        \
    X(shell32, "shell32.dll") X(shlwapi, "shlwapi.dll") X(snmpapi, "snmpapi.dll")                    \
    X(version, "version.dll") X(wininet, "wininet.dll") X(winspool, "winspool.drv")                  \
    X(openal32, "openal32.dll") X(setupapi, "setupapi.dll") X(x3daudio1_4, "x3daudio1_4.dll")        \
    X(xinput1_3, "xinput1_3.dll") X(usp10, "usp10.dll") X(ntdll, "ntdll.dll")                        \
    X(faultrep, "faultrep.dll") X(msimg32, "msimg32.dll") X(steam_api, "steam_api.dll")              \
    X(mpr, "mpr.dll") X(msdmo, "msdmo.dll") X(ksuser, "ksuser.dll") X(ksproxy, "ksproxy.dll")        \
    X(olepro32, "olepro32.dll") X(imagehlp, "imagehlp.dll") X(wmvcore, "wmvcore.dll")                \
    X(xaudio2, "xaudio2.dll") X(winhttp, "winhttp.dll") X(vbscript, "vbscript.dll")                  \
    X(imm32, "imm32.dll") X(dnsapi, "dnsapi.dll") X(sensapi, "sensapi.dll")                          \
    X(wldap32, "wldap32.dll") X(d3dx10_43, "d3dx10_43.dll") X(netapi32, "netapi32.dll")              \
    X(dxgi, "dxgi.dll") X(hid, "hid.dll") X(zlib1, "zlib1.dll") X(avrt, "avrt.dll")                  \
    X(wtsapi32, "wtsapi32.dll") X(userenv, "userenv.dll") X(berkelium, "berkelium.dll")              \
    X(tapi32, "tapi32.dll") X(dplayx, "dplayx.dll") X(dpnet, "dpnet.dll")                            \
    X(mpg2splt, "mpg2splt.dll") X(crypt32, "crypt32.dll") X(quartz, "quartz.dll")

#define QIN_DECLARE_EXPORT_TABLE(table, file) extern const Qin_ExportedSyms table##_syms[];
QIN_WIN32_DLLS(QIN_DECLARE_EXPORT_TABLE)
#undef QIN_DECLARE_EXPORT_TABLE

struct Qin_Win32DLL {
    const char* name;
    const Qin_ExportedSyms* table;
};

// Ended by an entry with a null name.
extern const Qin_Win32DLL Qin_Win32DLLs[];

// The table of the DLL with exactly this file name, or null.
const Qin_ExportedSyms* Qin_FindWin32DLL(const char* name);
// The first entry with exactly this name, or with this ordinal (ordinal 0
// finds nothing); null when absent. Both are hash lookups.
const Qin_ExportedSyms* Qin_GetSymByName(const Qin_ExportedSyms* table, const char* name);
const Qin_ExportedSyms* Qin_GetSymByOrdinal(const Qin_ExportedSyms* table, DWORD ordinal);

// Marks the names an emulated DLL lacks, and stands in for them when no
// stand-in of their own can be made: calling it ends the process with a
// failure status and a log line.
extern "C" [[noreturn]] void EmptyFunction() __attribute__((force_align_arg_pointer));

// What an import of a function `dll` does not offer is bound to: a small
// stand-in of its own (one per DLL and function) that, when called, ends
// the process with a log line and an alert naming both. EmptyFunction when
// no more stand-ins can be made.
void* MissingFunction_StandIn(const char* dll, const char* function);
