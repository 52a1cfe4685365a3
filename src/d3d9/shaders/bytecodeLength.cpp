// Measuring the game's byte code where it lies: the reader is given only
// the bytes the runtime rules readable, found a page at a time as the
// decoding needs them, so a block without an end token at the edge of
// mapped memory is refused instead of read past.
#include "d3d9/shaders/bytecodeLength.h"

#include "common/logging.h"
#include "d3d9/shaders/shaderData.h"
#include "kernel32/process/process.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr std::uintptr_t kPageSize = 4096;

} // namespace

std::size_t DetermineBytecodeLength(const void* code, int* outIsPixel)
{
    if (outIsPixel)
        *outIsPixel = 0;
    if (!code)
        return 0;
    if (Qin_IsBadReadPtr(code, 1)) {
        Qin_Log(QIN_LOG_WARNING, "Shader byte code refused: %p is not readable", code);
        return 0;
    }
    auto start = reinterpret_cast<std::uintptr_t>(code);
    std::size_t readable = std::size_t(((start & ~(kPageSize - 1)) + kPageSize) - start);
    std::size_t pages = 1;
    while (true) {
        readable = std::min(readable, kShaderMaxBytecodeBytes);
        Qin_ShaderData data;
        if (data.Init(code, readable)) {
            if (outIsPixel)
                *outIsPixel = data.mIsPixelShader ? 1 : 0;
            return data.mBytecodeLength;
        }
        if (!data.RanOutOfCode() || readable >= kShaderMaxBytecodeBytes)
            return 0;
        // Grow by doubling page counts so long shaders cost few probes.
        for (std::size_t i = 0; i < pages; ++i) {
            if (readable >= kShaderMaxBytecodeBytes)
                break;
            if (Qin_IsBadReadPtr(reinterpret_cast<const void*>(start + readable), 1)) {
                Qin_Log(QIN_LOG_WARNING, "Shader byte code refused: it runs into unreadable memory %zu bytes after %p",
                        readable, code);
                return 0;
            }
            readable += kPageSize;
        }
        pages *= 2;
    }
}
