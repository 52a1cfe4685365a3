/*
 * Reads the processor's clock and the battery count from sysfs and procfs text files. Each
 * function returns 0 where a file is missing or unparsable rather than failing.
 */
#include "host/machine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>

namespace host {

unsigned ProcessorClockMegahertz()
{
    if (std::FILE* file = std::fopen("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "re")) {
        unsigned long kilohertz = 0;
        bool read = std::fscanf(file, "%lu", &kilohertz) == 1;
        std::fclose(file);
        // cpufreq reports kilohertz, so 2400000 yields 2400 MHz; a reading below 1000 falls
        // through to /proc/cpuinfo.
        if (read && kilohertz >= 1000)
            return static_cast<unsigned>(kilohertz / 1000);
    }
    std::FILE* file = std::fopen("/proc/cpuinfo", "re");
    if (!file)
        return 0;
    char line[256];
    unsigned megahertz = 0;
    // Stops at the first "cpu MHz" line with a value in range: "cpu MHz : 2394.456" gives 2394,
    // while a value of 0 keeps the search going.
    while (!megahertz && std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, "cpu MHz", 7) != 0)
            continue;
        const char* colon = std::strchr(line, ':');
        double value = colon ? std::strtod(colon + 1, nullptr) : 0;
        if (value >= 1 && value < 1e6)
            megahertz = static_cast<unsigned>(value);
    }
    std::fclose(file);
    return megahertz;
}

unsigned BatteryCount()
{
    static constexpr char kSupplies[] = "/sys/class/power_supply";
    DIR* folder = opendir(kSupplies);
    if (!folder)
        return 0;
    unsigned count = 0;
    while (dirent* entry = readdir(folder)) {
        // Skips "." and "..", along with any other hidden entry.
        if (entry->d_name[0] == '.')
            continue;
        std::string path = std::string(kSupplies) + "/" + entry->d_name + "/type";
        std::FILE* file = std::fopen(path.c_str(), "re");
        if (!file)
            continue;
        char type[32] = {};
        bool read = std::fgets(type, sizeof type, file) != nullptr;
        std::fclose(file);
        // Only the exact type "Battery", with or without its newline, counts, so types such as
        // "Mains" or "USB" do not.
        if (read && std::strncmp(type, "Battery", 7) == 0 && (type[7] == '\n' || type[7] == 0))
            ++count;
    }
    closedir(folder);
    return count;
}

} // namespace host
