/*
 * Stands in for the C runtime's start-up and exit hooks, and maps a set of C library names to the
 * host's own functions. Start-up queries get fixed answers: no arguments, and mode words kept in
 * file-local variables that the __p__ functions hand out by address. Exit paths end through
 * Exit_Qin or std::exit. Many names share Qin_ReturnsZero or Qin_DoesNothing, and msvcrt_syms ties
 * each exported name to its function.
 */
#include "msvcrt/msvcrt.h"

#include "common/logging.h"
#include "kernel32/process/process.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The C runtime's functions are cdecl: the caller removes the arguments.
#define CRT extern "C" __attribute__((cdecl))

namespace {

// Written by __getmainargs, which copies the start-info word into it, and swapped by
// __set_new_mode.
int sNewMode = 0;
// Changes only when _configthreadlocale gets a nonzero type; a call with 0 just reads it.
int sThreadLocale = 0;
// The game can change this through the pointer that __p__fmode returns, and the change lasts for
// later calls.
int sFileMode = 0x4000; // text mode
// Handed out by address through __p__commode, like sFileMode.
int sCommitMode = 0;
// A C environment array ends with a null entry.
const char* sEnvironment[] = {"PATH", "/", nullptr};

// Exit status for the abnormal ends, a failed assert and terminate.
constexpr int kAbnormalTermination = 3;

} // namespace

// Every output is set to zero or null, and a null pointer is skipped. So a game gets argc 0 and
// argv null and must not index argv[0]. The fourth argument is ignored; only the start-info word
// is kept.
CRT int Qin___getmainargs(int* argc, char*** argv, char*** envp, int, int* startInfo)
{
    if (argc)
        *argc = 0;
    if (argv)
        *argv = nullptr;
    if (envp)
        *envp = nullptr;
    if (startInfo)
        sNewMode = *startInfo;
    return 0;
}

// Returns the address of a static pointer, so a game that stores a new array through it changes
// that pointer, not sEnvironment. This differs from __getmainargs, which reports envp as null.
CRT const char*** Qin___p__environ()
{
    static const char** environment = sEnvironment;
    return &environment;
}

CRT int* Qin___p__fmode() { return &sFileMode; }
CRT int* Qin___p__commode() { return &sCommitMode; }

// Returns the old value: after __getmainargs read a start-info word of 1, __set_new_mode(0)
// returns 1.
CRT int Qin___set_new_mode(int mode)
{
    int previous = sNewMode;
    sNewMode = mode;
    return previous;
}

// Only type 2 lets the game continue. Any other type is logged, shown as an alert and ended
// through Exit_Qin with kExitFailure.
CRT void Qin___set_app_type(int type)
{
    constexpr int kGuiApplication = 2;
    if (type == kGuiApplication)
        return;
    Qin_Log(QIN_LOG_ERROR, "Running command line Windows applications is not supported");
    Log_Alert("Error", "Running command line Windows applications is not supported");
    Exit_Qin(kExitFailure, nullptr);
}

// Logs the file, line and expression, then ends with kAbnormalTermination.
CRT void Qin__assert(const char* expression, const char* file, unsigned line)
{
    Qin_Log(QIN_LOG_ERROR, "Assertion failed! FILE: %s, line %d. %s", file, line, expression);
    Exit_Qin(kAbnormalTermination, nullptr);
}

// Windows' _cexit runs the C runtime's clean-up and returns; the caller
// then ends the process with its own code.
CRT void Qin__cexit() {}

// The runtime's error code becomes the exit status unchanged.
CRT void Qin__amsg_exit(int code) { Exit_Qin(code, nullptr); }

// Because the caller removes the arguments, one parameterless function can stand in for any export
// whatever its argument list, as the table does for many names.
CRT int Qin_ReturnsZero() { return 0; }
CRT void Qin_DoesNothing() {}

CRT const char* Qin__acmdln() { return Qin_GetCommandLineA(); }

// Example: a call with 1 stores and returns 1, and a following call with 0 returns 1 without
// storing.
CRT int Qin__configthreadlocale(int type)
{
    if (type != 0)
        sThreadLocale = type;
    return sThreadLocale;
}

// Also exported as _decode_pointer, so decoding an encoded pointer gives back the same value.
CRT void* Qin__encode_pointer(void* value) { return value; }

// Ends with kAbnormalTermination, as a failed assert does.
CRT void Qin_terminateYAXXZ() { Exit_Qin(kAbnormalTermination, nullptr); }

// The _CI maths helpers take their argument in the x87 register ST(0) and
// leave the result there.
__asm__(".text\n"
        ".globl Qin__CIsqrt\nQin__CIsqrt:\n    fsqrt\n    ret\n"
        ".globl Qin__CIsin\nQin__CIsin:\n    fsin\n    ret\n"
        ".globl Qin__CIcos\nQin__CIcos:\n    fcos\n    ret\n");
// Declarations for the assembly labels above, so the table can take their addresses. They take no
// C arguments because the value travels in ST(0).
CRT void Qin__CIsqrt();
CRT void Qin__CIsin();
CRT void Qin__CIcos();

CRT void* Qin___2_YAPAXI_Z(unsigned) { return nullptr; }

// Both exit and _exit come here, so either one runs the host's atexit handlers through std::exit.
CRT void Qin_exit(int status) { std::exit(status); }

