// What the host tells about its processors and its power supply.
#pragma once

#include <string>

namespace host {

// The first processor's top clock rate in MHz: the kernel's cpufreq
// figure, else "cpu MHz" of /proc/cpuinfo; 0 when the host tells neither.
unsigned ProcessorClockMegahertz();

// The batteries the host has (power supplies of the battery type); 0 on a
// machine without, or when the host does not tell.
unsigned BatteryCount();

} // namespace host
