// The application's answers to the window layer: host windows made by the
// main-thread service, the display state of the registered presenter, and
// hiding the application out of full screen.
#pragma once

// Installs the window layer and the application's services to it; at
// start-up, before game code runs.
void WindowLayerApplication_Install();
