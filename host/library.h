// Libraries of the host loaded by soname on first need, for the layers
// above host/ whose libraries most runs never call: loading them at
// start-up would cost every start their relocations.
#pragma once

namespace host {

// The library, loaded once and never unloaded; null when the host lacks it.
void* OpenLibrary(const char* soname);
// One of its functions; null when it lacks it.
void* LibraryFunction(void* library, const char* name);

// Points `slot` at the library's function `name`; false when it lacks it.
template <typename Function>
bool ResolveFunction(void* library, const char* name, Function*& slot)
{
    slot = reinterpret_cast<Function*>(LibraryFunction(library, name));
    return slot != nullptr;
}

} // namespace host
