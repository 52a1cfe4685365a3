// Links vertex/fragment pairs of GLSL texts as glslangValidator -l links
// the two files it is given (glslang's library, its default limits and
// messages, 100 as the version of a text that names none), but every pair
// in one process: a validator process per pair spent nearly all its time
// starting glslang. Prints "FAIL link VERTEX FRAGMENT" and glslang's log
// for each pair that does not compile or link, and exits 1 when any did.
// Usage: glsl_link_check FOLDER PAIRS (a "VERTEX FRAGMENT" line per pair,
// files named within FOLDER).
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace {

// The first 20 lines of a log, as the check's script shows them.
void PrintHead(const std::string& log)
{
    std::istringstream lines(log);
    std::string line;
    for (int i = 0; i < 20 && std::getline(lines, line); ++i)
        std::printf("%s\n", line.c_str());
}

bool Read(const std::string& path, std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream contents;
    contents << file.rdbuf();
    text = contents.str();
    return true;
}

bool Link(const std::string& folder, const std::string& vertexName, const std::string& fragmentName)
{
    std::string texts[2];
    if (!Read(folder + "/" + vertexName, texts[0]) || !Read(folder + "/" + fragmentName, texts[1])) {
        std::printf("FAIL link %s %s\nmissing file\n", vertexName.c_str(), fragmentName.c_str());
        return false;
    }
    const EShLanguage stages[2] = {EShLangVertex, EShLangFragment};
    const std::string names[2] = {vertexName, fragmentName};
    // The shaders outlive the program that links them.
    std::unique_ptr<glslang::TShader> shaders[2];
    glslang::TProgram program;
    std::string log;
    bool parsed = true;
    for (int i = 0; i < 2; ++i) {
        shaders[i] = std::make_unique<glslang::TShader>(stages[i]);
        const char* text = texts[i].c_str();
        const char* name = names[i].c_str();
        shaders[i]->setStringsWithLengthsAndNames(&text, nullptr, &name, 1);
        if (!shaders[i]->parse(GetDefaultResources(), 100, false, EShMsgDefault)) {
            parsed = false;
            log += names[i] + "\n" + shaders[i]->getInfoLog();
        }
        program.addShader(shaders[i].get());
    }
    if (parsed && program.link(EShMsgDefault))
        return true;
    std::printf("FAIL link %s %s\n", vertexName.c_str(), fragmentName.c_str());
    PrintHead(log + program.getInfoLog());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: glsl_link_check FOLDER PAIRS\n");
        return 2;
    }
    std::ifstream pairs(argv[2]);
    if (!pairs) {
        std::fprintf(stderr, "glsl_link_check: cannot read %s\n", argv[2]);
        return 2;
    }
    glslang::InitializeProcess();
    int failures = 0;
    std::string vertex, fragment;
    while (pairs >> vertex >> fragment)
        failures += !Link(argv[1], vertex, fragment);
    glslang::FinalizeProcess();
    std::fflush(stdout);
    return failures ? 1 : 0;
}
