// Direct3D 8 declarations into Direct3D 9 elements (vertexDeclaration8.h).
#include "d3d8/vertexDeclaration8.h"

#include <cstring>

namespace {

// Token types, in bits 29-31.
enum TokenType : DWORD { kNop = 0, kStream = 1, kStreamData = 2, kTessellator = 3, kConstMem = 4, kExt = 5 };

// The Direct3D 9 usage and usage index for one Direct3D 8 vertex register, looked up by register
// number.
struct UsageAndIndex {
    BYTE usage;
    BYTE index;
};

// Direct3D 8's fixed vertex registers as Direct3D 9 usages.
constexpr UsageAndIndex kRegisterUsages[17] = {
    {D3DDECLUSAGE_POSITION, 0}, {D3DDECLUSAGE_BLENDWEIGHT, 0}, {D3DDECLUSAGE_BLENDINDICES, 0},
    {D3DDECLUSAGE_NORMAL, 0},   {D3DDECLUSAGE_PSIZE, 0},       {D3DDECLUSAGE_COLOR, 0},
    {D3DDECLUSAGE_COLOR, 1},    {D3DDECLUSAGE_TEXCOORD, 0},    {D3DDECLUSAGE_TEXCOORD, 1},
    {D3DDECLUSAGE_TEXCOORD, 2}, {D3DDECLUSAGE_TEXCOORD, 3},    {D3DDECLUSAGE_TEXCOORD, 4},
    {D3DDECLUSAGE_TEXCOORD, 5}, {D3DDECLUSAGE_TEXCOORD, 6},    {D3DDECLUSAGE_TEXCOORD, 7},
    {D3DDECLUSAGE_POSITION, 1}, {D3DDECLUSAGE_NORMAL, 1},
};

// Bytes of Direct3D 8's data types, FLOAT1 to SHORT4; their numbers are
// Direct3D 9's.
constexpr WORD kTypeSizes[8] = {4, 8, 12, 16, 4, 4, 4, 8};

// FLOAT3's number in the type field, the only type the fixed-function normal may use.
constexpr DWORD kTypeFloat3 = 2;
// Register 3 maps to NORMAL index 0 in kRegisterUsages.
constexpr DWORD kRegisterNormal = 3;

} // namespace

