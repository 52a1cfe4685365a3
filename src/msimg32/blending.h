// msimg32.dll's blending and gradient functions: they draw nothing and
// answer failure, so a game draws its own way: X(name, result, argument
// count).
#pragma once

#include "common/wintypes.h"
#include "user32/fixedResults.h"

#define QIN_MSIMG32_FIXED_RESULTS(X) X(AlphaBlend, 0, 11) X(TransparentBlt, 0, 11) X(GradientFill, 0, 6)

QIN_MSIMG32_FIXED_RESULTS(QIN_USER32_DECLARE_FIXED_RESULT)
