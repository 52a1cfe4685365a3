// Processor faults and structured exceptions.
#pragma once

void SetupArithmeticExceptionSignalHandler();
