// URL parsing and composing for WinINet requests.
#include "wininet/internetUrls.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Case-sensitive; text shorter than the prefix compares unequal at its terminator.
bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Characters a path and query may carry as they are.
bool KeptInPath(unsigned char c)
{
    if (c >= 'a' && c <= 'z')
        return true;
    if (c >= 'A' && c <= 'Z')
        return true;
    if (c >= '0' && c <= '9')
        return true;
    // strchr also finds the terminating NUL, hence the check for 0. '%' is kept, so escapes
    // already in the object pass through unchanged.
    return std::strchr("-._~!$&'()*+,;=:@/?%", c) != nullptr && c != 0;
}

} // namespace

bool Urls_IsHostName(const std::string& host)
{
    if (host.empty() || host.size() > 255)
        return false;
    // A bracketed address needs at least one character between the brackets, each a hex digit, ':'
    // or '.'; "[]" is refused.
    if (host.front() == '[') {
        if (host.back() != ']' || host.size() < 3)
            return false;
        for (std::size_t i = 1; i + 1 < host.size(); ++i) {
            unsigned char c = host[i];
            if (!(std::isxdigit(c) || c == ':' || c == '.'))
                return false;
        }
        return true;
    }
    for (unsigned char c : host)
        if (!(std::isalnum(c) || c == '-' || c == '.' || c == '_'))
            return false;
    return true;
}

DWORD Urls_Parse(const char* url, ParsedUrl* parsed)
{
    *parsed = ParsedUrl{};
    const char* rest;
    if (StartsWith(url, "http://")) {
        rest = url + 7;
    } else if (StartsWith(url, "https://")) {
        rest = url + 8;
        parsed->secure = true;
    } else {
        return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    }
    const char* slash = std::strchr(rest, '/');
    std::string authority = slash ? std::string(rest, slash) : std::string(rest);
    parsed->path = slash ? slash : "";
    // The last '@' splits the user part from the host, so "u:p@x@host" gives the password "p@x".
    std::size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        std::string information = authority.substr(0, at);
        authority.erase(0, at + 1);
        std::size_t colon = information.find(':');
        parsed->user = information.substr(0, colon);
        parsed->hasUser = true;
        if (colon != std::string::npos) {
            parsed->password = information.substr(colon + 1);
            parsed->hasPassword = true;
        }
    }
    std::size_t portAt = authority.rfind(':');
    // A ':' followed later by ']' lies inside a bracketed IPv6 address and does not start a port.
    if (portAt != std::string::npos && authority.find(']', portAt) == std::string::npos) {
        std::string digits = authority.substr(portAt + 1);
        authority.resize(portAt);
        unsigned long port = 0;
        for (char c : digits) {
            // The check before each multiply keeps port from overflowing on long digit runs. An
            // empty run after ':' leaves 0, which becomes the scheme's default below.
            if (c < '0' || c > '9' || port > 65535)
                return ERROR_INTERNET_INVALID_URL;
            port = port * 10 + static_cast<unsigned>(c - '0');
        }
        if (port > 65535)
            return ERROR_INTERNET_INVALID_URL;
        parsed->port = static_cast<INTERNET_PORT>(port);
    }
    if (!Urls_IsHostName(authority))
        return ERROR_INTERNET_INVALID_URL;
    parsed->host = authority;
    if (parsed->port == 0)
        parsed->port = parsed->secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    return 0;
}

std::string Urls_Compose(bool secure, const std::string& host, INTERNET_PORT port, const std::string& object)
{
    std::string url = secure ? "https://" : "http://";
    url += host;
    if (port != (secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT))
        url += ":" + std::to_string(port);
    if (object.empty() || object.front() != '/')
        url += '/';
    for (unsigned char c : object) {
        if (KeptInPath(c)) {
            url += static_cast<char>(c);
        } else {
            // Three characters and the NUL: '%' and two hex digits.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            url += escaped;
        }
    }
    return url;
}
