// Random bytes from the host's kernel generator, for identifiers that must
// differ between processes and machines (GUIDs) and for key material.
#pragma once

#include <cstddef>

namespace host {

// Fills `buffer` with `size` random bytes; false (buffer contents
// unspecified) when the host cannot supply them. Safe from any thread.
bool RandomBytes(void* buffer, size_t size);

} // namespace host
