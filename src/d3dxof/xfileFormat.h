// The DirectX .x file format as the reader sees it: the header, the token
// codes of the binary encoding (the text form is turned into the same
// tokens), the member types of templates, and the D3DXFERR results.
//
// This part of the reader builds for the build machine too (its fuzz tests
// run under the sanitizers there), so it names no Windows type.
#pragma once

#include <cstddef>
#include <cstdint>

using XFileResult = std::int32_t;

constexpr XFileResult XFILE_OK = 0;
constexpr XFileResult D3DXFERR_BADOBJECT = static_cast<XFileResult>(0x88760384);
constexpr XFileResult D3DXFERR_BADVALUE = static_cast<XFileResult>(0x88760385);
constexpr XFileResult D3DXFERR_BADTYPE = static_cast<XFileResult>(0x88760386);
constexpr XFileResult D3DXFERR_NOTFOUND = static_cast<XFileResult>(0x88760387);
constexpr XFileResult D3DXFERR_NOTDONEYET = static_cast<XFileResult>(0x88760388);
constexpr XFileResult D3DXFERR_FILENOTFOUND = static_cast<XFileResult>(0x88760389);
constexpr XFileResult D3DXFERR_RESOURCENOTFOUND = static_cast<XFileResult>(0x8876038A);
constexpr XFileResult D3DXFERR_BADRESOURCE = static_cast<XFileResult>(0x8876038B);
constexpr XFileResult D3DXFERR_BADFILETYPE = static_cast<XFileResult>(0x8876038C);
constexpr XFileResult D3DXFERR_BADFILEVERSION = static_cast<XFileResult>(0x8876038D);
constexpr XFileResult D3DXFERR_BADFILEFLOATSIZE = static_cast<XFileResult>(0x8876038E);
constexpr XFileResult D3DXFERR_BADFILE = static_cast<XFileResult>(0x8876038F);
constexpr XFileResult D3DXFERR_PARSEERROR = static_cast<XFileResult>(0x88760390);
constexpr XFileResult D3DXFERR_BADARRAYSIZE = static_cast<XFileResult>(0x88760391);
constexpr XFileResult D3DXFERR_BADDATAREFERENCE = static_cast<XFileResult>(0x88760392);
constexpr XFileResult D3DXFERR_NOMOREOBJECTS = static_cast<XFileResult>(0x88760393);
constexpr XFileResult D3DXFERR_NOMOREDATA = static_cast<XFileResult>(0x88760394);
constexpr XFileResult D3DXFERR_BADCACHEFILE = static_cast<XFileResult>(0x88760395);

// A GUID as the file stores it, laid out as Windows' GUID.
struct XFileGuid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};

    bool operator==(const XFileGuid&) const = default;
};
static_assert(sizeof(XFileGuid) == 16);

// "xof 0302txt 0032": magic, version, format, float size.
constexpr std::uint32_t kXFileHeaderSize = 16;

enum XFileTokenType : std::uint16_t {
    TOKEN_NONE = 0,
    TOKEN_NAME = 1,
    TOKEN_STRING = 2,
    TOKEN_INTEGER = 3,
    TOKEN_GUID = 5,
    TOKEN_INTEGER_LIST = 6,
    TOKEN_FLOAT_LIST = 7,
    TOKEN_OBRACE = 10,
    TOKEN_CBRACE = 11,
    TOKEN_OPAREN = 12,
    TOKEN_CPAREN = 13,
    TOKEN_OBRACKET = 14,
    TOKEN_CBRACKET = 15,
    TOKEN_OANGLE = 16,
    TOKEN_CANGLE = 17,
    TOKEN_DOT = 18,
    TOKEN_COMMA = 19,
    TOKEN_SEMICOLON = 20,
    TOKEN_TEMPLATE = 31,
    TOKEN_WORD = 40,
    TOKEN_DWORD = 41,
    TOKEN_FLOAT = 42,
    TOKEN_DOUBLE = 43,
    TOKEN_CHAR = 44,
    TOKEN_UCHAR = 45,
    TOKEN_SWORD = 46,
    TOKEN_SDWORD = 47,
    TOKEN_VOID = 48,
    TOKEN_LPSTR = 49,
    TOKEN_UNICODE = 50,
    TOKEN_CSTRING = 51,
    TOKEN_ARRAY = 52,
};

// The token's name for messages; codes without one print as "4(unknown)".
// `out` holds 24 bytes.
const char* XFile_TokenName(unsigned code, char* out);

enum class XFileMemberType : std::uint32_t {
    Word = 0,
    Dword = 1,
    Float = 2,
    Double = 3,
    Char = 4,
    Uchar = 5,
    Sword = 6,
    Sdword = 7,
    String = 8,
    Unicode = 9,
    CString = 10,
    Template = 11,
};

// Bytes one element of a basic member takes in a data object's bytes; a
// string member holds the 4-byte address of its own copy. 0 for a nested
// template, whose elements take what their members take.
unsigned XFile_ElementSize(XFileMemberType type);
bool XFile_IsIntegerType(XFileMemberType type);
bool XFile_IsStringType(XFileMemberType type);

// Data objects and template references nest at most this deep: both are
// read by recursion, on the stack of the game's thread.
constexpr int kXFileMaxNesting = 256;
// Template names and the names a restricted template allows.
constexpr std::size_t kXFileMaxTemplateName = 127;
