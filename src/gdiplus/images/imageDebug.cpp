// The decoder's debugging writers: they write into the log folder, and
// only when QIN_IMAGE_DEBUG is set, so a game can never make the runtime
// write files elsewhere.
#include "common/commonWindowsFunctions.h"
#include "common/logging.h"
#include "gdiplus/images/imageDecoder.h"
#include "host/environment.h"
#include "host/files.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The host path of a new file in the log folder, or empty when debugging
// output is off.
std::string DebugPath(const char* name)
{
    // Nothing is written unless host::EnvironmentValue finds QIN_IMAGE_DEBUG.
    if (!host::EnvironmentValue("QIN_IMAGE_DEBUG"))
        return {};
    char folder[kQinMaxPath];
    // A log folder that has no host path also turns the output off.
    if (WinToMacPath(GetSystemFolderForLogs(), folder) < 0)
        return {};
    return std::string(folder) + "/" + name;
}

void WriteWhole(const std::string& path, const std::vector<unsigned char>& bytes)
{
    if (host::WriteFileAtomically(path.c_str(), bytes.data(), bytes.size()) != host::FileError::None)
        Qin_Log(QIN_LOG_WARNING, "Image decoder: cannot write %s", path.c_str());
}

} // namespace

void Qin_ReadMethod::DebugSaveFileToDisk(int index, const char* extension)
{
    char name[64];
    // %4d pads the index to four characters with spaces; index 7 gives "savedImage   7" followed
    // by the extension.
    std::snprintf(name, sizeof name, "savedImage%4d%s", index, extension ? extension : "");
    std::string path = DebugPath(name);
    if (path.empty())
        return;
    // The position is saved and restored, so a reader that is part way through a decode can call
    // this without losing its place.
    std::uint32_t position = GetPositionInData();
    std::vector<unsigned char> bytes;
    SetPositionInData(0);
    constexpr std::uint32_t kPiece = 64 * 1024;
    // The source is read in 64 KiB pieces until a short read, so no length is needed from it.
    // After each read the vector is trimmed to what actually arrived.
    for (;;) {
        std::size_t at = bytes.size();
        bytes.resize(at + kPiece);
        std::uint32_t read = Read(reinterpret_cast<char*>(bytes.data() + at), kPiece);
        bytes.resize(at + read);
        if (read < kPiece)
            break;
    }
    SetPositionInData(position);
    WriteWhole(path, bytes);
}

void saveBufferToTGA(const void* data, std::uint32_t size, std::uint32_t width, std::uint32_t height,
                     std::uint32_t bitsPerPixel)
{
    // The counter is atomic so that concurrent calls take distinct names. It advances even when
    // the output is off.
    static std::atomic<int> sCounter{0};
    char name[64];
    std::snprintf(name, sizeof name, "tgaimage%d.tga", sCounter.fetch_add(1));
    std::string path = DebugPath(name);
    if (path.empty() || !data)
        return;
    // This builds an 18-byte TGA header. Byte 2 is the image type (uncompressed true-colour),
    // bytes 12-15 are the little-endian width and height, and byte 16 is the bits per pixel. Sides
    // above 65535 lose their high bits.
    std::vector<unsigned char> bytes(18, 0);
    bytes[2] = 2;
    bytes[12] = std::uint8_t(width);
    bytes[13] = std::uint8_t(width >> 8);
    bytes[14] = std::uint8_t(height);
    bytes[15] = std::uint8_t(height >> 8);
    bytes[16] = std::uint8_t(bitsPerPixel);
    const auto* pixels = static_cast<const unsigned char*>(data);
    bytes.insert(bytes.end(), pixels, pixels + size);
    WriteWhole(path, bytes);
}
