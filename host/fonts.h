// The desktop's own fonts, for text the runtime draws itself where the
// game ships no font (its panels and built-in controls): fontconfig's
// choice for "sans-serif".
#pragma once

#include <string>

namespace host {

// The font file and its face index; an empty path when there is none.
// Looked up once.
std::string SansSerifFontFile(int* faceIndex);

} // namespace host
