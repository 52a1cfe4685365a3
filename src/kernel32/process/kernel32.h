// kernel32's process-wide state.
#pragma once

// The shared locks and the main thread's record; before any other thread.
void InitKernel32();
