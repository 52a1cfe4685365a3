// The host main thread's loop and the services it performs for others.
#pragma once

// Runs until the main game thread has ended.
void MainThread_RunLoop();
