// PCRE as the regular expressions use it, kept within what a game thread
// can afford: patterns compile where there is stack enough, on a stack the
// runtime owns if need be (PCRE's compiler recurses once per nested group,
// deeper than a small game thread's stack allows, and refuses by itself
// past its own nesting limit), and each call
// of the game's shares one budget of matching work across every start
// position and every match it looks for. Plain C++ over the library, so
// that the build machine's sanitizer run exercises the same code.
#pragma once

#include <pcre.h>

#include <cstdint>
#include <string>
#include <vector>

// The library's functions, loaded by the first pattern rather than at
// start-up.
struct PcreLibrary {
    decltype(&::pcre_compile) compile = nullptr;
    decltype(&::pcre_exec) exec = nullptr;
    decltype(&::pcre_fullinfo) fullinfo = nullptr;
    void (*free)(void*) = nullptr;
};

// Loaded once; null (logged) without PCRE. Every compiled pattern comes
// through it.
const PcreLibrary* Pcre_Library(const char* soname);

struct PcreCompiled {
    pcre* pattern = nullptr;
    // Each item charges the budget as it is tried. A pattern too large
    // for PCRE to carry the charges has none; its searches divide the
    // budget among their start positions instead.
    bool charged = false;
};
// A compiled pattern, or one whose pattern is null with PCRE's message and
// offset.
PcreCompiled Pcre_Compile(const PcreLibrary& library, const char* pattern, int options, const char** error,
                          int* errorOffset);

// Pattern items one call may try in all, across every start position and
// every search (PCRE's own step limit restarts at each start position, so
// alone it lets a search run for minutes): past it the call answers PCRE's
// match-limit error.
constexpr long kPcreCallItems = 20000000;
struct PcreBudget {
    long items = kPcreCallItems;
};

// Three integers per group and the whole match. Searches with few groups
// use the caller's frame; more take a heap vector for that search.
struct PcreVector {
    static constexpr int kFirst = 30;
    int local[kFirst];
    std::vector<int> heap;
    int* data = local;
    int size = kFirst;

    void Grow(int wanted)
    {
        heap.assign(std::size_t(wanted), -1);
        data = heap.data();
        size = wanted;
    }
};

// How deep PCRE may recurse with `stackLeft` bytes of stack below the
// caller, some kept for the calls it makes and the refusal path.
unsigned long Pcre_RecursionLimit(const PcreLibrary& library, std::uintptr_t stackLeft);

// PCRE's answer for one search from `offset`: recursion no deeper than
// `recursionLimit`, the work charged to `budget`.
int Pcre_Search(const PcreLibrary& library, const PcreCompiled& compiled, const std::string& subject, int offset,
                unsigned long recursionLimit, PcreBudget* budget, PcreVector* vector);
