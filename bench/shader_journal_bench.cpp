// A device start replaying the precompiled-shader journal against the same
// compiles and links made directly with OpenGL, on the lane's profile in
// one run. The journal holds 300 translated texts of the shader fixtures
// (their variant keys, made distinct where two variants give one text),
// 100 fixed-function programs of the sweep and 200 links between them;
// the replay reads and checks it, compiles every text and links every
// pair (binding attributes, blocks and samplers). The direct side compiles
// the same texts and links the same pairs, checking each status. Mesa's on-disk shader cache is off
// so that neither side finds the other's work.
//
// Also prints the per-draw cost of the fixed-function key analysis and of
// the three cache lookups a draw without shaders makes. Last line:
// journal_replay_vs_compile=<replay / direct>.
#include "benchContexts.h"
#include "benchTiming.h"
#include "d3d9/shaders/crc.h"
#include "d3d9/shaders/shaderCache.h"
#include "fixedFunctionSweep.h"
#include "host/files.h"
#include "shaderFixtures.h"
#include "shaderVariants.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRuns = 5;
constexpr std::size_t kTexts = 300;
constexpr std::size_t kFixedPrograms = 100;
constexpr std::size_t kLinks = 200;
const char* const kJournalName = "QinprecompiledShaders32.dat";

struct Corpus {
    std::vector<std::string> vertexTexts;
    std::vector<std::string> fragmentTexts;
    std::vector<VertexShaderConfig> vertexKeys;
    std::vector<FragmentShaderConfig> fragmentKeys;
};

Corpus MakeCorpus(bool core)
{
    Corpus corpus;
    std::set<std::string> seen;
    std::vector<std::pair<bool, std::string>> texts;
    for (const ShaderFixture& fixture : kShaderFixtures) {
        bool pixel = ShaderVariants_IsPixel(fixture.tokens);
        for (const ShaderVariant& variant : ShaderVariants_For(fixture.name, pixel, core)) {
            ShaderTranslation context(core, core);
            std::string text;
            bool ok = pixel ? BytecodePSToGLSLText(context, fixture.tokens, fixture.count * 4, &text, nullptr,
                                                   nullptr, variant.pixel)
                            : BytecodeVSToGLSLText(context, fixture.tokens, fixture.count * 4, &text, nullptr,
                                                   nullptr, variant.vertex, nullptr);
            if (ok)
                texts.push_back({pixel, text});
        }
    }
    // As many texts as a game's journal holds: the variants again, each
    // copy told apart by a closing comment.
    for (std::size_t i = 0; corpus.vertexTexts.size() + corpus.fragmentTexts.size() < kTexts; ++i) {
        const auto& [pixel, text] = texts[i % texts.size()];
        std::string distinct = i < texts.size() ? text : text + "// copy " + std::to_string(i) + "\n";
        if (!seen.insert(distinct).second)
            continue;
        (pixel ? corpus.fragmentTexts : corpus.vertexTexts).push_back(distinct);
    }
    std::vector<ffsweep::VertexCase> vertexCases = ffsweep::VertexCases(core);
    // Distinct keys only: the cache compiles each once.
    auto known = [](const auto& list, const auto& key) {
        for (const auto& other : list)
            if (other == key)
                return true;
        return false;
    };
    for (std::size_t i = 0; i < vertexCases.size() && corpus.vertexKeys.size() < kFixedPrograms / 2; ++i)
        if (!known(corpus.vertexKeys, vertexCases[i].key))
            corpus.vertexKeys.push_back(vertexCases[i].key);
    for (const ffsweep::FragmentCase& c : ffsweep::FragmentCases(core))
        if (c.supported && corpus.vertexKeys.size() + corpus.fragmentKeys.size() < kFixedPrograms &&
            !known(corpus.fragmentKeys, c.key))
            corpus.fragmentKeys.push_back(c.key);
    return corpus;
}

// The pairs the journal links: fixed-function pairs and translated pairs,
// by index into the corpus's vertex and fragment shaders as compiled.
struct Pair {
    bool fixed;
    std::size_t vertex;
    std::size_t fragment;
};

