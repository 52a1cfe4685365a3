#include "user32/messages/timers.h"

void Timers_ForgetWindow(Qin_Window*)
{
}