// Reads one token per step, keeping the current stream and the byte offset within its vertex. Each
// loaded stream data token becomes one element and one entry in registers, each constant token
// becomes one block, and extension tokens are skipped by their own word count. *out is reset
// first, so nothing from an earlier read mixes in; on an error it keeps what was read before the
// bad token.
D3D8DeclarationError D3D8_ReadDeclaration(const DWORD* tokens, bool programmable, D3D8Declaration* out)
{
    *out = D3D8Declaration{};
    // Elements before any stream token go to stream 0 at offset 0.
    WORD stream = 0;
    DWORD offset = 0;
    unsigned at = 0;
    for (;;) {
        // Checked before each token is read, so a stream with no end token fails here rather than
        // reading past kD3D8DeclarationMaxWords words.
        if (at >= kD3D8DeclarationMaxWords)
            return D3D8DeclarationError::NoEndToken;
        DWORD token = tokens[at];
        if (token == kD3D8DeclarationEnd)
            break;
        unsigned words = 1;
        switch (token >> 29) {
        case kStream:
            // With bit 28 clear, the token selects the stream in its low four bits and restarts
            // the offset at 0; with it set, stream and offset stay as they were.
            if (!(token & 0x10000000)) {
                stream = WORD(token & 0xF);
                offset = 0;
            }
            break;
        case kStreamData: {
            DWORD type = (token >> 16) & 0xF;
            // Bit 28 marks skipped data: the offset moves 4 bytes per count in bits 16-19 and no
            // element is made, so three skipped words (count 3) move it by 12.
            if (token & 0x10000000) {
                offset += 4 * type;
                break;
            }
            DWORD reg = token & 0x1F;
            // kRegisterUsages has 17 entries, so registers 0 to 16 are valid.
            if (reg > 16)
                return D3D8DeclarationError::BadRegister;
            if (type > 7)
                return D3D8DeclarationError::BadType;
            if (!programmable && reg == kRegisterNormal && type != kTypeFloat3)
                return D3D8DeclarationError::FixedNormal;
            D3DVERTEXELEMENT9 element = {stream, WORD(offset), BYTE(type), D3DDECLMETHOD_DEFAULT,
                                         kRegisterUsages[reg].usage, kRegisterUsages[reg].index};
            out->elements.push_back(element);
            out->registers.push_back(reg);
            // Each element starts where the previous one ended, so a FLOAT3 at offset 0 puts the
            // next element at 12.
            offset += kTypeSizes[type];
            break;
        }
        case kConstMem: {
            // The count sits in bits 25-28 and the first register in the low 7 bits; each constant
            // is four floats, so a count of 2 takes 9 words.
            DWORD count = (token >> 25) & 0xF;
            words = 1 + 4 * count;
            if (at + words > kD3D8DeclarationMaxWords)
                return D3D8DeclarationError::ShortConstants;
            D3D8ConstantBlock block{token & 0x7F, count, std::vector<float>(4 * count)};
            // Skipped for zero constants, so memcpy never gets the data pointer of an empty
            // vector.
            if (count)
                std::memcpy(block.values.data(), tokens + at + 1, 16 * count);
            out->constants.push_back(std::move(block));
            break;
        }
        case kExt: words = 1 + ((token >> 24) & 0x1F); break;
        // Nop, tessellator and the unlisted types 6 and 7 take one word and add nothing.
        default: break; // nothing, the tessellator
        }
        at += words;
    }
    if (out->elements.empty())
        return D3D8DeclarationError::NoElements;
    // at stops on the end token, so at + 1 keeps it: three tokens then the end store four words.
    out->tokens.assign(tokens, tokens + at + 1);
    // The stream 0xFF, UNUSED element Direct3D 9 expects last; registers gets no entry for it.
    out->elements.push_back(D3DVERTEXELEMENT9{0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0});
    return D3D8DeclarationError::None;
}

const char* D3D8_DeclarationErrorText(D3D8DeclarationError error)
{
    switch (error) {
    case D3D8DeclarationError::None: return "none";
    case D3D8DeclarationError::NoEndToken: return "no end token";
    case D3D8DeclarationError::BadRegister: return "a vertex register above 16";
    case D3D8DeclarationError::BadType: return "a data type above SHORT4";
    case D3D8DeclarationError::NoElements: return "no vertex element";
    case D3D8DeclarationError::FixedNormal: return "a fixed-function normal other than FLOAT3";
    case D3D8DeclarationError::ShortConstants: return "constants past the end";
    }
    return "?";
}

// Copies the version token, then a three-word input declaration for each distinct register below
// 16 in the order first loaded, then the rest of the code. Register 16 and repeats get nothing.
// code must hold at least one word.
std::vector<DWORD> D3D8_DeclareShaderInputs(const DWORD* code, std::size_t bytes, const D3D8Declaration& declaration)
{
    std::size_t words = bytes / 4;
    std::vector<DWORD> out;
    out.reserve(words + 3 * declaration.registers.size());
    out.push_back(code[0]);
    bool declared[16] = {};
    for (DWORD reg : declaration.registers) {
        if (reg >= 16 || declared[reg])
            continue;
        declared[reg] = true;
        out.push_back(0x0000001F);                                                  // dcl
        // Usage in the low bits and usage index shifted to bit 16, with bit 31 set.
        out.push_back(0x80000000u | kRegisterUsages[reg].usage | (DWORD(kRegisterUsages[reg].index) << 16));
        out.push_back(0x900F0000u | reg);                                           // v<reg>, all four components
    }
    // Words after the version token, unchanged; a trailing part of bytes short of a word is
    // dropped.
    out.insert(out.end(), code + 1, code + words);
    return out;
}
