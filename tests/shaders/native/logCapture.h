// The lines the build machine's translator logged, for its tests.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> LogCapture_Lines();
void LogCapture_Clear();
