// Shared by the .x reader's tests here and on the build machine (under the
// sanitizers): plain data objects, loading a source from memory, the
// generated corpus, and the walk whose lines tests/win32/xfile/make_x.py
// writes as the expectation for each model.
#pragma once

#include "d3dxof/xfileObjects.h"
#include "d3dxof/xfileReader.h"
#include "d3dxof/xfileTemplates.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_set>
#include <vector>

// Brings up what the reader's member memory needs (the emulated heap in
// the runtime, nothing on the build machine); once per process.
void XFileTest_Prepare();

// Reference-counted object whose count starts at 1 for its creator. Retain and Unretain only move
// the count and never free the object. The destructor is private, so deletion goes through the
// Destroy override. Alive() gives the number of objects constructed and not yet destroyed across
// all instances.
class PlainXFileObject final : public XFileObject {
public:
    void Retain() override { ++mCount; }
    std::uint32_t Unretain() override { return --mCount; }
    static int Alive() { return sAlive; }

    PlainXFileObject() { ++sAlive; }

private:
    ~PlainXFileObject() override { --sAlive; }
    void Destroy() override { delete this; }

    // The creator holds the first reference, so a freshly made object already counts as retained
    // once.
    std::uint32_t mCount = 1;
    static inline int sAlive = 0;
};

// Each call hands out a new heap object carrying one reference for the caller, so objects outlive
// the factory that made them.
class PlainXFileFactory final : public XFileObjectFactory {
public:
    XFileObject* NewObject() override { return new PlainXFileObject; }
};

// A source in memory, its header checked, loaded into the registry and the
// document.
inline XFileResult XFileTest_Load(const char* source, std::size_t size, XFileTemplateRegistry& registry,
                                  XFileDocument& document, bool fromDisk = false)
{
    // The reader works over the caller's buffer. AnalyzeHeader has to run before XFile_Load, and a
    // failing header returns its result before anything is loaded into the registry or the
    // document.
    XFileReader reader(source, size);
    XFileResult result = reader.AnalyzeHeader();
    if (result != XFILE_OK)
        return result;
    // The factory lives only for the load; the objects it creates are heap allocated and stay in
    // the document after it goes.
    PlainXFileFactory factory;
    return XFile_Load(reader, registry, factory, document, fromDisk);
}

inline XFileResult XFileTest_Load(const std::vector<char>& source, XFileTemplateRegistry& registry,
                                  XFileDocument& document, bool fromDisk = false)
{
    return XFileTest_Load(source.data(), source.size(), registry, document, fromDisk);
}

inline std::vector<char> XFileTest_Bytes(const std::string& text)
{
    return std::vector<char>(text.begin(), text.end());
}

