// The host process's environment variables.
#pragma once

namespace host {

// The variable's value, or null when it is not set. The text stays valid
// until the environment changes.
const char* EnvironmentValue(const char* name);

} // namespace host
