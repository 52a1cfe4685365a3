// The length of shader byte code handed over by the game.
#pragma once

#include <cstddef>

// Bytes from the version token through the end token of the byte code at
// `code`, read only within memory the runtime rules readable; 0 when the
// code is null, malformed or runs into unreadable memory (the reason is
// logged). `outIsPixel` receives 1 for a pixel shader, else 0.
std::size_t DetermineBytecodeLength(const void* code, int* outIsPixel);
