// rpcrt4.dll's exports, by name only.
#include "kernel32/loader/libtable.h"
#include "rpcrt4/uuid.h"

// All thirteen functions declared in rpcrt4/uuid.h, the UUID and string calls first, then the NDR,
// binding and exception-filter calls, closed by the end-of-exports marker.
const Qin_ExportedSyms rpcrt4_syms[] = {
    QIN_EXPORT(UuidCreate),
    QIN_EXPORT(UuidCreateSequential),
    QIN_EXPORT(UuidToStringA),
    QIN_EXPORT(UuidToStringW),
    QIN_EXPORT(UuidFromStringA),
    QIN_EXPORT(RpcStringFreeA),
    QIN_EXPORT(RpcStringFreeW),
    QIN_EXPORT(NdrClientCall2),
    QIN_EXPORT(RpcBindingFree),
    QIN_EXPORT(RpcBindingFromStringBindingW),
    QIN_EXPORT(RpcStringBindingComposeW),
    QIN_EXPORT(RpcBindingSetAuthInfoW),
    QIN_EXPORT(I_RpcExceptionFilter),
    QIN_END_OF_EXPORTS,
};
