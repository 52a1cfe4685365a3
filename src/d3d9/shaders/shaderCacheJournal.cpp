// The shader cache's journal: the replay of the precompiled-shader file at
// device start and the appending of each new record. The file goes at the
// first sign of damage and the journal stays off for the device's life.
#include "d3d9/shaders/shaderCache.h"

#include "common/logging.h"
#include "d3d9/gl/openGLContextCache.h"
#include "d3d9/shaders/crc.h"
#include "d3d9/shaders/shaderJournal.h"
#include "host/files.h"

namespace {

const char* const kBadHeader =
    "Precompiled shaders file has incorrect header. Deleting file, and disabling precompiled shaders!";
const char* const kBadContent =
    "Precompiled shaders file has incorrect content. Deleting file, and disabling precompiled shaders!";

} // namespace

// An empty mJournalPath marks the journal as off, and clearing it here keeps it off for the
// device's life. `deleteFile` removes the file first, for when its content may be damaged or only
// partly written.
void ShaderCache::DisableJournal(bool deleteFile)
{
    if (deleteFile && !mJournalPath.empty())
        host::RemoveFile(mJournalPath.c_str());
    mJournalPath.clear();
}

// Writes a file that holds only the header, so the next start finds a valid, empty journal for
// Append to extend.
void ShaderCache::CreateEmptyPrecompiledFile()
{
    std::vector<std::uint8_t> header;
    journal::AppendHeader(header);
    host::OutputFile file;
    // A file that cannot be created leaves the journal on: the first append
    // fails to open it and switches it off.
    if (!file.Create(mJournalPath.c_str()))
        return;
    // A short write leaves a header that replay would reject, so the file is closed, deleted and
    // the journal switched off.
    if (file.Write(header.data(), header.size()) != long(header.size())) {
        file.Close();
        Qin_Log(QIN_LOG_ERROR,
                "Creation of precompiled header file failed! Deleting file, and disabling precompiled shaders!");
        DisableJournal(true);
    }
}

// Adds one encoded record at the end of the file. mJournalPath is mJournalFolder + "/" + name, so
// skipping the folder and its slash leaves the name. For example, folder "/a" and path "/a/s.bin"
// give "s.bin", which OpenBeneath opens inside the folder.
void ShaderCache::Append(const std::vector<std::uint8_t>& record, const char* what)
{
    std::string relative = mJournalPath.substr(mJournalFolder.size() + 1);
    host::FileError error{};
    host::File file = host::File::OpenBeneath(mJournalFolder.c_str(), relative.c_str(), host::kOpenWrite, &error);
    // A failed open or seek has written nothing, so the file is kept as it is and only the journal
    // is switched off.
    if (!file.IsOpen() || file.Seek(0, host::kSeekEnd, &error) < 0) {
        Qin_Log(QIN_LOG_ERROR,
                "Opening of precompiled shader file to save %s failed! Disabling precompiled shader usage.", what);
        DisableJournal(false);
        return;
    }
    long written = file.Write(record.data(), record.size(), &error);
    file.Close();
    // A partial record would make the next replay fail, so a short write also deletes the file.
    if (written != long(record.size())) {
        Qin_Log(QIN_LOG_ERROR,
                "Saving of %s failed! Deleting precompiled shader file and disabling precompiled shader usage.", what);
        DisableJournal(true);
    }
}

// Builds the journal reference for one stage's compiled shader, searching the program texts first
// and then the fixed-pipeline keys. Only the first compiled entry of a text can be referenced,
// because replay links against that entry. A shader found further down a text's list answers false
// without logging.
bool ShaderCache::FindReference(GLuint shader, bool vertex, journal::ShaderReference* out) const
{
    const TextMap& texts = vertex ? mVertexTexts : mFragmentTexts;
    for (const auto& [id, entries] : texts) {
        if (!entries.empty() && entries.front().shader == shader) {
            out->tag = vertex ? journal::kVertexText : journal::kFragmentText;
            out->crc = id.crc;
            out->length = id.length;
            return true;
        }
        for (const CompiledText& entry : entries)
            if (entry.shader == shader)
                return false;
    }
    // Fixed-pipeline shaders are found by a linear scan of the key-to-name map, matching on the GL
    // name.
    if (vertex) {
        for (const auto& [key, name] : mFixedVertex)
            if (name == shader) {
                out->tag = journal::kFixedVertex;
                out->vertexKey = key;
                return true;
            }
    } else {
        for (const auto& [key, name] : mFixedFragment)
            if (name == shader) {
                out->tag = journal::kFixedFragment;
                out->fragmentKey = key;
                return true;
            }
    }
    // Reached when the shader is in none of the tables, and the caller gets no reference.
    Qin_Log(QIN_LOG_ERROR, "When saving linked program, didn't find its %s shader!", vertex ? "vertex" : "fragment");
    return false;
}

