/*
 * Loads GLU by soname on the first call to Glu::Get and resolves every listed entry point with
 * dlsym. It keeps the one outcome, a full table or null, in a function-local static that later
 * calls return.
 */
#include "host/glu.h"

#include <dlfcn.h>

#include <cstdio>

namespace host {

namespace {

Glu* Load()
{
    void* library = dlopen(QIN_SONAME_GLU, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "GLU: %s cannot be loaded: %s\n", QIN_SONAME_GLU, dlerror());
        return nullptr;
    }
    auto* table = new Glu;
    bool complete = true;
#define QIN_GLU_RESOLVE(result, name, parameters)                                                                \
    table->name = reinterpret_cast<result(*) parameters>(dlsym(library, #name));                                \
    complete = complete && table->name;
    QIN_GLU_ENTRY_POINTS(QIN_GLU_RESOLVE)
#undef QIN_GLU_RESOLVE
    if (!complete) {
        std::fprintf(stderr, "GLU: %s lacks an entry point of GLU 1.3\n", QIN_SONAME_GLU);
        delete table;
        return nullptr;
    }
    return table;
}

} // namespace

const Glu* Glu::Get()
{
    // C++ runs this initialisation once, even when threads call Get at the same time, so the
    // library is opened at most once and a failure is logged once.
    static const Glu* table = Load();
    return table;
}

} // namespace host
