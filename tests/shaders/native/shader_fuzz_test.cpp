// The translator fed damaged byte code under AddressSanitizer and UBSan:
// truncations, bit flips and token splices of the fixtures, a million
// inputs from a fixed seed. Each input lies in a heap block of exactly its
// size, so a read past its end is reported. Every input must be translated
// or refused, never crash.
#include "d3d9/shaders/shaderData.h"
#include "logCapture.h"
#include "shaderFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Tokens = std::vector<std::uint32_t>;

Tokens Mutate(std::mt19937& random, const ShaderFixture& base, const ShaderFixture& donor)
{
    Tokens tokens(base.tokens, base.tokens + base.count);
    int rounds = 1 + int(random() % 3);
    for (int round = 0; round < rounds && !tokens.empty(); ++round) {
        switch (random() % 3) {
        case 0: // truncation
            tokens.resize(random() % (tokens.size() + 1));
            break;
        case 1: { // bit flips
            int flips = 1 + int(random() % 4);
            for (int i = 0; i < flips && !tokens.empty(); ++i)
                tokens[random() % tokens.size()] ^= 1u << (random() % 32);
            break;
        }
        default: { // a run of the donor's tokens spliced in, or over
            std::size_t from = random() % donor.count;
            std::size_t length = 1 + random() % std::min<std::size_t>(8, donor.count - from);
            std::size_t at = random() % (tokens.size() + 1);
            if (random() % 2 && at + length <= tokens.size())
                std::copy_n(donor.tokens + from, length, tokens.begin() + std::ptrdiff_t(at));
            else
                tokens.insert(tokens.begin() + std::ptrdiff_t(at), donor.tokens + from, donor.tokens + from + length);
            break;
        }
        }
    }
    return tokens;
}

TEST(ShaderFuzz, DamagedByteCodeIsTranslatedOrRefused)
{
    constexpr int kInputs = 1000000;
    constexpr std::size_t kFixtures = sizeof kShaderFixtures / sizeof kShaderFixtures[0];
    std::mt19937 random(20261214);
    ShaderTranslation contexts[2] = {ShaderTranslation(true, true), ShaderTranslation(false, false)};
    FragmentShaderCompileArgs args;
    Qin_AsmVertexShaderParameters params;
    int translated = 0, refused = 0;
    std::string text;
    for (int input = 0; input < kInputs; ++input) {
        const ShaderFixture& base = kShaderFixtures[random() % kFixtures];
        const ShaderFixture& donor = kShaderFixtures[random() % kFixtures];
        Tokens tokens = Mutate(random, base, donor);
        // Exactly the input's bytes, so that any read past them is caught.
        std::size_t bytes = tokens.size() * 4;
        std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[bytes ? bytes : 1]);
        if (bytes)
            std::memcpy(block.get(), tokens.data(), bytes);
        // Keys vary with the input: every sampler kind, channel class, fog
        // mode and alpha function comes round.
        for (std::uint8_t& sampler : args.samplers)
            sampler = std::uint8_t(random() & 0x1F);
        args.specularEnable = std::uint8_t(random() & 1);
        args.fogMode = std::uint8_t(random() % 5 == 4 ? 0xFF : random() % 4);
        args.alphaFunction = std::uint16_t(0x0200 + random() % 8);
        std::memset(&params, 0, sizeof params);
        params.colorCount = std::uint8_t(random() % 18);
        for (auto& colour : params.colors) {
            colour[0] = std::uint8_t(random() % 14);
            colour[1] = std::uint8_t(random() % 4);
        }
        params.clipPlaneCount = std::uint16_t(random() % 8);
        ShaderTranslation& context = contexts[input & 1];
        bool pixel = bytes >= 4 && (tokens[0] >> 16) == 0xFFFF;
        bool ok = pixel ? BytecodePSToGLSLText(context, block.get(), bytes, &text, nullptr, nullptr, args)
                        : BytecodeVSToGLSLText(context, block.get(), bytes, &text, nullptr, nullptr, params, nullptr);
        (ok ? translated : refused) += 1;
    }
    // Both outcomes are common, so the run reaches deep as well as wide.
    EXPECT_GT(translated, kInputs / 20);
    EXPECT_GT(refused, kInputs / 20);
    std::printf("%d translated, %d refused\n", translated, refused);
}

TEST(ShaderFuzz, UnknownOpcodeLogsTwoLinesAndReadingGoesOn)
{
    // ps_2_0: bem (no row in model 2) with its three parameters, then mov.
    const std::uint32_t tokens[] = {0xFFFF0200, 0x03000059, 0x800F0000, 0xA0E40000, 0xA0E40001,
                                    0x02000001, 0x800F0800, 0xA0E40000, 0x0000FFFF};
    LogCapture_Clear();
    Qin_ShaderData data;
    ASSERT_TRUE(data.Init(tokens, sizeof tokens));
    std::vector<std::string> lines = LogCapture_Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Unsupported asm opcode in ShaderData::IdentifyInstruction() !!!. Opcode 0x59, shader version 0xffff0200");
    EXPECT_EQ(lines[1], "Unrecognized instruction when parsing bytecode\n");
    ASSERT_EQ(data.Instructions().size(), 1u);
    EXPECT_EQ(data.Instructions()[0].Opcode(), 0x01u);
}

TEST(ShaderFuzz, RefusalsAreLoggedWithTheirReason)
{
    const std::uint32_t tokens[] = {0xFFFF0200, 0x02000001, 0x800F0800, 0xA0E40000};
    LogCapture_Clear();
    EXPECT_EQ(Shader_MeasureBytecode(tokens, sizeof tokens, nullptr), 0u);
    std::vector<std::string> lines = LogCapture_Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Shader byte code refused: no end token within 16 bytes");
}

TEST(ShaderFuzz, TwoThreadsTranslateAtOnce)
{
    // Each thread with its own context; the texts equal those made alone.
    auto translateAll = [](bool core, std::vector<std::string>* texts) {
        ShaderTranslation context(core, core);
        FragmentShaderCompileArgs args;
        std::memset(&args, 0, sizeof args);
        args.fogMode = 0xFF;
        Qin_AsmVertexShaderParameters params;
        std::memset(&params, 0, sizeof params);
        for (int round = 0; round < 20; ++round)
            for (const ShaderFixture& fixture : kShaderFixtures) {
                std::string text;
                bool pixel = (fixture.tokens[0] >> 16) == 0xFFFF;
                if (pixel)
                    BytecodePSToGLSLText(context, fixture.tokens, fixture.count * 4, &text, nullptr, nullptr, args);
                else
                    BytecodeVSToGLSLText(context, fixture.tokens, fixture.count * 4, &text, nullptr, nullptr, params,
                                         nullptr);
                if (round == 0)
                    texts->push_back(text);
                else if ((*texts)[&fixture - kShaderFixtures] != text)
                    texts->push_back("differs: " + std::string(fixture.name));
            }
    };
    std::vector<std::string> aloneCore, aloneLegacy, core, legacy;
    translateAll(true, &aloneCore);
    translateAll(false, &aloneLegacy);
    std::thread a(translateAll, true, &core);
    std::thread b(translateAll, false, &legacy);
    a.join();
    b.join();
    EXPECT_EQ(core, aloneCore);
    EXPECT_EQ(legacy, aloneLegacy);
}

} // namespace
