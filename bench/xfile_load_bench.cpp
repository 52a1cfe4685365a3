// Loads a generated .x mesh of 100,000 vertices and 200,000 faces (about
// 6 MB of text) the way a game does: DirectXFileCreate, CreateEnumObject
// from the file through the game's file functions, and a walk of every
// object with GetData. Against it, in the same run, a plain loop reads the
// same file into memory and converts the same numbers with strtof and
// strtol. The binary form of the same mesh is loaded and walked too.
// Prints the times and, last, the ratio of ours to the plain loop.
#include "benchGame.h"
#include "benchTiming.h"
#include "common/commonWindowsFunctions.h"
#include "d3dxof/directXFile.h"
#include "kernel32/files/zafs.h"
#include "kernel32/memory/heapImplementation.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/process/kernel32.h"
#include "kernel32/threads/synchronisationPrimitives.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kVertices = 100000;
constexpr int kFaces = 200000;
constexpr int kRuns = 3;

const char* const kTemplates = "xof 0302txt 0032\n"
                               "template Vector { <3D82AB5E-62DA-11cf-AB39-0020AF71E433> FLOAT x; FLOAT y; FLOAT z; }\n"
                               "template MeshFace { <3D82AB5F-62DA-11cf-AB39-0020AF71E433> DWORD nFaceVertexIndices; "
                               "array DWORD faceVertexIndices[nFaceVertexIndices]; }\n"
                               "template Mesh { <3D82AB44-62DA-11cf-AB39-0020AF71E433> DWORD nVertices; "
                               "array Vector vertices[nVertices]; DWORD nFaces; array MeshFace faces[nFaces]; [...] }\n"
                               "template Frame { <3D82AB46-62DA-11cf-AB39-0020AF71E433> [...] }\n";

struct Mesh {
    std::vector<float> vertices;
    std::vector<std::uint32_t> faces; // three indices each
};

Mesh MakeMesh()
{
    std::mt19937 random(55);
    Mesh mesh;
    for (int i = 0; i < 3 * kVertices; ++i)
        mesh.vertices.push_back(float(int(random() % 200001) - 100000) / 1000.0f);
    for (int i = 0; i < 3 * kFaces; ++i)
        mesh.faces.push_back(random() % kVertices);
    return mesh;
}

std::string TextForm(const Mesh& mesh)
{
    std::string text = "xof 0302txt 0032\nFrame Scene {\n Mesh Big {\n  ";
    char number[32];
    text += std::to_string(kVertices) + ";\n";
    for (int i = 0; i < kVertices; ++i) {
        std::snprintf(number, sizeof number, "%.3f;%.3f;%.3f;%c\n", mesh.vertices[3 * i], mesh.vertices[3 * i + 1],
                      mesh.vertices[3 * i + 2], i + 1 < kVertices ? ',' : ';');
        text += number;
    }
    text += "  " + std::to_string(kFaces) + ";\n";
    for (int i = 0; i < kFaces; ++i) {
        std::snprintf(number, sizeof number, "3;%u,%u,%u;%c\n", mesh.faces[3 * i], mesh.faces[3 * i + 1],
                      mesh.faces[3 * i + 2], i + 1 < kFaces ? ',' : ';');
        text += number;
    }
    text += " }\n}\n";
    return text;
}

void Put16(std::string& out, std::uint16_t value)
{
    out.append(reinterpret_cast<const char*>(&value), 2);
}

void Put32(std::string& out, std::uint32_t value)
{
    out.append(reinterpret_cast<const char*>(&value), 4);
}

void PutName(std::string& out, const std::string& name)
{
    Put16(out, TOKEN_NAME);
    Put32(out, std::uint32_t(name.size()));
    out += name;
}

std::string BinaryForm(const Mesh& mesh)
{
    std::string out = "xof 0302bin 0032";
    PutName(out, "Frame");
    PutName(out, "Scene");
    Put16(out, TOKEN_OBRACE);
    PutName(out, "Mesh");
    PutName(out, "Big");
    Put16(out, TOKEN_OBRACE);
    Put16(out, TOKEN_INTEGER_LIST);
    Put32(out, 1);
    Put32(out, kVertices);
    Put16(out, TOKEN_FLOAT_LIST);
    Put32(out, 3 * kVertices);
    out.append(reinterpret_cast<const char*>(mesh.vertices.data()), mesh.vertices.size() * 4);
    Put16(out, TOKEN_INTEGER_LIST);
    Put32(out, 1 + 4 * kFaces);
    Put32(out, kFaces);
    for (int i = 0; i < kFaces; ++i) {
        Put32(out, 3);
        for (int k = 0; k < 3; ++k)
            Put32(out, mesh.faces[3 * i + k]);
    }
    Put16(out, TOKEN_CBRACE);
    Put16(out, TOKEN_CBRACE);
    return out;
}

