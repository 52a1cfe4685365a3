/* Writes values V0, V1, V2, ... under HKCU\Software\TestCo\Kill and, after
   each RegSetValueEx returns, the count written so far into count.txt
   beside it, until kill_during_write.sh kills the runtime. The count has a
   fixed width: the killer reads the file while it is rewritten in place,
   and a read that takes the start of one count and the end of the next can
   then never be larger than the newer count. */
#include "qintest.h"

static void Decimal(char *out, DWORD n)
{
    char digits[12];
    int count = 0;
    do {
        digits[count++] = (char)('0' + n % 10);
        n /= 10;
    } while (n);
    while (count)
        *out++ = digits[--count];
    *out = 0;
}

/* Ten digits, leading zeros. */
static void FixedDecimal(char *out, DWORD n)
{
    for (int at = 9; at >= 0; --at, n /= 10)
        out[at] = (char)('0' + n % 10);
    out[10] = 0;
}

void entry(void)
{
    HKEY key = NULL;
    CHECK_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\TestCo\\Kill", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL),
             0, "create-kill-key");
    for (DWORD i = 0; i < 100000; ++i) {
        char name[16] = "V", count[16];
        Decimal(name + 1, i);
        DWORD data[4] = {i, i ^ 0xA5A5A5A5u, i * 7, 0xC0FFEE00u + (i & 0xFF)};
        if (RegSetValueExA(key, name, 0, REG_BINARY, (const BYTE *)data, sizeof data) != 0) {
            CHECK(0, "write-value");
            break;
        }
        FixedDecimal(count, i + 1);
        qintest_write_file("count.txt", count, 10);
    }
    qintest_finish();
}
