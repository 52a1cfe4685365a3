// The Direct3D 8 cost of a draw for ddraw_blt_bench: the packed program
// d3d8draws (d3d8draws/) run by the runtime reports the median
// microseconds of a frame of 10,000 DrawIndexedPrimitive calls with state
// changes through a Direct3D 8 device and through a Direct3D 9 device.
#pragma once

#include "benchSpawn.h"

#include <string>

// False when the program could not run or report.
inline bool D3D8DrawCost(double* d3d8Us, double* d3d9Us)
{
    std::string log = RunGameForLog(QIN_EMULATOR, QIN_D3D8_DRAW_GAME "/grylhold", {"SDL_VIDEODRIVER=offscreen"});
    return GameFigure(log, "d3d8_us", d3d8Us) && GameFigure(log, "d3d9_us", d3d9Us);
}
