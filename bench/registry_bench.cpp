// The registry against the plain library doing the same job:
// - 1,000,000 RegQueryValueExW of REG_DWORD values (200 names in mixed case
//   in 10 open keys) against lookups of the same names in a
//   std::map<std::u16string, std::vector<uint8_t>> per key, with the
//   4-byte copy out;
// - 1,000 RegSetValueExW, each writing the whole store through, against
//   1,000 replacements of a file of the store's size by a temporary file,
//   fsync and rename.
// Prints ours / plain throughput for each, the reads last.
#include "advapi32/registry.h"
#include "benchTiming.h"
#include "common/commonWindowsFunctions.h"
#include "host/files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// 10 keys x 20 names give 200 values; the writes go in 20 rounds of 1,000 / 20 = 50 calls a side.
constexpr int kKeys = 10;
constexpr int kNamesPerKey = 20;
constexpr int kQueries = 1000000;
constexpr int kWrites = 1000;
constexpr int kWriteRounds = 20;
constexpr int kReadRuns = 3;

// Each char is widened unchanged, which is right for the ASCII names used here.
std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

} // namespace

int main()
{
    // mkdtemp replaces the XXXXXX in place; with XDG_DATA_HOME pointing at the new folder, the
    // host folders and registry are reset so they pick up the new location.
    char pattern[] = "/tmp/qin-registry-bench-XXXXXX";
    std::string folder = mkdtemp(pattern);
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    HostFolders_Reset();
    Registry_ResetForTest();

    HKEY keys[kKeys];
    std::vector<std::u16string> names[kKeys];
    std::map<std::u16string, std::vector<uint8_t>> maps[kKeys];
    bool ok = true;
    for (int k = 0; k < kKeys; ++k) {
        std::u16string path = Wide("Software\\Bench\\Key" + std::to_string(k));
        ok &= Qin_RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, 0, nullptr, &keys[k], nullptr) == 0;
        for (int n = 0; n < kNamesPerKey; ++n) {
            DWORD value = static_cast<DWORD>(k * 1000 + n);
            // Even and odd names take different suffixes, so the store holds names in both cases.
            names[k].push_back(Wide("Setting_" + std::to_string(n) + (n % 2 ? "_MixedCase" : "_UPPER_lower")));
            ok &= Qin_RegSetValueExW(keys[k], names[k][n].c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&value),
                                     4) == 0;
            // The map holds the same 4 bytes the registry was given: key 3, name 7 stores 3007.
            maps[k][names[k][n]].assign(reinterpret_cast<uint8_t*>(&value), reinterpret_cast<uint8_t*>(&value) + 4);
        }
    }

    DWORD oursSum = 0, mapSum = 0;
    double oursReadSeconds = BestSeconds(kReadRuns, [&] {
        for (int i = 0; i < kQueries; ++i) {
            // Key is i % 10 and name (i / 10) % 20, so i = 0 to 9 read name 0 of every key and i =
            // 10 reads name 1 of key 0; all 200 values come round every 200 queries.
            int k = i % kKeys, n = (i / kKeys) % kNamesPerKey;
            DWORD value = 0, type = 0, size = sizeof value;
            ok &= Qin_RegQueryValueExW(keys[k], names[k][n].c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value),
                                       &size) == 0;
            // Both sums run over the same number of runs, so they match when every read returns
            // the map's value, DWORD wraparound included.
            oursSum += value;
        }
    });
    double mapReadSeconds = BestSeconds(kReadRuns, [&] {
        for (int i = 0; i < kQueries; ++i) {
            int k = i % kKeys, n = (i / kKeys) % kNamesPerKey;
            DWORD value = 0;
            auto found = maps[k].find(names[k][n]);
            // The size check keeps the copy within the 4-byte destination.
            if (found != maps[k].end() && found->second.size() <= sizeof value)
                std::memcpy(&value, found->second.data(), found->second.size());
            mapSum += value;
        }
    });

    // The disk is shared and its speed drifts: the two writers take turns
    // in rounds, and their times are summed.
    std::string store = GetQinWindowsRegistryPath();
    std::vector<uint8_t> storeBytes;
    // The plain side writes a copy of the real store's bytes, so both sides write files of the
    // same size.
    ok &= host::ReadWholeFile(store.c_str(), &storeBytes) == host::FileRead::Done;
    std::string plain = folder + "/plain.plist", temporary = plain + ".new";
    double oursWriteSeconds = 0, plainWriteSeconds = 0;
    for (int round = 0; round < kWriteRounds; ++round) {
        oursWriteSeconds += BestSeconds(1, [&] {
            for (int i = 0; i < kWrites / kWriteRounds; ++i) {
                DWORD value = static_cast<DWORD>(round * kWrites + i);
                ok &= Qin_RegSetValueExW(keys[i % kKeys], names[i % kKeys][i % kNamesPerKey].c_str(), 0, REG_DWORD,
                                         reinterpret_cast<BYTE*>(&value), 4) == 0;
            }
        });
        plainWriteSeconds += BestSeconds(1, [&] {
            for (int i = 0; i < kWrites / kWriteRounds; ++i) {
                // Flipping one byte per write, cycling through the bytes, gives each replacement
                // different contents.
                storeBytes[i % storeBytes.size()] ^= 1;
                ok &= host::WriteWholeFile(temporary.c_str(), storeBytes.data(), storeBytes.size(), true) &&
                      host::RenameObject(temporary.c_str(), plain.c_str());
            }
        });
    }

    for (HKEY key : keys)
        Qin_RegCloseKey(key);
    Registry_ResetForTest();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    // ok has collected the result of every registry and file call above.
    if (!ok || oursSum != mapSum) {
        std::fprintf(stderr, "the registry failed a call or read other values than the map\n");
        return 1;
    }
    std::printf("store: %zu bytes\n", storeBytes.size());
    std::printf("RegQueryValueExW: %.0f reads/s\n", kQueries / oursReadSeconds);
    std::printf("std::map: %.0f reads/s\n", kQueries / mapReadSeconds);
    std::printf("RegSetValueExW: %.0f writes/s\n", kWrites / oursWriteSeconds);
    std::printf("file replace: %.0f writes/s\n", kWrites / plainWriteSeconds);
    // These ratios are plain time over registry time, so above 1 means the registry is faster.
    std::printf("registry_write_vs_file_replace=%.3f\n", plainWriteSeconds / oursWriteSeconds);
    std::printf("registry_read_vs_map=%.3f\n", mapReadSeconds / oursReadSeconds);
    return 0;
}
