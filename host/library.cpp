/*
 * Thin dlopen and dlsym wrappers: symbols resolve at load and stay private to each library.
 */
#include "host/library.h"

#include <dlfcn.h>

namespace host {

void* OpenLibrary(const char* soname)
{
    return dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

void* LibraryFunction(void* library, const char* name)
{
    return library ? dlsym(library, name) : nullptr;
}

} // namespace host