inline std::vector<char> XFileTest_CorpusFile(const std::string& name)
{
    // Binary mode keeps the bytes unchanged. A file that cannot be opened yields an empty vector,
    // because the stream gives no characters.
    std::ifstream in(std::string(QIN_XFILE_CORPUS_DIR) + "/" + name, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> XFileTest_CorpusLines(const std::string& name)
{
    // Text mode with getline drops each line's newline. A file that cannot be opened yields an
    // empty list, not an error.
    std::ifstream in(std::string(QIN_XFILE_CORPUS_DIR) + "/" + name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The registry with the corpus's standard templates.
inline void XFileTest_RegisterStandardTemplates(XFileTemplateRegistry& registry)
{
    // Static, so the file is read once per process and reused by every call. The load result is
    // not checked; templates land in the registry, while any data objects go into the local
    // document and are dropped on return.
    static const std::vector<char> templates = XFileTest_CorpusFile("templates.x");
    XFileDocument none;
    XFileTest_Load(templates, registry, none);
}

// ---- the walk ----

inline std::string XFileTest_GuidText(const XFileGuid& id)
{
    // The formatted text is 32 hex digits, 4 dashes and 2 braces, 38 characters, so 40 leaves room
    // for the terminator. The digits are lowercase, and data4 is grouped as 2 then 6 bytes.
    char text[40];
    std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", unsigned(id.data1),
                  unsigned(id.data2), unsigned(id.data3), id.data4[0], id.data4[1], id.data4[2], id.data4[3],
                  id.data4[4], id.data4[5], id.data4[6], id.data4[7]);
    return text;
}

// A member's bytes; an empty vector when the member cannot be had.
inline std::vector<unsigned char> XFileTest_Member(const XFileObject& object, const char* name)
{
    // A member that MemberData refuses and a zero-size member both come back as an empty vector.
    const void* data = nullptr;
    std::uint32_t size = 0;
    if (!object.MemberData(name, &data, &size))
        return {};
    const auto* bytes = static_cast<const unsigned char*>(data);
    return std::vector<unsigned char>(bytes, bytes + size);
}

// A read that would run past the end returns a zero-initialised value instead of reading. For
// example, a 2-byte vector read as uint32 at offset 0 gives 0, so a missing member prints as 0 in
// the walk.
template <typename Value>
Value XFileTest_At(const std::vector<unsigned char>& bytes, std::size_t offset)
{
    Value value{};
    if (offset + sizeof value <= bytes.size())
        std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

inline std::string XFileTest_FloatBits(const std::vector<unsigned char>& bytes, std::size_t offset)
{
    char text[12];
    std::snprintf(text, sizeof text, "%08x", unsigned(XFileTest_At<std::uint32_t>(bytes, offset)));
    return text;
}

// Values are 4 bytes apart and joined by commas. Two floats 1.0 and 0.0 print as
// "3f800000,00000000".
inline std::string XFileTest_Floats(const std::vector<unsigned char>& bytes, std::size_t offset, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? "," : "") + XFileTest_FloatBits(bytes, offset + 4 * std::size_t(i));
    return text;
}

// The text of a string member: the address it holds, read as the game
// would read it.
inline std::string XFileTest_String(const std::vector<unsigned char>& bytes)
{
    // Only the first 4 bytes count as the address, and a zero address prints as "(null)".
    auto address = XFileTest_At<std::uint32_t>(bytes, 0);
    return address ? std::string(reinterpret_cast<const char*>(std::uintptr_t(address))) : std::string("(null)");
}

// Sum and count of the indices in an array of MeshFace.
inline void XFileTest_FaceIndices(const std::vector<unsigned char>& faces, std::uint32_t count, std::uint64_t& indices,
                                  std::uint64_t& sum)
{
    // Each face is read as a 32-bit count n followed by n 32-bit indices. Both loops stop when the
    // bytes run out, so truncated data gives partial totals. Faces {3: 0,1,2} and {3: 2,1,3} give
    // 6 indices summing to 9.
    std::size_t at = 0;
    indices = sum = 0;
    for (std::uint32_t face = 0; face < count && at + 4 <= faces.size(); ++face) {
        std::uint32_t n = XFileTest_At<std::uint32_t>(faces, at);
        at += 4;
        for (std::uint32_t i = 0; i < n && at + 4 <= faces.size(); ++i, at += 4) {
            sum += XFileTest_At<std::uint32_t>(faces, at);
            ++indices;
        }
    }
}

inline void XFileTest_WalkObject(const XFileObject& object, int depth, std::vector<std::string>& lines)
{
    // snprintf truncates any line longer than 511 characters rather than overflowing.
    char line[512];
    std::string type = XFileTest_GuidText(object.Template().id);
    // Every object yields this line first: depth, template id, name or "-" when unnamed, and child
    // count.
    std::snprintf(line, sizeof line, "%d %s %s %u", depth, type.c_str(),
                  object.Name().empty() ? "-" : object.Name().c_str(), unsigned(object.ChildCount()));
    lines.push_back(line);
    // Each lambda fetches the member afresh. dword reads its first 4 bytes, or 0 when the member
    // is absent or shorter.
    auto member = [&](const char* name) { return XFileTest_Member(object, name); };
    auto dword = [&](const char* name) { return XFileTest_At<std::uint32_t>(member(name), 0); };
    // A matching template id adds exactly one more line after the object line. Objects of any
    // other template get only the object line.
    if (type == "{3d82ab43-62da-11cf-ab39-0020af71e433}") {
        std::snprintf(line, sizeof line, "header %u %u %u", XFileTest_At<std::uint16_t>(member("major"), 0),
                      XFileTest_At<std::uint16_t>(member("minor"), 0), dword("flags"));
        lines.push_back(line);
    } else if (type == "{3d82ab44-62da-11cf-ab39-0020af71e433}") {
        std::uint64_t indices = 0, sum = 0;
        // nFaces bounds the face loop, and so does the size of the faces bytes.
        XFileTest_FaceIndices(member("faces"), dword("nFaces"), indices, sum);
        std::snprintf(line, sizeof line, "mesh %u %u %llu %llu", dword("nVertices"), dword("nFaces"),
                      static_cast<unsigned long long>(indices), static_cast<unsigned long long>(sum));
        lines.push_back(line);
    } else if (type == "{f6f23f43-7686-11cf-8f52-0040333594a3}") {
        std::snprintf(line, sizeof line, "normals %u %u", dword("nNormals"), dword("nFaceNormals"));
        lines.push_back(line);
    } else if (type == "{f6f23f40-7686-11cf-8f52-0040333594a3}") {
        std::vector<unsigned char> coords = member("textureCoords");
        std::snprintf(line, sizeof line, "coords %u %s", dword("nTextureCoords"),
                      XFileTest_Floats(coords, 0, 2).c_str());
        lines.push_back(line);
    } else if (type == "{f6f23f42-7686-11cf-8f52-0040333594a3}") {
        std::vector<unsigned char> indexes = member("faceIndexes");
        std::uint64_t sum = 0;
        // Sums every whole 4-byte entry actually present, independent of the nFaceIndexes value
        // printed beside it.
        for (std::size_t at = 0; at + 4 <= indexes.size(); at += 4)
            sum += XFileTest_At<std::uint32_t>(indexes, at);
        std::snprintf(line, sizeof line, "materials %u %u %llu", dword("nMaterials"), dword("nFaceIndexes"),
                      static_cast<unsigned long long>(sum));
        lines.push_back(line);
    } else if (type == "{3d82ab4d-62da-11cf-ab39-0020af71e433}") {
        // All colours print as bit patterns: four values for faceColor, three each for specular
        // and emissive, and power as one.
        std::snprintf(line, sizeof line, "material %s %s %s %s", XFileTest_Floats(member("faceColor"), 0, 4).c_str(),
                      XFileTest_FloatBits(member("power"), 0).c_str(),
                      XFileTest_Floats(member("specularColor"), 0, 3).c_str(),
                      XFileTest_Floats(member("emissiveColor"), 0, 3).c_str());
        lines.push_back(line);
    } else if (type == "{a42790e1-7810-11cf-8f52-0040333594a3}") {
        lines.push_back("texture " + XFileTest_String(member("filename")));
    } else if (type == "{f6f23f41-7686-11cf-8f52-0040333594a3}") {
        lines.push_back("matrix " + XFileTest_Floats(member("frameMatrix"), 0, 16));
    } else if (type == "{6a1d7c2e-93b4-4f0a-8e21-5c3d9b7a1f64}") {
        // flags is read as three uint16 values at offsets 0, 2 and 4. weight is read as a double
        // and narrowed to float before its bits print, so 0.5 prints as 3f000000. bias is a signed
        // byte printed as a signed int.
        std::vector<unsigned char> flags = member("flags");
        float weight = float(XFileTest_At<double>(member("weight"), 0));
        std::uint32_t weightBits;
        std::memcpy(&weightBits, &weight, 4);
        std::snprintf(line, sizeof line, "app %u %d %08x %s %u,%u,%u %s %s %u",
                      XFileTest_At<std::uint16_t>(member("id"), 0), int(XFileTest_At<std::int8_t>(member("bias"), 0)),
                      unsigned(weightBits), XFileTest_String(member("label")).c_str(),
                      XFileTest_At<std::uint16_t>(flags, 0), XFileTest_At<std::uint16_t>(flags, 2),
                      XFileTest_At<std::uint16_t>(flags, 4), XFileTest_Floats(member("offset"), 0, 3).c_str(),
                      XFileTest_String(member("note")).c_str(), dword("count"));
        lines.push_back(line);
    }
    // Children follow their parent's lines one level deeper, giving a pre-order listing.
    for (std::size_t i = 0; i < object.ChildCount(); ++i)
        XFileTest_WalkObject(*object.Child(i), depth + 1, lines);
}

inline std::vector<std::string> XFileTest_Walk(const XFileDocument& document)
{
    std::vector<std::string> lines;
    // Top-level objects are walked in document order at depth 0.
    for (std::size_t i = 0; i < document.Count(); ++i)
        XFileTest_WalkObject(*document.At(i), 0, lines);
    return lines;
}

// ---- sources made in tests ----

inline std::vector<char> XFileTest_Text(const std::string& body, const char* floatSize = "0032")
{
    // "xof 0302txt " is 12 characters, and the 4-character float size makes the 16-byte header.
    // The body follows with no separator.
    return XFileTest_Bytes(std::string("xof 0302txt ") + floatSize + body);
}

// A binary source, token by token.
class XFileBinary {
public:
    // The header names 64-bit floats only when doubles is set, and Doubles() lists agree only with
    // such a header.
    explicit XFileBinary(bool doubles = false)
    {
        std::string header = std::string("xof 0303bin ") + (doubles ? "0064" : "0032");
        mBytes.assign(header.begin(), header.end());
    }

    // The 16-bit code is copied in host byte order, as are the 32-bit values written by U32.
    XFileBinary& Token(std::uint16_t code) { return Raw(&code, 2); }
    XFileBinary& U32(std::uint32_t value) { return Raw(&value, 4); }
    // Writes the token, a 32-bit length and the characters, with no terminator.
    XFileBinary& Name(const std::string& text) { return Token(TOKEN_NAME).U32(std::uint32_t(text.size())).Chars(text); }
    // The characters are followed by a terminator token, a semicolon by default; a test can pass
    // another code to vary it.
    XFileBinary& String(const std::string& text, std::uint16_t terminator = TOKEN_SEMICOLON)
    {
        return Token(TOKEN_STRING).U32(std::uint32_t(text.size())).Chars(text).Token(terminator);
    }
    XFileBinary& Integer(std::uint32_t value) { return Token(TOKEN_INTEGER).U32(value); }
    XFileBinary& Guid(const XFileGuid& id) { return Token(TOKEN_GUID).Raw(&id, sizeof id); }
    // The count written is the number of elements, not bytes, followed by 4 bytes per value.
    XFileBinary& Integers(const std::vector<std::uint32_t>& values)
    {
        Token(TOKEN_INTEGER_LIST).U32(std::uint32_t(values.size()));
        return Raw(values.data(), values.size() * 4);
    }
    XFileBinary& Floats(const std::vector<float>& values)
    {
        Token(TOKEN_FLOAT_LIST).U32(std::uint32_t(values.size()));
        return Raw(values.data(), values.size() * 4);
    }
    // Uses the same float-list token as Floats but writes 8 bytes per value.
    XFileBinary& Doubles(const std::vector<double>& values)
    {
        Token(TOKEN_FLOAT_LIST).U32(std::uint32_t(values.size()));
        return Raw(values.data(), values.size() * 8);
    }
    XFileBinary& Chars(const std::string& text) { return Raw(text.data(), text.size()); }
    // Every other writer ends here, which appends the bytes and returns *this so calls chain.
    XFileBinary& Raw(const void* data, std::size_t size)
    {
        const char* bytes = static_cast<const char*>(data);
        mBytes.insert(mBytes.end(), bytes, bytes + size);
        return *this;
    }
    const std::vector<char>& Bytes() const { return mBytes; }

private:
    std::vector<char> mBytes;
};

// Where each count of a binary source lies (NAME, STRING and list tokens),
// walking its tokens as the published encoding lays them out.
inline std::vector<std::size_t> XFileTest_CountOffsets(const std::vector<char>& source)
{
    // Collects the offset of each 32-bit count field, in source order.
    std::vector<std::size_t> offsets;
    // The float size is read from header bytes 12 to 15, and tokens start at byte 16.
    bool doubles = source.size() >= 16 && std::memcmp(source.data() + 12, "0064", 4) == 0;
    std::size_t at = 16;
    auto u32 = [&](std::size_t where) {
        std::uint32_t value = 0;
        std::memcpy(&value, source.data() + where, 4);
        return value;
    };
    // The walk ends when fewer than 2 bytes remain. A skip that jumps past the end also ends it.
    while (at + 2 <= source.size()) {
        std::uint16_t code;
        std::memcpy(&code, source.data() + at, 2);
        at += 2;
        std::uint64_t skip = 0;
        switch (code) {
        case TOKEN_NAME:
        case TOKEN_STRING:
        case TOKEN_INTEGER_LIST:
        case TOKEN_FLOAT_LIST: {
            if (at + 4 > source.size())
                return offsets;
            offsets.push_back(at);
            // The element size is 4 for integer lists, 4 or 8 for float lists depending on the
            // header, and 1 for name or string characters. A count of 3 in a 0064 float list skips
            // 4+24=28 bytes.
            std::uint64_t size = code == TOKEN_INTEGER_LIST ? 4 : code == TOKEN_FLOAT_LIST ? (doubles ? 8 : 4) : 1;
            // A string also skips the 2-byte terminator token after its characters.
            skip = 4 + u32(at) * size + (code == TOKEN_STRING ? 2 : 0);
            break;
        }
        case TOKEN_INTEGER: skip = 4; break;
        case TOKEN_GUID: skip = 16; break;
        // Any other token is a bare 2-byte code with no payload.
        default: break;
        }
        at += std::size_t(skip);
    }
    return offsets;
}

// Everything a loaded document holds, touched once per object: every
// member's bytes and the strings its top-level string members point to.
// Gives how many objects were seen.
inline std::size_t XFileTest_TouchAll(const XFileDocument& document, std::size_t sourceSize)
{
    // Iterative depth-first walk. The seen set makes a child reached twice count and be touched
    // only once.
    std::vector<const XFileObject*> pending;
    std::unordered_set<const XFileObject*> seen;
    for (std::size_t i = 0; i < document.Count(); ++i)
        pending.push_back(document.At(i));
    std::size_t objects = 0;
    // Writing to a volatile forces every byte read to happen, so each access is really performed.
    volatile unsigned sink = 0;
    while (!pending.empty()) {
        const XFileObject* object = pending.back();
        pending.pop_back();
        if (!seen.insert(object).second)
            continue;
        ++objects;
        // Member bytes grow with the source, never beyond what its values
        // could give.
        if (object->Size() > 8 * sourceSize + 64)
            return std::size_t(-1);
        const auto& tmpl = object->Template();
        for (const XFileMember& member : tmpl.members) {
            const void* data = nullptr;
            std::uint32_t size = 0;
            // Members whose data cannot be had are skipped without counting as a failure.
            if (!object->MemberData(member.name.c_str(), &data, &size))
                continue;
            const auto* bytes = static_cast<const unsigned char*>(data);
            for (std::uint32_t i = 0; i < size; ++i)
                sink = sink + bytes[i];
            if (XFile_IsStringType(member.type)) {
                // Each 4-byte slot of a string member is taken as an address, and strlen reads
                // through to its terminator.
                for (std::uint32_t at = 0; at + 4 <= size; at += 4) {
                    std::uint32_t address;
                    std::memcpy(&address, bytes + at, 4);
                    sink = sink + unsigned(std::strlen(reinterpret_cast<const char*>(std::uintptr_t(address))));
                }
            }
        }
        // Children are pushed after the object and popped last-in first-out, so siblings are
        // visited in reverse order.
        for (std::size_t i = 0; i < object->ChildCount(); ++i)
            pending.push_back(object->Child(i));
    }
    // Gives the number of distinct objects seen, or size_t(-1) as soon as one object's Size
    // exceeds 8*sourceSize+64. A 100-byte source allows up to 864 bytes.
    return objects;
}
