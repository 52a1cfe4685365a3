/*
 * Opens the OpenAL library by its soname, looks up every entry point of both lists with dlsym into
 * one table of function pointers, and gives that table, or null when the library or any entry
 * point is missing, to each caller of OpenAL::Get.
 */
#include "host/openal.h"

#include <dlfcn.h>

#include <cstdio>

namespace host {

namespace {

OpenAL* Load()
{
    void* library = dlopen(QIN_SONAME_OPENAL, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "OpenAL: %s cannot be loaded: %s\n", QIN_SONAME_OPENAL, dlerror());
        return nullptr;
    }
    auto* table = new OpenAL;
    bool complete = true;
#define QIN_OPENAL_RESOLVE(result, name, parameters, arguments)                                                   \
    table->name = reinterpret_cast<result(*) parameters>(dlsym(library, #name));                                \
    complete = complete && table->name;
    QIN_OPENAL_ENTRY_POINTS(QIN_OPENAL_RESOLVE)
    QIN_OPENAL_OWN_ENTRY_POINTS(QIN_OPENAL_RESOLVE)
#undef QIN_OPENAL_RESOLVE
    if (!complete) {
        std::fprintf(stderr, "OpenAL: %s lacks an entry point of OpenAL 1.1\n", QIN_SONAME_OPENAL);
        delete table;
        return nullptr;
    }
    return table;
}

} // namespace

const OpenAL* OpenAL::Get()
{
    // A function-local static is initialised once, under the language's thread-safe guard, so a
    // failed load is never retried.
    static const OpenAL* table = Load();
    return table;
}

} // namespace host
