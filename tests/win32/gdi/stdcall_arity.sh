#!/bin/bash
# Every export of an emulated DLL removes as many bytes of arguments as the
# Windows function: the parameter count of its Qin_ function in the runtime
# library against the @N of the same name in mingw's import library. Each
# parameter counts one 32-bit slot, which holds for gdi32 (no structures
# or 64-bit values passed by value).
# Usage: stdcall_arity.sh SYMTABLE.cpp LIBQINCORE.a MINGW_IMPORT_LIBRARY.a
set -u
symtable=$1 core=$2 imports=$3
status=0
declare -A ours windows
while IFS= read -r line; do
    name=${line%%(*}
    name=${name#Qin_}
    parameters=${line#*(}
    parameters=${parameters%)*}
    # Parameters of function-pointer parameters are not the function's own.
    while [[ $parameters == *\(*\)* ]]; do
        parameters=$(sed -E 's/\([^()]*\)//' <<<"$parameters")
    done
    if [ -z "$parameters" ] || [ "$parameters" = void ]; then
        ours[$name]=0
    else
        commas=${parameters//[^,]/}
        ours[$name]=$((${#commas} + 1))
    fi
done < <(nm -C --defined-only "$core" 2>/dev/null | sed -nE 's/^[0-9a-f]+ T (Qin_[A-Za-z0-9_]+\(.*\))$/\1/p')
while read -r name bytes; do
    windows[$name]=$((bytes / 4))
done < <(i686-w64-mingw32-nm --defined-only "$imports" 2>/dev/null | sed -nE 's/^[0-9a-f]+ T _([A-Za-z0-9_]+)@([0-9]+)$/\1 \2/p')
checked=0
for name in $(grep -oE 'QIN_EXPORT\([A-Za-z0-9_]+\)' "$symtable" | sed -E 's/QIN_EXPORT\((.*)\)/\1/'); do
    [ -n "${windows[$name]:-}" ] || continue
    if [ -z "${ours[$name]:-}" ]; then
        echo "FAIL arity-$name: no Qin_$name in the runtime library"
        status=1
    elif [ "${ours[$name]}" != "${windows[$name]}" ]; then
        echo "FAIL arity-$name: takes ${ours[$name]} arguments, Windows passes ${windows[$name]}"
        status=1
    fi
    checked=$((checked + 1))
done
[ $status = 0 ] && echo "PASS arity of $checked exports of $(basename "$(dirname "$symtable")")"
exit $status
