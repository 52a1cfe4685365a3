/* WinINet against the test's python3 HTTP server on 127.0.0.1, which
   echoes the request it received: header tables, GET and POST, statuses
   and queries with short buffers, InternetOpenUrlA's URL forms, and the
   limits (redirects, a stalled server, a body past 64 MiB, header text
   that would smuggle a line, handles that are closed or invented), and
   responses cut off by the server closing the connection. */
#include "nettest.h"

#include <wininet.h>

static WORD gPort;
static HINTERNET gInternet;

/* "prefix" + decimal port + "suffix" (no C runtime, and user32 offers no
   wsprintf here); a null suffix: the prefix alone. */
static void Url(char *out, const char *prefix, DWORD port, const char *suffix)
{
    if (!suffix) {
        while (*prefix)
            *out++ = *prefix++;
        *out = 0;
        return;
    }
    char digits[12];
    int count = 0;
    do {
        digits[count++] = (char)('0' + port % 10);
        port /= 10;
    } while (port);
    while (*prefix)
        *out++ = *prefix++;
    while (count)
        *out++ = digits[--count];
    while (*suffix)
        *out++ = *suffix++;
    *out = 0;
}

static int Contains(const char *text, const char *part)
{
    for (; *text; ++text) {
        const char *a = text, *b = part;
        while (*b && *a == *b)
            ++a, ++b;
        if (!*b)
            return 1;
    }
    return 0;
}

/* The whole body of a sent request, terminated; its size in *size. */
static char *ReadAll(HINTERNET request, DWORD *size)
{
    static char body[65536];
    DWORD total = 0, got = 0;
    while (total < sizeof body - 1 && InternetReadFile(request, body + total, sizeof body - 1 - total, &got) && got)
        total += got;
    body[total] = 0;
    if (size)
        *size = total;
    return body;
}

static HINTERNET Open(const char *verb, const char *path, HINTERNET *connection)
{
    *connection = InternetConnectA(gInternet, "127.0.0.1", gPort, NULL, NULL, INTERNET_SERVICE_HTTP, 0, 0);
    return HttpOpenRequestA(*connection, verb, path, NULL, NULL, NULL, 0, 0);
}

static DWORD Status(HINTERNET request)
{
    DWORD status = 0, length = sizeof status;
    if (!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, NULL))
        return 0;
    return status;
}

