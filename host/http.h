// HTTP and HTTPS requests, performed whole: the request goes out, the
// final response's status, headers and body come back. Only http and
// https are spoken, redirects included; certificates and host names are
// always verified; proxies are those the environment names (http_proxy,
// https_proxy, no_proxy).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace host {

enum class HttpError {
    None,
    CannotConnect,
    TimedOut,
    NameNotResolved,
    UnknownCertificateAuthority,
    WrongHostName,
    SecureChannel,   // any other failure of the secure channel
    BodyTooLarge,
    RedirectRefused, // to another protocol, or too many
    ConnectionAborted,
    InvalidResponse,
    Other,
};

struct HttpRequest {
    std::string method = "GET";
    // HTTP/1.0 instead of 1.1.
    bool version10 = false;
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    const void* body = nullptr;
    std::size_t bodySize = 0;
    unsigned connectTimeoutMs = 60000;
    // The longest time without a byte received.
    unsigned receiveTimeoutMs = 60000;
    std::size_t maximumBodySize = 64u << 20;
    unsigned maximumRedirects = 10;
    // The certificate authorities to trust; empty: the host's own.
    std::string caFile;
};

struct HttpResponse {
    int status = 0;
    std::string statusText;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
};

class Http {
public:
    // `detail` (when given) receives the host library's own words on a
    // failure, for the log.
    static HttpError Perform(const HttpRequest& request, HttpResponse* response, std::string* detail = nullptr);
};

} // namespace host