std::vector<Pair> MakePairs(const Corpus& corpus)
{
    std::vector<Pair> pairs;
    std::set<std::pair<std::size_t, std::size_t>> fixed, translated;
    for (std::size_t i = 0; pairs.size() < kLinks / 2; ++i) {
        Pair pair{true, i % corpus.vertexKeys.size(), (i * 7 + i / corpus.vertexKeys.size()) % corpus.fragmentKeys.size()};
        if (fixed.insert({pair.vertex, pair.fragment}).second)
            pairs.push_back(pair);
    }
    for (std::size_t i = 0; pairs.size() < kLinks; ++i) {
        Pair pair{false, i % corpus.vertexTexts.size(), (i * 3 + i / corpus.vertexTexts.size()) % corpus.fragmentTexts.size()};
        if (translated.insert({pair.vertex, pair.fragment}).second)
            pairs.push_back(pair);
    }
    return pairs;
}

// Fills the journal by doing the work once through a cache.
void WriteJournal(OpenGLContextCache* cache, bool core, const std::string& folder, const Corpus& corpus,
                  const std::vector<Pair>& pairs)
{
    ShaderCache shaders(core);
    shaders.SeedCacheAndOpenGLWithPrecompiledDataFromFile(cache, folder, kJournalName);
    std::vector<GLuint> vertex, fragment, fixedVertex, fixedFragment;
    for (const std::string& text : corpus.vertexTexts)
        vertex.push_back(shaders.GetCompiledVertexProgram(cache, CRC::Instance()->GetCRC(text.data(), text.size()),
                                                          text));
    for (const std::string& text : corpus.fragmentTexts)
        fragment.push_back(
            shaders.GetCompiledFragmentProgram(cache, CRC::Instance()->GetCRC(text.data(), text.size()), text));
    for (const VertexShaderConfig& key : corpus.vertexKeys)
        fixedVertex.push_back(shaders.GetFixedPipelineEmulationVertexProgramFor(cache, key));
    for (const FragmentShaderConfig& key : corpus.fragmentKeys)
        fixedFragment.push_back(shaders.GetFixedPipelineEmulationFragmentProgramFor(cache, key));
    for (const Pair& pair : pairs)
        shaders.GetLinkedProgram(cache, pair.fixed ? fixedVertex[pair.vertex] : vertex[pair.vertex],
                                 pair.fixed ? fixedFragment[pair.fragment] : fragment[pair.fragment], nullptr,
                                 nullptr);
    shaders.Release(cache);
}

GLuint CompileDirect(const D3DGLFunctions& gl, GLenum kind, const std::string& text)
{
    GLuint shader = gl.CreateShader(kind);
    const char* source = text.c_str();
    GLint length = GLint(text.size());
    gl.ShaderSource(shader, 1, &source, &length);
    gl.CompileShader(shader);
    GLint status = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &status);
    return shader;
}

GLuint LinkDirect(const D3DGLFunctions& gl, GLuint vertex, GLuint fragment)
{
    GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vertex);
    gl.AttachShader(program, fragment);
    gl.LinkProgram(program);
    GLint status = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &status);
    return program;
}

// The same work straight to GL; everything made is deleted afterwards.
void CompileAndLinkDirect(OpenGLContextCache* cache, const Corpus& corpus, const std::vector<Pair>& pairs)
{
    const D3DGLFunctions& gl = cache->GL();
    std::vector<GLuint> vertex, fragment, fixedVertex, fixedFragment, programs;
    for (const std::string& text : corpus.vertexTexts)
        vertex.push_back(CompileDirect(gl, GL_VERTEX_SHADER, text));
    for (const std::string& text : corpus.fragmentTexts)
        fragment.push_back(CompileDirect(gl, GL_FRAGMENT_SHADER, text));
    for (const VertexShaderConfig& key : corpus.vertexKeys)
        fixedVertex.push_back(CompileDirect(gl, GL_VERTEX_SHADER, VertexShaderCompiler::GenerateProgram(key)));
    for (const FragmentShaderConfig& key : corpus.fragmentKeys)
        fixedFragment.push_back(CompileDirect(gl, GL_FRAGMENT_SHADER, FragmentShaderCompiler::GenerateProgram(key)));
    for (const Pair& pair : pairs)
        programs.push_back(LinkDirect(gl, pair.fixed ? fixedVertex[pair.vertex] : vertex[pair.vertex],
                                      pair.fixed ? fixedFragment[pair.fragment] : fragment[pair.fragment]));
    gl.Finish();
    for (GLuint program : programs)
        gl.DeleteProgram(program);
    for (const auto* list : {&vertex, &fragment, &fixedVertex, &fixedFragment})
        for (GLuint shader : *list)
            gl.DeleteShader(shader);
}

} // namespace

