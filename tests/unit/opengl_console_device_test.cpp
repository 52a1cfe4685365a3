// The OpenGL console's event hook fed by a Direct3D 9 device: a frame dump
// armed from the debugger catches the device's clears, draws and Present,
// with the draw's index and vertex buffers.
#include "d3d9/console/openGlDebugFunctions.h"
#include "d3d9_device_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

constexpr DWORD kFVFXYZDiffuse = 0x002 | 0x040; // D3DFVF_XYZ | D3DFVF_DIFFUSE
constexpr D3DPRIMITIVETYPE kTriangleList = 4;

// Laid out to match the FVF: three position floats followed by one packed diffuse colour, 16 bytes
// per vertex.
struct Vertex {
    float x, y, z;
    DWORD colour;
};

// Returns the names of the .txt files directly inside folder. A folder that does not exist gives
// an empty set, so a missing event folder compares as holding no files.
std::set<std::string> TextFilesIn(const std::string& folder)
{
    std::set<std::string> names;
    if (!std::filesystem::is_directory(folder))
        return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".txt")
            names.insert(entry.path().filename().string());
    return names;
}

std::string FirstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

TEST(OpenGLConsoleDevice, FrameDumpFollowsTheDevicesEvents)
{
    ScopedDataFolder folder;
    std::string root = folder.Root() + "/console/";
    // Everything inside the lambda runs on a device made by the support helper; the dump files are
    // checked after it returns.
    d3dtest::WithDevice("ConsoleFrameDump", [&](Direct3DDevice9Imp& device, HWND) {
        IDirect3DVertexBuffer9* vertices = nullptr;
        IDirect3DIndexBuffer9* indices = nullptr;
        ASSERT_EQ(device.CreateVertexBuffer(6 * sizeof(Vertex), 0, kFVFXYZDiffuse, D3DPOOL_MANAGED, &vertices, nullptr),
                  S_OK);
        ASSERT_EQ(device.CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr), S_OK);
        void* data = nullptr;
        ASSERT_EQ(vertices->Lock(0, 0, &data, 0), S_OK);
        // x cycles through -0.5, 0 and 0.5 and y through 0 and 0.5; only the vertex count of 6 is
        // checked later.
        for (int i = 0; i < 6; ++i)
            static_cast<Vertex*>(data)[i] = {float(i % 3) * 0.5f - 0.5f, float(i % 2) * 0.5f, 0.5f, 0xFF000000u};
        vertices->Unlock();
        ASSERT_EQ(indices->Lock(0, 0, &data, 0), S_OK);
        // The 16-bit indices run backwards, from 5 down to 0.
        for (int i = 0; i < 6; ++i)
            static_cast<WORD*>(data)[i] = WORD(5 - i);
        indices->Unlock();
        ASSERT_EQ(device.SetFVF(kFVFXYZDiffuse), S_OK);
        ASSERT_EQ(device.SetStreamSource(0, vertices, 0, sizeof(Vertex)), S_OK);
        ASSERT_EQ(device.SetIndices(indices), S_OK);
        ASSERT_EQ(device.SetRenderState(D3DRS_LIGHTING, 0), S_OK);

        // Reset clears any earlier debug mode before the dump is armed; frameDump/ is then created
        // under the root given here.
        OpenGLDebug_Reset();
        OGLC_SetRootSavePath(root.c_str());
        OGLC_DumpNextFrame();
        // This first Present starts the dumped frame and makes no folder of its own. The clear,
        // the draw and the closing Present then get folders 00000000, 00000001 and 00000002, in
        // that order.
        EXPECT_EQ(device.Present(nullptr, nullptr, nullptr, nullptr), S_OK);
        EXPECT_EQ(device.Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0), S_OK);
        EXPECT_EQ(device.DrawIndexedPrimitive(kTriangleList, 0, 0, 6, 0, 2), S_OK);
        EXPECT_EQ(device.Present(nullptr, nullptr, nullptr, nullptr), S_OK);
        // Once the closing Present has been handled the dump is over and the debug mode is back to
        // 0.
        EXPECT_EQ(gOpenGLDebugMode, 0);
        OpenGLDebug_Reset();
        Com_Release(indices);
        Com_Release(vertices);
    });

    std::string dump = root + "frameDump/";
    // The clear's folder holds the short state report and the framebuffer report.
    EXPECT_EQ(TextFilesIn(dump + "00000000"), (std::set<std::string>{"state.txt", "fb.txt"}));
    std::set<std::string> draw = TextFilesIn(dump + "00000001");
    EXPECT_TRUE(draw.count("elementBuffer.txt"));
    int vertexDumps = 0;
    for (const std::string& name : draw)
        if (name.rfind("vertexBuffer", 0) == 0) {
            ++vertexDumps;
            EXPECT_NE(FirstLine(dump + "00000001/" + name).find("vertex count for the draw 6:"), std::string::npos);
        }
    // Exactly one vertex dump is expected, since only stream 0 was bound.
    EXPECT_EQ(vertexDumps, 1);
    EXPECT_NE(FirstLine(dump + "00000001/elementBuffer.txt").find("16-bit"), std::string::npos);
    EXPECT_EQ(TextFilesIn(dump + "00000002"), (std::set<std::string>{"state.txt"}));
    // There is no fourth folder, because the dump ended at the second Present.
    EXPECT_FALSE(std::filesystem::exists(dump + "00000003"));
}

} // namespace
