/* CryptGenRandom when the host's random source fails (the test runs the
   runtime under a filter that makes getrandom fail): FALSE with NTE_FAIL,
   never TRUE over bytes that are not random. */
#include "qintest.h"

#include <wincrypt.h>

void entry(void)
{
    HCRYPTPROV provider = 0;
    CHECK(CryptAcquireContextA(&provider, NULL, NULL, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT), "context");
    BYTE buffer[32];
    SetLastError(0);
    CHECK(!CryptGenRandom(provider, sizeof buffer, buffer) && GetLastError() == (DWORD)NTE_FAIL,
          "random-source-failure-reported");
    CHECK_EQ(CryptGenRandom(provider, 0, buffer), TRUE, "no-bytes-asked-none-needed");
    qintest_finish();
}