static void HeaderTables(void)
{
    HINTERNET connection, request = Open("GET", "/echo/headers", &connection);
    CHECK(connection && request, "open-request");
    static const struct {
        const char *name;
        const char *text;
        DWORD modifiers;
        BOOL expected;
    } cases[] = {
        {"add", "X-Add: 1", HTTP_ADDREQ_FLAG_ADD, TRUE},
        {"add-if-new", "X-New: first", HTTP_ADDREQ_FLAG_ADD_IF_NEW, TRUE},
        {"add-if-new-again", "X-New: second", HTTP_ADDREQ_FLAG_ADD_IF_NEW, FALSE},
        {"coalesce-comma-a", "X-Comma: a", HTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA, TRUE},
        {"coalesce-comma-b", "X-Comma: b", HTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA, TRUE},
        {"coalesce-comma-a-again", "X-Comma: a", HTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA, TRUE},
        {"coalesce-semicolon", "X-Semi: x\r\nX-Semi: y", HTTP_ADDREQ_FLAG_COALESCE_WITH_SEMICOLON, TRUE},
        {"replace-existing", "X-Add: replaced", HTTP_ADDREQ_FLAG_REPLACE, TRUE},
        {"add-to-remove", "X-Gone: soon", HTTP_ADDREQ_FLAG_ADD, TRUE},
        {"replace-empty-removes", "X-Gone:", HTTP_ADDREQ_FLAG_REPLACE, TRUE},
        {"replace-missing", "X-Never: 1", HTTP_ADDREQ_FLAG_REPLACE, TRUE},
        {"lines-at-lf-and-cr", "X-Lf: 1\nX-Cr: 2\rX-CrLf: 3\r\n", HTTP_ADDREQ_FLAG_ADD, TRUE},
        {"modifiers-0", "X-Zero: 1", 0, FALSE},
        {"replace-two-lines", "X-Add: a\r\nX-Other: b", HTTP_ADDREQ_FLAG_REPLACE, FALSE},
        {"no-colon", "X-NoColon", HTTP_ADDREQ_FLAG_ADD, FALSE},
        {"name-with-space", "Bad Name: x", HTTP_ADDREQ_FLAG_ADD, FALSE},
        {"value-with-a-control-character", "X-Fine: 1\x0bX-Evil: 1", HTTP_ADDREQ_FLAG_ADD, FALSE},
        {"value-carrying-a-folded-line", "X-Safe: 1\n X-Evil: 1", HTTP_ADDREQ_FLAG_ADD, FALSE},
        {"replace-carrying-a-line", "X-Add: 1\nX-Evil: 1", HTTP_ADDREQ_FLAG_REPLACE, FALSE},
    };
    for (unsigned i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SetLastError(0);
        BOOL result = HttpAddRequestHeadersA(request, cases[i].text, (DWORD)-1, cases[i].modifiers);
        qintest_check(result == cases[i].expected && (result || GetLastError() == ERROR_INVALID_PARAMETER),
                      cases[i].name, "HttpAddRequestHeadersA", GetLastError());
    }
    CHECK(HttpSendRequestA(request, NULL, 0, NULL, 0), "send-with-headers");
    char *echo = ReadAll(request, NULL);
    CHECK(Contains(echo, "GET /echo/headers HTTP/1.1"), "echo-request-line");
    CHECK(Contains(echo, "X-Add: replaced\n") && !Contains(echo, "X-Add: 1"), "echo-replaced");
    CHECK(Contains(echo, "X-New: first\n") && !Contains(echo, "second"), "echo-add-if-new");
    CHECK(Contains(echo, "X-Comma: a,b\n"), "echo-coalesced-with-comma");
    CHECK(Contains(echo, "X-Semi: x;y\n"), "echo-coalesced-with-semicolon");
    CHECK(!Contains(echo, "X-Gone") && !Contains(echo, "X-Never"), "echo-removed-and-missing");
    CHECK(Contains(echo, "X-Lf: 1\n") && Contains(echo, "X-Cr: 2\n") && Contains(echo, "X-CrLf: 3\n"),
          "echo-each-line-end");
    /* A refused text adds none of its lines. */
    CHECK(!Contains(echo, "X-Evil") && !Contains(echo, "X-Zero") && !Contains(echo, "X-Safe"),
          "server-never-saw-the-smuggled-line");
    CHECK(Contains(echo, "User-Agent: nettest\n"), "echo-agent");
    InternetCloseHandle(request);
    InternetCloseHandle(connection);
}