// Casting each address to void* lets functions of every signature share one table.
#define MSVCRT_EXPORT(name, function) {name, reinterpret_cast<void*>(&function), 0}

// Several names share one function, such as _encode_pointer and _decode_pointer, or the file calls
// and Qin_ReturnsZero. strchr, strrchr and strstr have const and non-const overloads in <cstring>,
// so a static_cast picks one before its address can be taken.
const Qin_ExportedSyms msvcrt_syms[] = {
    MSVCRT_EXPORT("__getmainargs", Qin___getmainargs),
    MSVCRT_EXPORT("__p__environ", Qin___p__environ),
    MSVCRT_EXPORT("__p__fmode", Qin___p__fmode),
    MSVCRT_EXPORT("__p__commode", Qin___p__commode),
    MSVCRT_EXPORT("__set_new_mode", Qin___set_new_mode),
    MSVCRT_EXPORT("__set_app_type", Qin___set_app_type),
    MSVCRT_EXPORT("_assert", Qin__assert),
    MSVCRT_EXPORT("_cexit", Qin__cexit),
    MSVCRT_EXPORT("_amsg_exit", Qin__amsg_exit),
    MSVCRT_EXPORT("_onexit", Qin_ReturnsZero),
    MSVCRT_EXPORT("__dllonexit", Qin_ReturnsZero),
    MSVCRT_EXPORT("_setmode", Qin_ReturnsZero),
    MSVCRT_EXPORT("_XcptFilter", Qin_ReturnsZero),
    MSVCRT_EXPORT("_ismbblead", Qin_ReturnsZero),
    MSVCRT_EXPORT("_initterm", Qin_ReturnsZero),
    MSVCRT_EXPORT("_initterm_e", Qin_ReturnsZero),
    MSVCRT_EXPORT("_controlfp_s", Qin_ReturnsZero),
    MSVCRT_EXPORT("_lock", Qin_DoesNothing),
    MSVCRT_EXPORT("_unlock", Qin_DoesNothing),
    MSVCRT_EXPORT("__setusermatherr", Qin_DoesNothing),
    MSVCRT_EXPORT("_invoke_watson", Qin_DoesNothing),
    MSVCRT_EXPORT("_except_handler4_common", Qin_DoesNothing),
    MSVCRT_EXPORT("_crt_debugger_hook", Qin_DoesNothing),
    MSVCRT_EXPORT("__CxxFrameHandler3", Qin_DoesNothing),
    MSVCRT_EXPORT("_acmdln", Qin__acmdln),
    MSVCRT_EXPORT("_configthreadlocale", Qin__configthreadlocale),
    MSVCRT_EXPORT("_encode_pointer", Qin__encode_pointer),
    MSVCRT_EXPORT("_decode_pointer", Qin__encode_pointer),
    MSVCRT_EXPORT("memset", std::memset),
    MSVCRT_EXPORT("memcpy", std::memcpy),
    MSVCRT_EXPORT("?terminate@@YAXXZ", Qin_terminateYAXXZ),
    MSVCRT_EXPORT("_CIsqrt", Qin__CIsqrt),
    MSVCRT_EXPORT("_CIsin", Qin__CIsin),
    MSVCRT_EXPORT("_CIcos", Qin__CIcos),
    MSVCRT_EXPORT("??3@YAXPAX@Z", Qin_ReturnsZero),
    MSVCRT_EXPORT("??2@YAPAXI@Z", Qin___2_YAPAXI_Z),
    MSVCRT_EXPORT("exit", Qin_exit),
    MSVCRT_EXPORT("_exit", Qin_exit),
    MSVCRT_EXPORT("stpcpy", stpcpy),
    MSVCRT_EXPORT("strcpy", std::strcpy),
    MSVCRT_EXPORT("strncpy", std::strncpy),
    MSVCRT_EXPORT("strcmp", std::strcmp),
    MSVCRT_EXPORT("strncmp", std::strncmp),
    {"strchr", reinterpret_cast<void*>(static_cast<const char* (*)(const char*, int)>(&std::strchr)), 0},
    {"strrchr", reinterpret_cast<void*>(static_cast<const char* (*)(const char*, int)>(&std::strrchr)), 0},
    {"strstr", reinterpret_cast<void*>(static_cast<const char* (*)(const char*, const char*)>(&std::strstr)), 0},
    MSVCRT_EXPORT("printf", std::printf),
    MSVCRT_EXPORT("sprintf", std::sprintf),
    MSVCRT_EXPORT("_vsnprintf", std::vsnprintf),
    MSVCRT_EXPORT("malloc", std::malloc),
    MSVCRT_EXPORT("calloc", std::calloc),
    MSVCRT_EXPORT("realloc", std::realloc),
    MSVCRT_EXPORT("free", std::free),
    MSVCRT_EXPORT("fopen", Qin_ReturnsZero),
    MSVCRT_EXPORT("fread", Qin_ReturnsZero),
    MSVCRT_EXPORT("fwrite", Qin_ReturnsZero),
    MSVCRT_EXPORT("fseek", Qin_ReturnsZero),
    MSVCRT_EXPORT("ftell", Qin_ReturnsZero),
    MSVCRT_EXPORT("fclose", Qin_ReturnsZero),
    QIN_END_OF_EXPORTS,
};
