/* The start-up benchmark's yardstick: the plainest i386 program. */
#include <stdio.h>

int main(void)
{
    puts("hello");
    return 0;
}