static void PostAndQueries(void)
{
    HINTERNET connection, request = Open("POST", "/echo/form", &connection);
    static char form[] = "name=value&x=1";
    CHECK(HttpAddRequestHeadersA(request, "Content-Type: application/x-www-form-urlencoded", (DWORD)-1,
                                 HTTP_ADDREQ_FLAG_ADD),
          "post-content-type");
    CHECK(HttpSendRequestA(request, NULL, 0, form, sizeof form - 1), "post-send");
    DWORD size;
    char *echo = ReadAll(request, &size);
    CHECK(Contains(echo, "POST /echo/form HTTP/1.1") && Contains(echo, "\n\nname=value&x=1"), "post-echo");
    DWORD got = 99;
    CHECK(InternetReadFile(request, echo, 10, &got) && got == 0, "read-after-the-end");

    /* Status and Content-Length as numbers and text, with short buffers. */
    char text[16];
    DWORD number = 0, length = 2;
    CHECK(!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &number, &length, NULL) &&
              GetLastError() == ERROR_INSUFFICIENT_BUFFER && length == 4,
          "status-number-short-buffer");
    length = 3;
    CHECK(!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE, text, &length, NULL) &&
              GetLastError() == ERROR_INSUFFICIENT_BUFFER && length == 4,
          "status-text-3-bytes");
    length = 4;
    CHECK(HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE, text, &length, NULL) && length == 3 &&
              qintest_same(text, "200"),
          "status-text-4-bytes");
    length = sizeof number;
    CHECK(HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &number, &length, NULL) &&
              number == size && length == 4,
          "content-length-number");
    length = sizeof text;
    CHECK(HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH, text, &length, NULL) && length >= 2,
          "content-length-text");
    length = 1;
    CHECK(!HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH, text, &length, NULL) &&
              GetLastError() == ERROR_INSUFFICIENT_BUFFER && length >= 3,
          "content-length-text-short-buffer");
    length = sizeof text;
    CHECK(!HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_REQUEST_HEADERS, text, &length, NULL) &&
              GetLastError() == ERROR_INVALID_PARAMETER,
          "query-request-headers-refused");
    CHECK(!HttpQueryInfoA(request,
                          HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER | HTTP_QUERY_FLAG_SYSTEMTIME, text,
                          &length, NULL) &&
              GetLastError() == ERROR_INVALID_PARAMETER,
          "query-number-and-time-refused");
    InternetCloseHandle(request);
    InternetCloseHandle(connection);

    /* 404 is an answer, not a failure. */
    request = Open("GET", "/missing", &connection);
    CHECK(HttpSendRequestA(request, NULL, 0, NULL, 0), "status-404-answers-true");
    CHECK_EQ(Status(request), 404, "status-404");
    InternetCloseHandle(request);
    InternetCloseHandle(connection);

    /* A Content-Length past 32 bits is text, never a number. */
    request = Open("HEAD", "/long-length", &connection);
    CHECK(HttpSendRequestA(request, NULL, 0, NULL, 0), "head-long-length");
    length = sizeof number;
    CHECK(!HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &number, &length, NULL) &&
              GetLastError() == ERROR_HTTP_HEADER_NOT_FOUND,
          "content-length-beyond-32-bits");
    length = sizeof text;
    CHECK(HttpQueryInfoA(request, HTTP_QUERY_CONTENT_LENGTH, text, &length, NULL) &&
              qintest_same(text, "99999999999"),
          "content-length-beyond-32-bits-as-text");
    InternetCloseHandle(request);
    InternetCloseHandle(connection);

    /* Accept types are not sent: a request with them fails. */
    const char *accept[] = {"*/*", NULL};
    connection = InternetConnectA(gInternet, "127.0.0.1", gPort, NULL, NULL, INTERNET_SERVICE_HTTP, 0, 0);
    request = HttpOpenRequestA(connection, "GET", "/echo", NULL, NULL, accept, 0, 0);
    CHECK(!HttpSendRequestA(request, NULL, 0, NULL, 0) && GetLastError() == ERROR_INVALID_PARAMETER,
          "accept-types-refused");
    InternetCloseHandle(request);
    InternetCloseHandle(connection);
}

static void Urls(void)
{
    static const struct {
        const char *name;
        const char *prefix; /* then the server's port, then the suffix */
        const char *suffix;
        DWORD error;        /* 0: succeeds */
        const char *requestLine;
    } cases[] = {
        {"url-path-and-query", "http://127.0.0.1:", "/echo/a%20b?x=1&y=2", 0, "GET /echo/a%20b?x=1&y=2 HTTP/1.1"},
        {"url-no-path", "http://127.0.0.1:", "", 0, "GET / HTTP/1.1"},
        {"url-space-escaped", "http://127.0.0.1:", "/echo/a b", 0, "GET /echo/a%20b HTTP/1.1"},
        {"url-user-information", "http://user:secret@127.0.0.1:", "/echo", ERROR_INVALID_PARAMETER, NULL},
        {"url-https-user-port-8443", "https://user:pw@127.0.0.1:8443/", NULL, ERROR_INVALID_PARAMETER, NULL},
        {"url-ftp", "ftp://127.0.0.1:", "/", ERROR_INTERNET_UNRECOGNIZED_SCHEME, NULL},
        {"url-scheme-case", "HTTP://127.0.0.1:", "/", ERROR_INTERNET_UNRECOGNIZED_SCHEME, NULL},
        {"url-port-too-large", "http://127.0.0.1:99999/", NULL, ERROR_INTERNET_INVALID_URL, NULL},
        {"url-host-with-space", "http://bad host:", "/", ERROR_INTERNET_INVALID_URL, NULL},
        {"url-nothing-listens", "http://127.0.0.1:", "/", ERROR_INTERNET_CANNOT_CONNECT, NULL},
    };
    WORD closed = net_closed_port();
    for (unsigned i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        char url[128];
        Url(url, cases[i].prefix, cases[i].error == ERROR_INTERNET_CANNOT_CONNECT ? closed : gPort, cases[i].suffix);
        SetLastError(0);
        HINTERNET request = InternetOpenUrlA(gInternet, url, "X-From-Url: yes", (DWORD)-1, 0, 0);
        int ok;
        if (cases[i].error) {
            ok = !request && GetLastError() == cases[i].error;
        } else {
            char *echo = request ? ReadAll(request, NULL) : "";
            ok = request && Contains(echo, cases[i].requestLine) && Contains(echo, "X-From-Url: yes");
        }
        qintest_check(ok, cases[i].name, url, GetLastError());
        if (request)
            InternetCloseHandle(request);
    }
}

