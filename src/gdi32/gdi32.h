// Device contexts.
#pragma once

void HDC_DCInitialize();
