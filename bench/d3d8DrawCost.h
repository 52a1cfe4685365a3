// The Direct3D 8 cost of a draw for ddraw_blt_bench: the packed program
// d3d8draws (d3d8draws/) run by the runtime reports the median
// microseconds of a frame of 10,000 DrawIndexedPrimitive calls with state
// changes through a Direct3D 8 device and through a Direct3D 9 device.
#pragma once

#include "benchSpawn.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// False when the program could not run or report.
inline bool D3D8DrawCost(double* d3d8Us, double* d3d9Us)
{
    char pattern[] = "/tmp/qin-d3d8-draws-XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    std::string data = std::string(pattern) + "/data";
    bool ran = RunQuietly(QIN_EMULATOR, QIN_D3D8_DRAW_GAME "/grylhold",
                          {"XDG_DATA_HOME=" + data, "SDL_VIDEODRIVER=offscreen"});
    std::ifstream log(data + "/Grylhold/Logs/qin.txt");
    std::stringstream text;
    text << log.rdbuf();
    auto figure = [&](const char* name, double* out) {
        const std::string marker = std::string("Game stdout/err: ") + name + " ";
        size_t at = text.str().find(marker);
        if (at == std::string::npos)
            return false;
        *out = std::atof(text.str().c_str() + at + marker.size());
        return true;
    };
    bool found = ran && figure("d3d8_us", d3d8Us) && figure("d3d9_us", d3d9Us);
    std::string command = "rm -rf '" + std::string(pattern) + "'";
    return std::system(command.c_str()) == 0 && found;
}
