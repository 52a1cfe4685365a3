// The host application's commands: Copy, Paste and Cut for the game, full
// screen, minimize, hide, the manual and the settings window. Linux has no
// application menu, so they are bound to keys with Super (the runtime's
// Command key):
//   Super+C, Super+V, Super+X   Copy, Paste, Cut: Control with the letter
//                               reaches the game (also with Control held)
//   Super+F, Alt+Enter          full screen on and off
//   Super+M                     minimizes the game's window
//   Super+H                     hides the game (applicationHiding.h);
//                               again, or restoring a window, shows it
//   Super+/                     opens the game's manual
//   Super+,                     the settings window
// Everything here runs on the main thread.
#pragma once

#include "host/event.h"

// The key the user pressed or released, after the game's low-level input
// paths saw it. True when it was a command's: the windows do not get it
// then (nor the release of a key whose press gave a command, except the
// edit commands' letters, which the game is told are still held).
bool ApplicationCommands_HandleKey(const host::Event& event);
// Called every turn of the main loop: the key sequences of the edit
// commands go on, each step at its time, without holding the loop.
void ApplicationCommands_RunDueSteps();
// Whether an edit command's keys are still on their way.
bool ApplicationCommands_HasPendingSteps();

// The commands.
void ApplicationCommands_Copy();
void ApplicationCommands_Paste();
void ApplicationCommands_Cut();
void ApplicationCommands_ToggleFullscreen();
void ApplicationCommands_MinimizeMainWindow();
void ApplicationCommands_OpenGameManual();
void ApplicationCommands_EvaluateSettingsDialog();