int main()
{
    // Neither side may find the other's compiles in Mesa's disk cache.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    setenv("MESA_GLSL_CACHE_DISABLE", "true", 1);
    BenchContexts lane;
    OpenGLContextCache* cache = lane.cache;
    if (!cache)
        return 1;
    bool core = cache->Core();
    const D3DGLFunctions& gl = cache->GL();
    Corpus corpus = MakeCorpus(core);
    std::vector<Pair> pairs = MakePairs(corpus);

    char pattern[] = "/tmp/qin-journal-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    std::string folder = pattern;
    WriteJournal(cache, core, folder, corpus, pairs);
    std::vector<std::uint8_t> journal;
    host::ReadWholeFile((folder + "/" + kJournalName).c_str(), &journal);
    std::printf("%s lane: journal of %zu vertex and %zu fragment texts, %zu fixed-function programs, %zu links "
                "(%zu bytes)\n",
                core ? "core" : "legacy", corpus.vertexTexts.size(), corpus.fragmentTexts.size(),
                corpus.vertexKeys.size() + corpus.fragmentKeys.size(), pairs.size(), journal.size());

    // The two sides take turns, each keeping its best run, so that a
    // change in the machine's load reaches both alike.
    unsigned compiles = 0, links = 0;
    double replay = 1e30, direct = 1e30;
    for (int run = 0; run < kRuns; ++run) {
        replay = std::min(replay, BestSeconds(1, [&] {
            ShaderCache shaders(core);
            shaders.SeedCacheAndOpenGLWithPrecompiledDataFromFile(cache, folder, kJournalName);
            gl.Finish();
            compiles = shaders.CompileCount();
            links = shaders.LinkCount();
            shaders.Release(cache);
        }));
        direct = std::min(direct, BestSeconds(1, [&] { CompileAndLinkDirect(cache, corpus, pairs); }));
    }
    std::printf("replay: %.3f s (%u compiles, %u links); direct: %.3f s\n", replay, compiles, links, direct);

    // Per draw without shaders: both keys from the device state, then the
    // three lookups, all hits.
    ShaderCache shaders(core);
    FixedFunctionState state = ffsweep::BaseState();
    state.fogEnable = 1;
    state.stages[1].colorOp = ffsweep::kModulate;
    VertexShaderConfig vertexKey;
    FragmentShaderConfig fragmentKey;
    vertexKey.AnalyzeDeviceState(state, 0, 2, 1, core, core);
    fragmentKey.AnalyzeDeviceState(state, 0, core, core);
    GLuint vs = shaders.GetFixedPipelineEmulationVertexProgramFor(cache, vertexKey);
    GLuint fs = shaders.GetFixedPipelineEmulationFragmentProgramFor(cache, fragmentKey);
    shaders.GetLinkedProgram(cache, vs, fs, nullptr, nullptr);
    constexpr int kDraws = 1000000;
    volatile std::uintptr_t sink = 0;
    double analysis = BestSeconds(kRuns, [&] {
        for (int i = 0; i < kDraws; ++i) {
            vertexKey.AnalyzeDeviceState(state, 0, 2, 1, core, core);
            fragmentKey.AnalyzeDeviceState(state, 0, core, core);
            sink = sink + vertexKey.flags + fragmentKey.flags;
        }
    });
    double lookups = BestSeconds(kRuns, [&] {
        for (int i = 0; i < kDraws; ++i) {
            GLuint v = shaders.GetFixedPipelineEmulationVertexProgramFor(cache, vertexKey);
            GLuint f = shaders.GetFixedPipelineEmulationFragmentProgramFor(cache, fragmentKey);
            sink = sink + reinterpret_cast<std::uintptr_t>(shaders.GetLinkedProgram(cache, v, f, nullptr, nullptr));
        }
    });
    std::printf("per draw: key analysis %.0f ns, three cache lookups %.0f ns\n", analysis / kDraws * 1e9,
                lookups / kDraws * 1e9);
    shaders.Release(cache);
    std::string remove = "rm -rf '" + folder + "'";
    if (std::system(remove.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", folder.c_str());
    std::printf("journal_replay_vs_compile=%.3f\n", replay / direct);
    return 0;
}
