// Direct3D 8 vertex shader declarations: the token stream that names
// streams, vertex registers and constant values, read into Direct3D 9
// vertex elements and constant blocks; and Direct3D 8 vertex shader byte
// code given the input declarations Direct3D 9 byte code carries.
#pragma once

#include "common/wind3d9.h"

#include <vector>

// The longest declaration read; a stream without an end token stops here.
constexpr unsigned kD3D8DeclarationMaxWords = 4096;
constexpr DWORD kD3D8DeclarationEnd = 0xFFFFFFFF;

struct D3D8ConstantBlock {
    DWORD firstRegister;
    DWORD count;
    std::vector<float> values; // count * 4
};

struct D3D8Declaration {
    // The tokens through the end token.
    std::vector<DWORD> tokens;
    // The Direct3D 9 elements, ended by the end element.
    std::vector<D3DVERTEXELEMENT9> elements;
    // In declaration order.
    std::vector<D3D8ConstantBlock> constants;
    // Vertex register loaded by each element (before the end element).
    std::vector<DWORD> registers;
};

enum class D3D8DeclarationError {
    None,
    NoEndToken,     // no end token within kD3D8DeclarationMaxWords words
    BadRegister,    // a vertex register above 16
    BadType,        // a data type above SHORT4 (7)
    NoElements,     // nothing loaded
    FixedNormal,    // fixed-function processing takes the normal as FLOAT3 only
    ShortConstants, // a constant block runs past the end
};

// Reads `tokens`; `programmable` when a shader function comes with it.
D3D8DeclarationError D3D8_ReadDeclaration(const DWORD* tokens, bool programmable, D3D8Declaration* out);
const char* D3D8_DeclarationErrorText(D3D8DeclarationError error);

// Direct3D 8 byte code of `bytes` bytes with an input declaration for each
// loaded register (below 16) after its version token, so that its inputs
// meet the elements of the declaration.
std::vector<DWORD> D3D8_DeclareShaderInputs(const DWORD* code, std::size_t bytes, const D3D8Declaration& declaration);
