// Translation time against compile time: 2,000 shaders (every fixture and
// seeded random straight-line programs of every model) translated in both
// dialects, against glslang's front end parsing and checking the same
// texts. Translating must stay a small part of what compiling its output
// costs. Built on the build machine beside the sanitizer tests.
#include "d3d9/shaders/shaderData.h"
#include "shaderFixtures.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Tokens = std::vector<std::uint32_t>;
using Clock = std::chrono::steady_clock;

// Packs a parameter token: bit 31 set, the register number in the low bits, type bits 0 to 2 at
// bits 28 to 30 and type bits 3 to 4 at bits 11 to 12; for type 8, (8 & 7) << 28 is 0 and (8 &
// 0x18) << 8 is 0x800. bits carries the mask, swizzle and modifier fields.
std::uint32_t Param(std::uint32_t type, std::uint32_t number, std::uint32_t bits)
{
    return 0x80000000u | number | ((type & 7) << 28) | ((type & 0x18) << 8) | bits;
}

// A random straight-line program of one model: the declarations its
// outputs need, arithmetic over temporaries and constants, then the outputs.
Tokens RandomProgram(std::mt19937& random, std::uint32_t version)
{
    // The version token's high half is 0xFFFF for pixel and 0xFFFE for vertex shaders, followed by
    // major and minor bytes: 0xFFFE0201 is vertex 2.1.
    bool pixel = (version >> 16) == 0xFFFF;
    int major = int((version >> 8) & 0xFF);
    int minor = int(version & 0xFF);
    // Register limits per model: pixel 1.4 gets 6 temporaries and other pixel 1.x 2; pixel 2 and
    // up, vertex 2.1 and vertex 3 get 32; other vertex models 12. Pixel 1.x gets 8 constants, all
    // others 32.
    int temporaries = pixel ? (major == 1 ? (minor == 4 ? 6 : 2) : 32) : (major == 3 || (major == 2 && minor == 1) ? 32 : 12);
    int constants = pixel && major == 1 ? 8 : 32;
    Tokens code = {version};
    // From model 2 on, bits 24 to 27 of an instruction token hold its length in tokens, so length
    // * 2 marks two tokens after the opcode; earlier models leave the field zero.
    std::uint32_t length = major >= 2 ? 1u << 24 : 0;
    if (!pixel) {
        code.insert(code.end(), {0x1F | (length * 2), 0x80000000u, Param(1, 0, 0xF0000)});
        if (major == 3)
            code.insert(code.end(), {0x1F | (length * 2), 0x80000000u, Param(6, 0, 0xF0000)});
    }
    // Each row is an opcode and its number of sources.
    static const std::uint32_t kOps[][2] = {{0x01, 1}, {0x02, 2}, {0x03, 2}, {0x05, 2}, {0x04, 3}, {0x08, 2},
                                            {0x09, 2}, {0x0A, 2}, {0x0B, 2}, {0x0C, 2}, {0x0D, 2}};
    // Between 5 and 44 instructions.
    int count = 5 + int(random() % 40);
    for (int i = 0; i < count; ++i) {
        const auto& op = kOps[random() % (sizeof kOps / sizeof kOps[0])];
        // The write mask is 1 to 15 in bits 16 to 19, never empty.
        std::uint32_t mask = (1 + random() % 15) << 16;
        // The length is the sources plus one destination.
        code.push_back(op[0] | (major >= 2 ? (op[1] + 1) << 24 : 0));
        code.push_back(Param(0, random() % std::uint32_t(temporaries), mask));
        for (std::uint32_t s = 0; s < op[1]; ++s) {
            bool constant = random() % 2;
            std::uint32_t number = random() % std::uint32_t(constant ? constants : temporaries);
            // A random byte fills the swizzle field, and one source in four also sets bit 24.
            code.push_back(Param(constant ? 2 : 0, number, (random() & 0xFF) << 16 | (random() % 4 == 0 ? 1u << 24 : 0)));
        }
    }
    if (pixel && major >= 2)
        code.insert(code.end(), {0x01 | (2 * length), Param(8, 0, 0xF0000), Param(0, 0, 0xE40000)});
    else if (!pixel && major < 3)
        code.insert(code.end(), {0x01 | (2 * length), Param(4, 0, 0xF0000), Param(1, 0, 0xE40000), 0x01 | (2 * length),
                                 Param(5, 0, 0xF0000), Param(0, 0, 0xE40000)});
    else if (!pixel)
        code.insert(code.end(), {0x01 | (2 * length), Param(6, 0, 0xF0000), Param(1, 0, 0xE40000)});
    // The end token closes the program.
    code.push_back(0x0000FFFF);
    return code;
}

