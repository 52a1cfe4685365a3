// dnsapi.dll: DNS queries, which the runtime does not make.
#pragma once

#include "common/wintypes.h"

LONG WINAPI Qin_DnsQuery_A(const char* name, WORD type, DWORD options, void* extra, void** results, void** reserved);
LONG WINAPI Qin_DnsQuery_W(const WCHAR* name, WORD type, DWORD options, void* extra, void** results,
                           void** reserved);