// Rebuilds the caches from the records in file order, so each link finds the shaders that earlier
// records compiled. True covers success and also a bad header, after which the file is already
// gone and nothing was compiled. False means damaged content.
bool ShaderCache::Replay(OpenGLContextCache* cache, const std::vector<std::uint8_t>& content)
{
    std::vector<journal::Record> records;
    journal::ParseResult parsed = journal::Parse(content.data(), content.size(), &records);
    if (parsed == journal::ParseResult::BadHeader) {
        Qin_Log(QIN_LOG_WARNING, "%s", kBadHeader);
        DisableJournal(true);
        return true;
    }
    // Any other parse failure leaves a partial record list, and this code ignores it.
    if (parsed != journal::ParseResult::Ok)
        return false;
    const D3DGLFunctions& gl = cache->GL();
    // mLoading is set for the whole replay and reset on every return below.
    mLoading = true;
    for (const journal::Record& record : records) {
        switch (record.tag) {
        case journal::kVertexText:
        case journal::kFragmentText: {
            bool vertex = record.tag == journal::kVertexText;
            // Parse only stored the CRC, so it is checked here against the decoded text, and a
            // mismatch counts as damage.
            if (CRC::Instance()->GetCRC(record.text.data(), record.text.size()) != record.crc) {
                mLoading = false;
                return false;
            }
            GLuint shader = GetCompiled(cache, vertex ? mVertexTexts : mFragmentTexts, vertex, record.crc, record.text);
            // A zero name from GetCompiled ends the replay as damage.
            if (!shader) {
                mLoading = false;
                return false;
            }
            break;
        }
        // A key that is already present is skipped, so duplicate records compile once.
        case journal::kFixedVertex:
            if (mFixedVertex.count(record.vertexKey))
                break;
            // A text is a function of its key: one that is not is damage.
            if (VertexShaderCompiler::GenerateProgram(record.vertexKey) != record.text) {
                mLoading = false;
                return false;
            }
            mFixedVertex.emplace(record.vertexKey, Compile(gl, GL_VERTEX_SHADER, record.text,
                                                           "Fixed pipeline vertex shader failed to compile!"));
            break;
        case journal::kFixedFragment:
            if (mFixedFragment.count(record.fragmentKey))
                break;
            if (FragmentShaderCompiler::GenerateProgram(record.fragmentKey) != record.text) {
                mLoading = false;
                return false;
            }
            mFixedFragment.emplace(record.fragmentKey, Compile(gl, GL_FRAGMENT_SHADER, record.text,
                                                               "Fixed pipeline fragment shader failed to compile!"));
            break;
        // Each side resolves to the GL name an earlier record produced: the first entry of a text,
        // or the name stored under a fixed key. Parse has already made side 0 a vertex reference
        // and side 1 a fragment one, so the final else only meets fixed-fragment keys.
        case journal::kLink: {
            GLuint shaders[2] = {};
            const journal::ShaderReference* sides[2] = {&record.vertex, &record.fragment};
            for (int side = 0; side < 2; ++side) {
                const journal::ShaderReference& reference = *sides[side];
                if (reference.tag == journal::kVertexText || reference.tag == journal::kFragmentText) {
                    const TextMap& texts = side == 0 ? mVertexTexts : mFragmentTexts;
                    auto found = texts.find(ProgramID{reference.length, reference.crc});
                    if (found != texts.end() && !found->second.empty())
                        shaders[side] = found->second.front().shader;
                } else if (reference.tag == journal::kFixedVertex) {
                    auto found = mFixedVertex.find(reference.vertexKey);
                    if (found != mFixedVertex.end())
                        shaders[side] = found->second;
                } else {
                    auto found = mFixedFragment.find(reference.fragmentKey);
                    if (found != mFixedFragment.end())
                        shaders[side] = found->second;
                }
            }
            // A side that resolved to nothing fails the replay.
            if (!shaders[0] || !shaders[1]) {
                mLoading = false;
                return false;
            }
            LinkedProgramWith(cache, shaders[0], shaders[1], record.definitions);
            break;
        }
        default: mLoading = false; return false;
        }
    }
    mLoading = false;
    return true;
}

// Sets the journal's folder and path, then replays the existing file or starts a new one. An empty
// folder or name returns first and leaves mJournalPath empty, so the journal stays off.
void ShaderCache::SeedCacheAndOpenGLWithPrecompiledDataFromFile(OpenGLContextCache* cache,
                                                                 const std::string& folder, const std::string& name)
{
    // The copy program is built when first drawn with, as before the
    // journal: a device that never copies compiles nothing at its start.
    if (folder.empty() || name.empty())
        return;
    mJournalFolder = folder;
    mJournalPath = folder + "/" + name;
    std::vector<std::uint8_t> content;
    host::FileRead read = host::ReadWholeFile(mJournalPath.c_str(), &content);
    // A file that cannot be read whole, including a missing one, is replaced by one that holds
    // only a header.
    if (read != host::FileRead::Done) {
        CreateEmptyPrecompiledFile();
        return;
    }
    // Clearing the caches drops whatever the partial replay compiled and linked before the damage
    // was found.
    if (!Replay(cache, content)) {
        ClearCaches(cache);
        Qin_Log(QIN_LOG_WARNING, "%s", kBadContent);
        DisableJournal(true);
    }
}
