// Writes every fixture's GLSL, in both dialects under its variant keys,
// into a folder for the glslangValidator check, with the vertex/pixel pairs
// to link in pairs.txt.
#include "d3d9/shaders/fixedFunction.h"
#include "d3d9/shaders/shaderData.h"
#include "fixedFunctionSweep.h"
#include "shaderFixtures.h"
#include "shaderVariants.h"

#include <cstdio>
#include <fstream>
#include <string>

// Translates every fixture and fixed-function case in the core dialect, then in legacy, and writes
// a file for each text. It returns 2 on wrong usage. It returns 1 when any fixture failed to
// translate or a fixed fragment's text disagreed with its supported flag. Otherwise it returns 0.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: shader_dump FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    // One "VERTEX FRAGMENT" line per pair; both dialects' pairs go into this one file.
    std::ofstream pairs(folder + "/pairs.txt");
    int failures = 0;
    for (bool core : {true, false}) {
        const char* dialect = core ? "core" : "legacy";
        ShaderTranslation context(core, core);
        for (const ShaderFixture& fixture : kShaderFixtures) {
            bool pixel = ShaderVariants_IsPixel(fixture.tokens);
            for (const ShaderVariant& variant : ShaderVariants_For(fixture.name, pixel, core)) {
                std::string text;
                // The byte length is the token count times 4, since each fixture token is a 32-bit
                // word.
                bool ok = pixel ? BytecodePSToGLSLText(context, fixture.tokens, fixture.count * 4, &text, nullptr,
                                                       nullptr, variant.pixel)
                                : BytecodeVSToGLSLText(context, fixture.tokens, fixture.count * 4, &text, nullptr,
                                                       nullptr, variant.vertex, nullptr);
                if (!ok) {
                    std::fprintf(stderr, "%s (%s, %s) was not translated\n", fixture.name, variant.name.c_str(), dialect);
                    ++failures;
                    continue;
                }
                std::string file = std::string(fixture.name) + "." + variant.name + "." + dialect +
                                   (pixel ? ".frag" : ".vert");
                // Legacy texts get "#version 110" put before them; core texts are written as
                // translated.
                std::ofstream(folder + "/" + file) << (core ? "" : "#version 110\n") << text;
            }
        }
        // Pairs: every vertex fixture with a model 2 pixel shader, every pixel
        // fixture with a model 1 vertex shader, and the model 3 pair.
        for (const ShaderFixture& fixture : kShaderFixtures) {
            std::string name = fixture.name;
            bool pixel = ShaderVariants_IsPixel(fixture.tokens);
            // Model 3 is judged by "30" anywhere in the fixture's name.
            bool model3 = name.find("30") != std::string::npos;
            // For example, "ps30_semantics" pairs with "vs30_semantics", any other pixel fixture
            // with "vs11_alu", and any other vertex fixture with "ps20_alu".
            std::string partner = pixel ? (model3 ? "vs30_semantics" : "vs11_alu") : (model3 ? "ps30_semantics" : "ps20_alu");
            // Pairs always name the "plain" variant's files, e.g. "vs11_alu.plain.core.vert
            // ps20_alu.plain.core.frag".
            std::string vertex = (pixel ? partner : name) + ".plain." + dialect + ".vert";
            std::string fragment = (pixel ? name : partner) + ".plain." + dialect + ".frag";
            pairs << vertex << ' ' << fragment << '\n';
        }
        // The fixed-function sweep: every text, each vertex program linked
        // with a fragment program of its dialect, and (own varyings) with
        // a model 3 pixel shader.
        std::vector<ffsweep::VertexCase> vertexCases = ffsweep::VertexCases(core);
        std::vector<ffsweep::FragmentCase> fragmentCases = ffsweep::FragmentCases(core);
        std::vector<std::string> fragments;
        for (const ffsweep::FragmentCase& c : fragmentCases) {
            std::string text = FragmentShaderCompiler::GenerateProgram(c.key);
            // Reports a case whose text's presence disagrees with its supported flag; a non-empty
            // text is still written below.
            if (text.empty() != !c.supported) {
                std::fprintf(stderr, "fixed fragment %s (%s): %s\n", c.name.c_str(), dialect,
                             text.empty() ? "no text" : "a text for an unsupported operation");
                ++failures;
            }
            if (text.empty())
                continue;
            std::string file = "ff_" + c.name + "." + dialect + ".frag";
            std::ofstream(folder + "/" + file) << (core ? "" : "#version 110\n") << text;
            fragments.push_back(file);
        }
        for (std::size_t i = 0; i < vertexCases.size(); ++i) {
            std::string file = "ff_" + vertexCases[i].name + "." + dialect + ".vert";
            // Fixed-function vertex texts get no version line added in either dialect.
            std::ofstream(folder + "/" + file) << VertexShaderCompiler::GenerateProgram(vertexCases[i].key);
            // Vertex case i links with fragment i modulo their count: with 5 fragment files,
            // vertex case 7 links with fragment 2.
            pairs << file << ' ' << fragments[i % fragments.size()] << '\n';
            // Only the core pass adds a second pair with the model 3 pixel shader.
            if (core)
                pairs << file << " ps30_semantics.plain.core.frag\n";
        }
    }
    return failures ? 1 : 0;
}
