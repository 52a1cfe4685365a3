#include "host/machine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host {

unsigned ProcessorClockMegahertz()
{
    if (std::FILE* file = std::fopen("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "re")) {
        unsigned long kilohertz = 0;
        bool read = std::fscanf(file, "%lu", &kilohertz) == 1;
        std::fclose(file);
        if (read && kilohertz >= 1000)
            return static_cast<unsigned>(kilohertz / 1000);
    }
    std::FILE* file = std::fopen("/proc/cpuinfo", "re");
    if (!file)
        return 0;
    char line[256];
    unsigned megahertz = 0;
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

} // namespace host
