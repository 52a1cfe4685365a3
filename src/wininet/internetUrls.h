// URLs of WinINet requests: the one the host is asked for, and the parts
// of one the game hands to InternetOpenUrlA.
#pragma once

#include "common/wininet.h"

#include <string>

struct ParsedUrl {
    bool secure = false;
    bool hasUser = false;
    bool hasPassword = false;
    std::string user;
    std::string password;
    std::string host;
    INTERNET_PORT port = 0;
    // From the first '/' on; empty when the URL has none.
    std::string path;
};

// "http://" or "https://" (exact case), optional "user[:password]@", the
// host, an optional decimal port (missing or 0: the scheme's), the path.
// 0, or ERROR_INTERNET_UNRECOGNIZED_SCHEME or ERROR_INTERNET_INVALID_URL.
DWORD Urls_Parse(const char* url, ParsedUrl* parsed);
// A host name, an IPv4 address or a bracketed IPv6 address: nothing that
// could end the authority part of a URL early.
bool Urls_IsHostName(const std::string& host);
// The URL of a request: scheme, host, the port unless it is the scheme's
// default, and the object name with every character a URL may not carry
// as it is percent-escaped, resolved against the server root.
std::string Urls_Compose(bool secure, const std::string& host, INTERNET_PORT port, const std::string& object);
