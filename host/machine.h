// What the host tells about its processors.
#pragma once

#include <string>

namespace host {

// The first processor's top clock rate in MHz: the kernel's cpufreq
// figure, else "cpu MHz" of /proc/cpuinfo; 0 when the host tells neither.
unsigned ProcessorClockMegahertz();

} // namespace host