static void Limits(void)
{
    char url[128];
    Url(url, "http://127.0.0.1:", gPort, "/redirect-http");
    HINTERNET request = InternetOpenUrlA(gInternet, url, NULL, 0, 0, 0);
    CHECK(request && Status(request) == 200 && Contains(ReadAll(request, NULL), "GET /echo/redirected"),
          "redirect-to-http-followed");
    InternetCloseHandle(request);

    static const struct {
        const char *name;
        const char *path;
        DWORD error;
    } refused[] = {
        {"redirect-to-file-refused", "/redirect-file", ERROR_HTTP_REDIRECT_FAILED},
        {"redirect-to-ftp-refused", "/redirect-ftp", ERROR_HTTP_REDIRECT_FAILED},
        {"body-of-65-mib-fails", "/huge", ERROR_NOT_ENOUGH_MEMORY},
        {"unannounced-body-of-65-mib-fails", "/huge-unannounced", ERROR_NOT_ENOUGH_MEMORY},
    };
    for (unsigned i = 0; i < sizeof refused / sizeof refused[0]; ++i) {
        Url(url, "http://127.0.0.1:", gPort, refused[i].path);
        request = InternetOpenUrlA(gInternet, url, NULL, 0, 0, 0);
        qintest_check(!request && GetLastError() == refused[i].error, refused[i].name, url, GetLastError());
    }

    /* The server stalls after its headers for 30 s; a receive time-out of
       2 s ends the request long before that. */
    DWORD timeout = 2000;
    CHECK(InternetSetOptionA(gInternet, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout),
          "receive-timeout-set");
    CHECK(InternetSetOptionA(gInternet, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof timeout),
          "connect-timeout-set");
    CHECK(!InternetSetOptionA(gInternet, 77, &timeout, sizeof timeout), "other-options-not-set");
    Url(url, "http://127.0.0.1:", gPort, "/stall");
    DWORD start = GetTickCount();
    request = InternetOpenUrlA(gInternet, url, NULL, 0, 0, 0);
    DWORD elapsed = GetTickCount() - start;
    CHECK(!request && GetLastError() == ERROR_INTERNET_TIMEOUT, "stalled-server-times-out");
    qintest_check(elapsed >= 1500 && elapsed < 25000, "timeout-before-the-server-gives-up", "elapsed ms", elapsed);

    /* Handles closed or never given. */
    HINTERNET connection = InternetConnectA(gInternet, "127.0.0.1", gPort, NULL, NULL, INTERNET_SERVICE_HTTP, 0, 0);
    request = HttpOpenRequestA(connection, "GET", "/echo", NULL, NULL, NULL, 0, 0);
    CHECK(InternetCloseHandle(connection), "close-connection-first");
    CHECK(HttpSendRequestA(request, NULL, 0, NULL, 0) && Status(request) == 200,
          "request-outlives-its-connection-handle");
    CHECK(InternetCloseHandle(request), "close-request");
    DWORD got;
    char byte;
    CHECK(!InternetReadFile(request, &byte, 1, &got) && GetLastError() == ERROR_INVALID_HANDLE,
          "closed-handle-read-gives-6");
    CHECK(!InternetCloseHandle(request) && GetLastError() == ERROR_INVALID_HANDLE, "closed-handle-closed-again");
    CHECK(!HttpSendRequestA((HINTERNET)0x12345678, NULL, 0, NULL, 0) && GetLastError() == ERROR_INVALID_HANDLE,
          "invented-handle-gives-6");
    CHECK(!InternetConnectA(connection, "127.0.0.1", gPort, NULL, NULL, INTERNET_SERVICE_HTTP, 0, 0) &&
              GetLastError() == ERROR_INVALID_HANDLE,
          "closed-connection-handle");
    HINTERNET other = InternetConnectA(gInternet, "127.0.0.1", gPort, NULL, NULL, INTERNET_SERVICE_HTTP, 0, 0);
    CHECK(!InternetConnectA(other, "127.0.0.1", gPort, NULL, NULL, INTERNET_SERVICE_HTTP, 0, 0) &&
              GetLastError() == ERROR_INTERNET_INCORRECT_HANDLE_TYPE,
          "wrong-kind-of-handle");
    InternetCloseHandle(other);
}

