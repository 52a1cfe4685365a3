/*
 * Reads environment variables straight through the C library's getenv.
 */
#include "host/environment.h"

#include <cstdlib>

namespace host {

const char* EnvironmentValue(const char* name)
{
    return std::getenv(name);
}

} // namespace host