// Every object walked with GetData of its members; the mesh's numbers
// summed so that nothing is skipped.
double Walk(IDirectXFileDataQIN* data)
{
    double sum = 0;
    DWORD size = 0;
    void* bytes = nullptr;
    if (data->GetData("vertices", &size, &bytes) == S_OK)
        for (DWORD i = 0; i < size / 4; ++i)
            sum += static_cast<const float*>(bytes)[i];
    if (data->GetData("faces", &size, &bytes) == S_OK)
        for (DWORD i = 0; i < size / 4; ++i)
            sum += static_cast<const std::uint32_t*>(bytes)[i];
    for (const char* member : {"nVertices", "nFaces"})
        if (data->GetData(member, &size, &bytes) == S_OK)
            sum += *static_cast<const std::uint32_t*>(bytes);
    const GUID* type = nullptr;
    data->GetType(&type);
    IDirectXFileObjectQIN* child = nullptr;
    while (data->GetNextObject(&child) == S_OK) {
        sum += Walk(static_cast<IDirectXFileDataQIN*>(child));
        child->Release();
    }
    return sum;
}

double LoadAndWalk(const std::string& path, bool* ok)
{
    IDirectXFileQIN* file = nullptr;
    IDirectXFileEnumObjectQIN* enumObject = nullptr;
    double sum = 0;
    if (Qin_DirectXFileCreate(&file) != S_OK ||
        file->RegisterTemplates(const_cast<char*>(kTemplates), DWORD(std::strlen(kTemplates))) != S_OK ||
        file->CreateEnumObject(const_cast<char*>(path.c_str()), DXFILELOAD_FROMFILE, &enumObject) != S_OK) {
        *ok = false;
    } else {
        IDirectXFileDataQIN* data = nullptr;
        while (enumObject->GetNextDataObject(&data) == S_OK) {
            sum += Walk(data);
            data->Release();
        }
        enumObject->Release();
    }
    if (file)
        file->Release();
    return sum;
}

// The same numbers, converted by the C library from the file read whole.
double PlainParse(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const char* p = text.c_str();
    auto next = [&p] {
        while (*p && !(*p >= '0' && *p <= '9') && *p != '-')
            ++p;
    };
    p = std::strstr(p, "Mesh Big {") + 10;
    double sum = 0;
    char* end = nullptr;
    next();
    long vertices = std::strtol(p, &end, 10);
    p = end;
    for (long i = 0; i < 3 * vertices; ++i) {
        next();
        sum += std::strtof(p, &end);
        p = end;
    }
    next();
    long faces = std::strtol(p, &end, 10);
    p = end;
    for (long i = 0; i < 4 * faces; ++i) {
        next();
        sum += double(std::strtol(p, &end, 10));
        p = end;
    }
    return sum + double(vertices + faces);
}

} // namespace

int main()
{
    std::string root = BenchGame_DataFolder("xfile");
    if (root.empty() || !Heap_Create(HEAP_GROWABLE, 0, 0)) {
        std::printf("the process heap could not be made\n");
        return 1;
    }

    // The game's meshes are copies in the redirection folder, read from the
    // host disk through the game's file functions.
    std::string input = root + "/input";
    fs::create_directories(input + "/Meshes");
    std::ofstream(input + "/Meshes/mesh_txt.x") << "placeholder";
    std::ofstream(input + "/Meshes/mesh_bin.x") << "placeholder";
    std::string game = BenchGame_Mount(input, "");
    if (game.empty())
        return 1;
    std::string redirected = root + "/Grylhold/DataChanges/Meshes";
    fs::create_directories(redirected);

    Mesh mesh = MakeMesh();
    std::string text = TextForm(mesh);
    std::ofstream(redirected + "/mesh_txt.x", std::ios::binary) << text;
    std::ofstream(redirected + "/mesh_bin.x", std::ios::binary) << BinaryForm(mesh);
    std::string textPath = redirected + "/mesh_txt.x";

    bool ok = true;
    double ourSum = 0, binarySum = 0, plainSum = 0;
    double ours = BestSeconds(kRuns, [&] { ourSum = LoadAndWalk("C:" + game + "/Meshes/mesh_txt.x", &ok); });
    double binary = BestSeconds(kRuns, [&] { binarySum = LoadAndWalk("C:" + game + "/Meshes/mesh_bin.x", &ok); });
    double plain = BestSeconds(kRuns, [&] { plainSum = PlainParse(textPath); });
    ZAFS_Destroy();
    fs::remove_all(root);
    fs::remove_all(game);
    if (!ok) {
        std::printf("a load failed\n");
        return 1;
    }
    // The walks count the face sizes (3 each) that the plain loop converts
    // too; the sums only keep the work from being skipped.
    std::printf("text .x of %.1f MB: load and walk %.1f ms (sum %.6g)\n", text.size() / 1e6, ours * 1e3, ourSum);
    std::printf("binary .x of the same mesh: load and walk %.1f ms (sum %.6g), %.2f of the text form's time\n",
                binary * 1e3, binarySum, binary / ours);
    std::printf("read and strtof/strtol of the same numbers: %.1f ms (sum %.6g)\n", plain * 1e3, plainSum);
    std::printf("xfile_text_load_vs_strtof=%.2f\n", ours / plain);
    return 0;
}
