// What the host tells about its processors and the account running us.
#pragma once

#include <string>

namespace host {

// The first processor's top clock rate in MHz: the kernel's cpufreq
// figure, else "cpu MHz" of /proc/cpuinfo; 0 when the host tells neither.
unsigned ProcessorClockMegahertz();

// The login name of the account the process runs as (its passwd entry's
// name, never the full personal name); empty when the account has no
// passwd entry, as a uid mapped into a container often has none.
std::string LoginName();

} // namespace host
