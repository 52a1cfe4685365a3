// Running a program from a benchmark: through the emulator the build is
// configured with (if any), with its arguments, with variables added to the
// environment and its output discarded, waiting for it to end.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

// True when the program ran and ended with status 0.
inline bool RunQuietly(const std::string& emulator, const std::string& program, const std::vector<std::string>& extra,
                       const std::vector<std::string>& programArguments = {})
{
    std::vector<std::string> arguments;
    if (!emulator.empty())
        arguments.push_back(emulator);
    arguments.push_back(program);
    arguments.insert(arguments.end(), programArguments.begin(), programArguments.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // A variable given here replaces the inherited one: a program may read
    // either copy of a doubled variable.
    std::vector<std::string> environment(extra);
    auto given = [&](const char* variable) {
        for (const std::string& own : extra) {
            size_t name = own.find('=');
            // strncmp stops at the end of a shorter inherited variable.
            if (name != std::string::npos && std::strncmp(variable, own.c_str(), name + 1) == 0)
                return true;
        }
        return false;
    };
    for (char** variable = environ; *variable; ++variable)
        if (!given(*variable))
            environment.push_back(*variable);
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child;
    int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        return false;
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs a packed game (the runtime linked into its folder) with a data
// folder of its own, emptied again afterwards, and gives the runtime's log,
// where the game's standard output lands; empty when it did not run.
inline std::string RunGameForLog(const std::string& emulator, const std::string& runtime,
                                 std::vector<std::string> environment)
{
    char pattern[] = "/tmp/qin-bench-game-XXXXXX";
    if (!mkdtemp(pattern))
        return {};
    std::string data = std::string(pattern) + "/data";
    environment.push_back("XDG_DATA_HOME=" + data);
    bool ran = RunQuietly(emulator, runtime, environment);
    std::ifstream log(data + "/Grylhold/Logs/qin.txt");
    std::stringstream text;
    text << log.rdbuf();
    std::string command = "rm -rf '" + std::string(pattern) + "'";
    if (std::system(command.c_str()) != 0 || !ran)
        return {};
    return text.str();
}

// The number the game printed after `name` on a line of its own (benchSay.h).
inline bool GameFigure(const std::string& log, const char* name, double* out)
{
    const std::string marker = std::string("Game stdout/err: ") + name + " ";
    size_t at = log.find(marker);
    if (at == std::string::npos)
        return false;
    *out = std::atof(log.c_str() + at + marker.size());
    return true;
}