struct Text {
    std::string glsl;
    bool pixel;
    bool core;
};

// Wall time for parsing every text; a refused text is logged but still counted in the time.
double ParseSeconds(const std::vector<Text>& texts)
{
    auto start = Clock::now();
    for (const Text& text : texts) {
        glslang::TShader shader(text.pixel ? EShLangFragment : EShLangVertex);
        const char* source = text.glsl.c_str();
        shader.setStrings(&source, 1);
        // Texts without a version line are desktop GLSL 1.10.
        if (!shader.parse(GetDefaultResources(), 110, false, EShMsgDefault))
            std::fprintf(stderr, "glslang refused a text: %s\n", shader.getInfoLog());
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main()
{
    constexpr std::size_t kCorpus = 2000;
    std::vector<Tokens> corpus;
    for (const ShaderFixture& fixture : kShaderFixtures)
        corpus.emplace_back(fixture.tokens, fixture.tokens + fixture.count);
    const std::uint32_t versions[] = {0xFFFE0101, 0xFFFE0200, 0xFFFE0201, 0xFFFE0300, 0xFFFF0101, 0xFFFF0102,
                                      0xFFFF0103, 0xFFFF0104, 0xFFFF0200, 0xFFFF0201, 0xFFFF0300};
    // A fixed seed gives the same corpus on every run.
    std::mt19937 random(28);
    while (corpus.size() < kCorpus)
        corpus.push_back(RandomProgram(random, versions[corpus.size() % (sizeof versions / sizeof versions[0])]));

    FragmentShaderCompileArgs args;
    std::memset(&args, 0, sizeof args);
    for (std::uint8_t& sampler : args.samplers)
        sampler = 1;
    args.fogMode = 0xFF;
    Qin_AsmVertexShaderParameters params;
    std::memset(&params, 0, sizeof params);

    ShaderTranslation core(true, true), legacy(false, false);
    std::vector<Text> texts;
    texts.reserve(kCorpus * 2);
    double total = 0, largest = 0;
    std::size_t refused = 0;
    for (const Tokens& code : corpus) {
        bool pixel = (code[0] >> 16) == 0xFFFF;
        std::string coreText, legacyText;
        // One timing covers both dialects of a shader; refused shaders still add to total and
        // largest.
        auto start = Clock::now();
        bool ok;
        if (pixel)
            ok = BytecodePSToGLSLText(core, code.data(), code.size() * 4, &coreText, nullptr, nullptr, args) &&
                 BytecodePSToGLSLText(legacy, code.data(), code.size() * 4, &legacyText, nullptr, nullptr, args);
        else
            ok = BytecodeVSToGLSLText(core, code.data(), code.size() * 4, &coreText, nullptr, nullptr, params, nullptr) &&
                 BytecodeVSToGLSLText(legacy, code.data(), code.size() * 4, &legacyText, nullptr, nullptr, params, nullptr);
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        total += seconds;
        largest = std::max(largest, seconds);
        if (!ok) {
            ++refused;
            continue;
        }
        texts.push_back({coreText, pixel, true});
        texts.push_back({legacyText, pixel, false});
    }

    glslang::InitializeProcess();
    // One parse per dialect and stage first, so glslang's built-in tables
    // are made before the timing.
    std::vector<Text> warmUp;
    // Keeps the first text of each dialect and stage pair, at most four.
    for (const Text& text : texts)
        if (std::none_of(warmUp.begin(), warmUp.end(),
                         [&](const Text& w) { return w.core == text.core && w.pixel == text.pixel; }))
            warmUp.push_back(text);
    ParseSeconds(warmUp);
    double parse = ParseSeconds(texts);
    glslang::FinalizeProcess();

    std::printf("shaders: %zu (%zu refused), texts: %zu\n", corpus.size(), refused, texts.size());
    // The mean divides by every shader, refused ones included.
    std::printf("translation per shader (both dialects): mean %.1f us, largest %.1f us\n",
                total / double(corpus.size()) * 1e6, largest * 1e6);
    std::printf("glslang front end per shader (both texts): mean %.1f us\n", parse / double(corpus.size()) * 1e6);
    // Below 1 means translating costs less than glslang's parse of its output.
    std::printf("shader_translate_vs_glslang=%.4f\n", total / parse);
    return 0;
}
