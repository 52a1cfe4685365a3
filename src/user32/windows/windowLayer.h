// Start-up of the window layer: its services for the application and for
// the wait engine take the place of the neutral ones.
#pragma once

void User32_Install();