/* Responses the server ends by closing the connection. One whose header
   block never reached its empty line is no response, sent either way: no
   handle, nothing to read or query. A body short of its length is cut off;
   whole responses keep their answers. */
static void CutResponses(void)
{
    static const struct {
        const char *path;
        const char *openUrlName, *sendName;
        DWORD error; /* 0: status 200 with this body and content type */
        const char *body, *contentType;
    } cases[] = {
        {"/cut-after-status", "open-url-cut-after-status-line", "send-cut-after-status-line",
         ERROR_HTTP_INVALID_SERVER_RESPONSE, NULL, NULL},
        {"/cut-after-header", "open-url-cut-after-a-header-line", "send-cut-after-a-header-line",
         ERROR_HTTP_INVALID_SERVER_RESPONSE, NULL, NULL},
        {"/cut-inside-header", "open-url-cut-inside-a-header-line", "send-cut-inside-a-header-line",
         ERROR_HTTP_INVALID_SERVER_RESPONSE, NULL, NULL},
        {"/cut-in-body", "open-url-body-short-of-its-length", "send-body-short-of-its-length",
         ERROR_INTERNET_CONNECTION_ABORTED, NULL, NULL},
        {"/whole", "open-url-whole-response", "send-whole-response", 0, "whole", "text/plain"},
        {"/no-headers", "open-url-no-header-lines", "send-no-header-lines", 0, "bare", ""},
    };
    for (unsigned i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        char url[128], type[64];
        DWORD length = sizeof type, got = 99;
        BYTE byte;
        Url(url, "http://127.0.0.1:", gPort, cases[i].path);
        SetLastError(0);
        HINTERNET request = InternetOpenUrlA(gInternet, url, NULL, 0, 0, 0);
        DWORD error = request ? 0 : GetLastError();
        int ok = error == cases[i].error;
        if (request) {
            type[0] = 0;
            HttpQueryInfoA(request, HTTP_QUERY_CONTENT_TYPE, type, &length, NULL);
            ok = ok && Status(request) == 200 && qintest_same(ReadAll(request, NULL), cases[i].body) &&
                 qintest_same(type, cases[i].contentType);
            InternetCloseHandle(request);
        }
        qintest_check(ok, cases[i].openUrlName, "InternetOpenUrlA: error or answer", error);

        HINTERNET connection;
        request = Open("GET", cases[i].path, &connection);
        SetLastError(0);
        BOOL sent = HttpSendRequestA(request, NULL, 0, NULL, 0);
        error = sent ? 0 : GetLastError();
        ok = error == cases[i].error;
        if (sent) {
            ok = ok && Status(request) == 200 && qintest_same(ReadAll(request, NULL), cases[i].body);
        } else {
            ok = ok && Status(request) == 0 && !InternetReadFile(request, &byte, 1, &got) && got == 99;
        }
        qintest_check(ok, cases[i].sendName, "HttpSendRequestA: error or answer", error);
        InternetCloseHandle(request);
        InternetCloseHandle(connection);
    }
}

void entry(void)
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    gPort = net_server_port("http");
    CHECK(gPort != 0, "http-port");
    gInternet = InternetOpenA("nettest", INTERNET_OPEN_TYPE_DIRECT, NULL, NULL, 0);
    CHECK(gInternet != NULL, "internet-open");
    HeaderTables();
    PostAndQueries();
    Urls();
    Limits();
    CutResponses();
    CHECK(InternetCloseHandle(gInternet), "internet-close");
    qintest_finish();
}
