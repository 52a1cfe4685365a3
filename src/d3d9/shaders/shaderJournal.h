// The precompiled-shader file's format: a header word, then records of
// compiled texts, fixed-function programs and linked programs, each opened
// by a tag word, every number 32-bit little-endian, every text scrambled.
// Reading is a pure parse into records, bounded by the bytes there are;
// writing serialises one record. The shader cache replays and appends.
#pragma once

#include "d3d9/shaders/fixedFunction.h"
#include "d3d9/shaders/shaderData.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace journal {

constexpr std::uint32_t kHeader = 0x45DE56A6;
constexpr std::uint32_t kVertexText = 0x45DE56A0;
constexpr std::uint32_t kFragmentText = 0x45DE56A1;
constexpr std::uint32_t kFixedVertex = 0x45DE56A2;
constexpr std::uint32_t kFixedFragment = 0x45DE56A3;
constexpr std::uint32_t kLink = 0x45DE56A4;
constexpr std::uint32_t kCode = 0x45DE56A5;

// A code block longer than this is damage, not a shader.
constexpr std::uint32_t kMaxCodeLength = 1u << 20;
// 256 vertex and 224 pixel float registers.
constexpr std::uint32_t kMaxDefinitions = 480;

// One side of a link record: a compiled text by (CRC, length) or a
// fixed-function key.
struct ShaderReference {
    std::uint32_t tag = 0; // kVertexText, kFragmentText, kFixedVertex or kFixedFragment
    std::uint32_t crc = 0;
    std::uint32_t length = 0;
    VertexShaderConfig vertexKey = {};
    FragmentShaderConfig fragmentKey = {};
};

struct Record {
    std::uint32_t tag = 0;
    // Text records.
    std::uint32_t crc = 0;
    std::string text;
    // Fixed-function records (and their text).
    VertexShaderConfig vertexKey = {};
    FragmentShaderConfig fragmentKey = {};
    // Link records.
    ShaderReference vertex;
    ShaderReference fragment;
    std::vector<Qin_ShaderConstant> definitions;
};

enum class ParseResult { Ok, BadHeader, BadContent };

// The records of a whole file. BadHeader: fewer than four bytes or another
// first word. BadContent: anything else out of order, cut short, too long,
// of an unknown tag, or a link naming a shader no earlier record holds.
ParseResult Parse(const std::uint8_t* data, std::size_t size, std::vector<Record>* records);

// The text's bytes XORed with the running key (its own inverse).
void Scramble(char* text, std::size_t length);

void AppendHeader(std::vector<std::uint8_t>& out);
void AppendText(std::vector<std::uint8_t>& out, std::uint32_t tag, std::uint32_t crc, const std::string& text);
void AppendFixedVertex(std::vector<std::uint8_t>& out, const VertexShaderConfig& key, const std::string& text);
void AppendFixedFragment(std::vector<std::uint8_t>& out, const FragmentShaderConfig& key, const std::string& text);
void AppendLink(std::vector<std::uint8_t>& out, const ShaderReference& vertex, const ShaderReference& fragment,
                const std::vector<Qin_ShaderConstant>& definitions);

} // namespace journal
