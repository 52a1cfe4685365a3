// The makers of each family of built-in controls (one file per family).
#pragma once

#include "user32/controls/control.h"
#include "user32/controls/procedures.h"

std::unique_ptr<Qin_Control> Button_Create(ControlKind kind, Qin_Window* window);
std::unique_ptr<Qin_Control> GroupBox_Create(Qin_Window* window);
std::unique_ptr<Qin_Control> StaticText_Create(Qin_Window* window);
std::unique_ptr<Qin_Control> StaticBitmap_Create(Qin_Window* window);
std::unique_ptr<Qin_Control> EditField_Create(Qin_Window* window);
std::unique_ptr<Qin_Control> ComboBox_Create(Qin_Window* window);
std::unique_ptr<Qin_Control> Slider_Create(Qin_Window* window);
std::unique_ptr<Qin_Control> ProgressBar_Create(Qin_Window* window);

// A push button of a dialog pressed by Return; false for any other control.
bool Button_PressAsDefault(Qin_Control* control);
