/* The smallest program the loader must run: kernel32 output and exit. */
#include "qintest.h"

void entry(void)
{
    CHECK(GetStdHandle(STD_OUTPUT_HANDLE) != NULL, "stdout-handle");
    CHECK_EQ(GetLastError(), 0, "no-error-at-start");
    qintest_finish();
}
