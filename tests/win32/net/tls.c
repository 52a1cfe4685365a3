/* HTTPS against the test's python3 TLS servers on 127.0.0.1, whose
   certificates a CA of the test's own signed: one for 127.0.0.1 and one
   for another host name. Without the CA setting the first is refused as
   any self-signed local server is (12045); with QIN_HTTP_CA_FILE naming
   the CA it answers, and the second is still refused for its name
   (12038). netdata\ports.ini says which run this is (ca=0 or 1). */
#include "nettest.h"

#include <wininet.h>

static HINTERNET Get(HINTERNET internet, WORD port)
{
    char url[64] = "https://127.0.0.1:";
    char *at = url;
    while (*at)
        ++at;
    char digits[8];
    int count = 0;
    do {
        digits[count++] = (char)('0' + port % 10);
        port /= 10;
    } while (port);
    while (count)
        *at++ = digits[--count];
    const char *path = "/echo/secure";
    while (*path)
        *at++ = *path++;
    *at = 0;
    return InternetOpenUrlA(internet, url, NULL, 0, 0, 0);
}

void entry(void)
{
    int withAuthority = GetPrivateProfileIntA("ports", "ca", -1, "netdata\\ports.ini");
    WORD good = net_server_port("https"), wrong = net_server_port("wrongname");
    CHECK(withAuthority >= 0 && good && wrong, "servers-and-run");
    HINTERNET internet = InternetOpenA("tlstest", INTERNET_OPEN_TYPE_DIRECT, NULL, NULL, 0);
    HINTERNET request = Get(internet, good);
    if (withAuthority) {
        DWORD status = 0, length = sizeof status, read = 0;
        char body[256];
        CHECK(request != NULL, "https-with-the-test-ca");
        CHECK(request && HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length,
                                        NULL) && status == 200,
              "https-status-200");
        CHECK(request && InternetReadFile(request, body, sizeof body, &read) && read > 20 &&
                  qintest_same_bytes(body, "GET /echo/secure HTTP/1.1", 25),
              "https-body");
        InternetCloseHandle(request);
        request = Get(internet, wrong);
        CHECK_EQ(request ? 0 : GetLastError(), ERROR_INTERNET_SEC_CERT_CN_INVALID, "https-other-host-name-refused");
    } else {
        CHECK_EQ(request ? 0 : GetLastError(), ERROR_INTERNET_INVALID_CA, "https-unknown-ca-refused");
    }
    if (request)
        InternetCloseHandle(request);
    InternetCloseHandle(internet);
    qintest_finish();
}
