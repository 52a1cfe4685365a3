// UUIDs as RPC hands them out: generation, text both ways (strings from the
// process heap, freed with RpcStringFree), and the binding calls a game
// makes without ever talking to another machine.
#pragma once

#include "common/comtypes.h"

RPC_STATUS WINAPI Qin_UuidCreate(GUID* uuid);
RPC_STATUS WINAPI Qin_UuidCreateSequential(GUID* uuid);
RPC_STATUS WINAPI Qin_UuidToStringA(const GUID* uuid, char** stringUuid);
RPC_STATUS WINAPI Qin_UuidToStringW(const GUID* uuid, WCHAR** stringUuid);
RPC_STATUS WINAPI Qin_UuidFromStringA(const char* stringUuid, GUID* uuid);
RPC_STATUS WINAPI Qin_RpcStringFreeA(char** string);
RPC_STATUS WINAPI Qin_RpcStringFreeW(WCHAR** string);

// Variadic, so the caller removes the arguments.
LONG_PTR __attribute__((cdecl, force_align_arg_pointer)) Qin_NdrClientCall2(void* stubDescriptor, void* format, ...);
RPC_STATUS WINAPI Qin_RpcBindingFree(void** binding);
RPC_STATUS WINAPI Qin_RpcBindingFromStringBindingW(const WCHAR* stringBinding, void** binding);
RPC_STATUS WINAPI Qin_RpcStringBindingComposeW(const WCHAR* objectUuid, const WCHAR* protocolSequence,
                                               const WCHAR* networkAddress, const WCHAR* endpoint,
                                               const WCHAR* options, WCHAR** stringBinding);
RPC_STATUS WINAPI Qin_RpcBindingSetAuthInfoW(void* binding, const WCHAR* serverPrincipalName, DWORD authnLevel,
                                             DWORD authnService, void* authIdentity, DWORD authzService);
INT WINAPI Qin_I_RpcExceptionFilter(ULONG exceptionCode);
