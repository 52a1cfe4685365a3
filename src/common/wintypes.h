// Windows base types as 32-bit Windows code sees them. Structures handed to
// the game carry size checks; 64-bit members are 8-byte aligned on Windows
// but only 4 on i386 Linux, so they say alignas(8) where the layout needs it.
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI __attribute__((stdcall, force_align_arg_pointer))
// The variadic exports: the caller removes the arguments.
#define WINAPIV __attribute__((cdecl, force_align_arg_pointer))

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using SHORT = std::int16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using UINT = std::uint32_t;
using INT = std::int32_t;
using SHORT = std::int16_t;
using BOOL = std::int32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using WCHAR = char16_t;
using CHAR = char;
using LPVOID = void*;
using LPCVOID = const void*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using HANDLE = void*;
using HMODULE = void*;
using HINSTANCE = void*;
using HRESULT = std::int32_t;
using SIZE_T = std::uint32_t;
using ULONG_PTR = std::uint32_t;
using DWORD_PTR = std::uint32_t;
using LONG_PTR = std::int32_t;
using INT_PTR = std::int32_t;
using UINT_PTR = std::uint32_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;

// A window handle is the address of the window layer's object behind it.
struct Qin_Window;
using HWND = Qin_Window*;

static_assert(sizeof(void*) == 4, "the runtime shares the address space of 32-bit Windows code");

constexpr BOOL TRUE_ = 1;
constexpr BOOL FALSE_ = 0;

// Windows' longest path, its terminator included.
constexpr UINT MAX_PATH = 260;

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16);

inline bool operator==(const GUID& a, const GUID& b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           __builtin_memcmp(a.Data4, b.Data4, 8) == 0;
}

using IID = GUID;
using CLSID = GUID;

struct PROPERTYKEY {
    GUID fmtid;
    DWORD pid;
};
static_assert(sizeof(PROPERTYKEY) == 20);

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
static_assert(sizeof(FILETIME) == 8);

union alignas(8) LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
static_assert(sizeof(LARGE_INTEGER) == 8 && alignof(LARGE_INTEGER) == 8);

union alignas(8) ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    ULONGLONG QuadPart;
};
static_assert(sizeof(ULARGE_INTEGER) == 8 && alignof(ULARGE_INTEGER) == 8);
