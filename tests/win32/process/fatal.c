/* FatalAppExit: the message is shown and the process ends with a failure
   status; nothing after the call runs. exit_test.sh judges it. */
#include <windows.h>

static void Say(const char *text)
{
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, lstrlenA(text), &written, NULL);
}

void entry(void)
{
    Say("fatal: before\n");
    FatalAppExitA(0, "The crystal archive is damaged.");
    Say("fatal: after\n");
    ExitProcess(0);
}
