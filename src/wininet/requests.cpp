// Internet handles, connections and HTTP requests: headers the game adds,
// the request performed whole by the host's HTTP client, and the response
// read and queried from memory.
#include "common/fail.h"
#include "common/logging.h"
#include "host/environment.h"
#include "kernel32/threads/threads.h"
#include "wininet/internetHandles.h"
#include "wininet/internetUrls.h"
#include "wininet/wininet.h"

#include <cstdio>
#include <cstring>

namespace {

// Bodies larger than this fail: a server that never stops sending must not
// exhaust the address space.
constexpr std::size_t kMaximumBodySize = 64u << 20;

// Sets the error and logs it at warning level with its number; detail, when given, follows why in
// the message.
BOOL Fail(DWORD error, const char* why, const char* detail = "")
{
    return Qin_Fail(FALSE_, error, QIN_LOG_WARNING, "WININET: %s%s (%u)", why, detail, error);
}

// The same for calls that return a handle: null with the error set.
HINTERNET FailHandle(DWORD error, const char* why)
{
    return Qin_Fail<HINTERNET>(nullptr, error, QIN_LOG_WARNING, "WININET: %s (%u)", why, error);
}

// Case folding covers ASCII only, and the lengths must match: "user-agent" equals "User-Agent",
// but "User-Agents" does not.
bool SameIgnoringCase(const std::string& a, const char* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] + 32) : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] + 32) : b[i];
        if (x != y)
            return false;
    }
    return i == a.size() && !b[i];
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A header name is a token: no white space, separators or controls.
bool IsHeaderName(const std::string& name)
{
    if (name.empty())
        return false;
    for (unsigned char c : name)
        if (c <= ' ' || c >= 0x7F || std::strchr("()<>@,;:\\\"/[]?={}", c))
            return false;
    return true;
}

// A value may hold tabs but no other control character: nothing the game
// adds reaches the wire as a line of its own.
bool IsHeaderValue(const std::string& value)
{
    // Bytes 0x80 and above pass, so values in other encodings are kept as they are.
    for (unsigned char c : value)
        if ((c < ' ' && c != '\t') || c == 0x7F)
            return false;
    return true;
}

// Matches exactly and with case, returning the first header of that name; names added with
// HTTP_ADDREQ_FLAG_ADD can occur more than once.
RequestHeader* FindHeader(InternetRequest& request, const std::string& name)
{
    for (RequestHeader& header : request.headers)
        if (header.name == name)
            return &header;
    return nullptr;
}

// A value already present is not added again, so coalescing "gzip" twice leaves one "gzip".
void AddValue(RequestHeader& header, const std::string& value)
{
    for (const std::string& existing : header.values)
        if (existing == value)
            return;
    header.values.push_back(value);
}

// One "Name: value" line with the game's modifiers; 0 or the error.
DWORD AddSingleHeader(InternetRequest& request, const std::string& line, DWORD modifiers)
{
    // Empty lines, such as the one after a final line break, are skipped.
    if (line.empty())
        return 0;
    std::size_t colon = line.find(':');
    if (colon == std::string::npos)
        return ERROR_INVALID_PARAMETER;
    // The name is not trimmed: "Name : v" is refused because its name ends in a space.
    std::string name = line.substr(0, colon);
    std::size_t start = colon + 1;
    // Blanks are trimmed from both ends of the value only; "X:  a b " gives the value "a b".
    while (start < line.size() && IsBlank(line[start]))
        ++start;
    std::size_t end = line.size();
    while (end > start && IsBlank(line[end - 1]))
        --end;
    std::string value = line.substr(start, end - start);
    if (!IsHeaderName(name) || !IsHeaderValue(value))
        return ERROR_INVALID_PARAMETER;
    RequestHeader* existing = FindHeader(request, name);
    // Modifiers must be exactly one of these constants; combinations fall to default and are
    // refused.
    switch (modifiers) {
    case HTTP_ADDREQ_FLAG_ADD_IF_NEW:
        if (existing)
            return ERROR_INVALID_PARAMETER;
        [[fallthrough]];
    // Appends a separate entry even when the name exists, so that name is sent twice.
    case HTTP_ADDREQ_FLAG_ADD:
        request.headers.push_back({name, ',', {value}});
        return 0;
    case HTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA:
    case HTTP_ADDREQ_FLAG_COALESCE_WITH_SEMICOLON:
        if (!existing) {
            request.headers.push_back({name, ',', {}});
            existing = &request.headers.back();
        }
        // The separator of the whole header is the one given last, so coalescing with ';' after
        // ',' joins all its values with ';'.
        existing->separator = modifiers == HTTP_ADDREQ_FLAG_COALESCE_WITH_SEMICOLON ? ';' : ',';
        AddValue(*existing, value);
        return 0;
    case HTTP_ADDREQ_FLAG_REPLACE:
        if (!existing)
            return 0;
        if (!value.empty()) {
            existing->values.assign(1, value);
        } else {
            // The last header takes the removed one's place.
            *existing = std::move(request.headers.back());
            request.headers.pop_back();
        }
        return 0;
    default:
        return ERROR_INVALID_PARAMETER;
    }
}

// Header text of one or more lines, each ending at CR LF, CR or LF.
DWORD AddHeaders(InternetRequest& request, const std::string& text, DWORD modifiers)
{
    // Any CR or LF counts, so replace text that ends in a line break is refused as well.
    bool several = text.find_first_of("\r\n") != std::string::npos;
    if (several && modifiers == HTTP_ADDREQ_FLAG_REPLACE)
        return ERROR_INVALID_PARAMETER;
    // All lines or none: a refused line leaves the request as it was.
    std::vector<RequestHeader> before = request.headers;
    std::size_t at = 0;
    // "<=" lets the text after the last break be added, and a CR LF pair counts as one break: "A:
    // 1\r\nB: 2" adds "A: 1" and then "B: 2".
    while (at <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        if (DWORD error = AddSingleHeader(request, text.substr(at, end - at), modifiers)) {
            request.headers = std::move(before);
            return error;
        }
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        at = end + 1;
    }
    return 0;
}

std::string HeaderText(const char* headers, DWORD length)
{
    // 0xFFFFFFFF marks NUL-terminated text; any other length is a maximum, cut short at the first
    // NUL.
    if (length == 0xFFFFFFFF)
        return headers;
    std::size_t size = 0;
    while (size < length && headers[size])
        ++size;
    return std::string(headers, size);
}

DWORD ErrorOfHttp(host::HttpError error)
{
    switch (error) {
    case host::HttpError::None: return 0;
    case host::HttpError::CannotConnect: return ERROR_INTERNET_CANNOT_CONNECT;
    case host::HttpError::TimedOut: return ERROR_INTERNET_TIMEOUT;
    case host::HttpError::NameNotResolved: return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case host::HttpError::UnknownCertificateAuthority: return ERROR_INTERNET_INVALID_CA;
    case host::HttpError::WrongHostName: return ERROR_INTERNET_SEC_CERT_CN_INVALID;
    case host::HttpError::SecureChannel: return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    case host::HttpError::BodyTooLarge: return ERROR_NOT_ENOUGH_MEMORY;
    case host::HttpError::RedirectRefused: return ERROR_HTTP_REDIRECT_FAILED;
    case host::HttpError::ConnectionAborted: return ERROR_INTERNET_CONNECTION_ABORTED;
    case host::HttpError::InvalidResponse: return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case host::HttpError::Other: break;
    }
    // Other lands here, and so does any value the switch does not list.
    return ERROR_INTERNET_INTERNAL_ERROR;
}

// Performs the request and stores its response; 0 or the error.
DWORD SendRequest(InternetRequest& request, const void* body, DWORD bodySize)
{
    // Cleared first, so a failed send leaves no earlier response to read or query.
    request.hasResponse = false;
    request.response = host::HttpResponse{};
    request.readOffset = 0;
    const InternetConnection& connection = *request.connection;
    const InternetSession& internet = *connection.internet;
    // The first feature in this order that the handles use is named in the log; port 0 is refused
    // here, not in InternetConnectA.
    const char* unsupported = internet.flags                         ? "internet handles with flags"
                              : internet.hasProxy || internet.hasBypass ? "proxies of the game's own"
                              : connection.hasUser || connection.hasPassword ? "user names and passwords"
                              : request.hasAcceptTypes                 ? "accept types"
                              : request.hasReferrer                    ? "referrers"
                              : connection.port == 0                   ? "port 0"
                                                                       : nullptr;
    if (unsupported) {
        Qin_Log(QIN_LOG_WARNING, "WININET: HttpSendRequest: %s are not supported", unsupported);
        return ERROR_INVALID_PARAMETER;
    }
    host::HttpRequest out;
    out.method = request.verb;
    // Any other version here is HTTP/1.1, the only other one HttpOpenRequestA accepts.
    out.version10 = request.version == "HTTP/1.0";
    // Only the request's INTERNET_FLAG_SECURE chooses https; InternetOpenUrlA sets that flag for
    // an https URL.
    out.url = Urls_Compose((request.flags & INTERNET_FLAG_SECURE) != 0, connection.server, connection.port,
                           request.object);
    bool hasAgent = false;
    // Each header becomes one line with its values joined by its separator: "a" and "b" with ';'
    // give "a;b".
    for (const RequestHeader& header : request.headers) {
        std::string joined;
        for (const std::string& value : header.values) {
            if (!joined.empty())
                joined += header.separator;
            joined += value;
        }
        hasAgent = hasAgent || SameIgnoringCase(header.name, "User-Agent");
        out.headers.emplace_back(header.name, joined);
    }
    // The internet handle's agent goes first, and only when the game added no User-Agent header of
    // its own, whatever its case.
    if (!hasAgent && !internet.agent.empty())
        out.headers.insert(out.headers.begin(), {"User-Agent", internet.agent});
    out.body = body;
    out.bodySize = bodySize;
    // Looked up at send time, so a time-out set after the request was opened still applies.
    out.connectTimeoutMs = InternetHandles_ConnectTimeout(request);
    out.receiveTimeoutMs = InternetHandles_ReceiveTimeout(request);
    out.maximumBodySize = kMaximumBodySize;
    if (const char* authorities = host::EnvironmentValue("QIN_HTTP_CA_FILE"))
        out.caFile = authorities;
    std::string detail;
    // The whole exchange happens in this call, and the caller holds the request's lock throughout,
    // so other calls on this request wait for it.
    host::HttpError error = host::Http::Perform(out, &request.response, &detail);
    if (error != host::HttpError::None) {
        Qin_Log(QIN_LOG_WARNING, "HTTP read stream error %d!", static_cast<int>(error));
        Qin_Log(QIN_LOG_WARNING, "    description: %s %s failed: %s", request.verb.c_str(), out.url.c_str(),
                detail.c_str());
        // Reset again, so nothing Perform wrote before failing stays readable.
        request.response = host::HttpResponse{};
        return ErrorOfHttp(error);
    }
    Qin_Log(QIN_LOG_DEBUG, "WININET: %s %s answered %d with %u bytes", request.verb.c_str(), out.url.c_str(),
            request.response.status, static_cast<unsigned>(request.response.body.size()));
    request.hasResponse = true;
    return 0;
}

// When the response repeats a header, the last one of that name wins.
const std::string* ResponseHeader(const host::HttpResponse& response, const char* name)
{
    const std::string* found = nullptr;
    for (const auto& [headerName, value] : response.headers)
        if (SameIgnoringCase(headerName, name))
            found = &value;
    return found;
}

BOOL ReplyText(const std::string& text, void* buffer, DWORD* length)
{
    // Room is needed for the text and its NUL. For "200", a length of 3 fails and becomes 4; a
    // length of 4 copies "200" with its NUL and becomes 3.
    if (*length <= text.size()) {
        *length = static_cast<DWORD>(text.size() + 1);
        return Qin_Fail(FALSE_, ERROR_INSUFFICIENT_BUFFER, QIN_LOG_DEBUG, "WININET: HttpQueryInfo needs %u bytes",
                        *length);
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *length = static_cast<DWORD>(text.size());
    return TRUE_;
}

BOOL ReplyNumber(DWORD number, void* buffer, DWORD* length)
{
    // Numbers always take 4 bytes; a shorter buffer fails, and *length is set to the 4 it needs.
    if (*length < sizeof(DWORD)) {
        *length = sizeof(DWORD);
        return Qin_Fail(FALSE_, ERROR_INSUFFICIENT_BUFFER, QIN_LOG_DEBUG, "WININET: HttpQueryInfo needs 4 bytes");
    }
    std::memcpy(buffer, &number, sizeof number);
    *length = sizeof(DWORD);
    return TRUE_;
}

// Decimal digits only, and within 32 bits.
bool ParseDecimal(const std::string& text, DWORD* value)
{
    // More than ten digits cannot fit in 32 bits and are refused before any arithmetic;
    // "4294967296" has ten digits and is refused by the check below.
    if (text.empty() || text.size() > 10)
        return false;
    unsigned long long result = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + static_cast<unsigned>(c - '0');
    }
    if (result > 0xFFFFFFFFull)
        return false;
    *value = static_cast<DWORD>(result);
    return true;
}

// The option's buffer must hold at least a DWORD; its first four bytes are the time-out in
// milliseconds.
DWORD ReadTimeout(const void* buffer, DWORD length, DWORD* value)
{
    if (!buffer || length < sizeof(DWORD))
        return ERROR_INVALID_PARAMETER;
    std::memcpy(value, buffer, sizeof *value);
    // Requests stay bounded: "no limit" is ten minutes.
    constexpr DWORD kLongest = 600000;
    // For example, 0 and 900000 both become 600000, while 30000 stays.
    if (*value == 0 || *value > kLongest)
        *value = kLongest;
    return 0;
}

} // namespace

HINTERNET WINAPI Qin_InternetOpenA(const char* agent, DWORD access, const char* proxy, const char* bypass,
                                   DWORD flags)
{
    auto internet = std::make_shared<InternetSession>();
    if (agent) {
        internet->agent = agent;
        // The agent is checked as a header value because it may be sent as the User-Agent line.
        if (!IsHeaderValue(internet->agent))
            return FailHandle(ERROR_INVALID_PARAMETER, "InternetOpenA: an agent name with control characters");
    }
    internet->access = access;
    // Only whether a proxy or bypass list was given is kept. An empty string counts as none, and
    // either one makes later sends fail.
    internet->hasProxy = proxy && proxy[0];
    internet->hasBypass = bypass && bypass[0];
    // Any non-zero flags likewise make every request below this handle fail at send time.
    internet->flags = flags;
    return InternetHandles_Add(std::move(internet));
}

HINTERNET WINAPI Qin_InternetConnectA(HINTERNET handle, const char* server, INTERNET_PORT port, const char* user,
                                      const char* password, DWORD service, DWORD flags, DWORD_PTR)
{
    auto internet = InternetHandles_Find<InternetSession>(handle, "InternetConnectA");
    if (!internet)
        return nullptr;
    if (service != INTERNET_SERVICE_HTTP)
        return FailHandle(ERROR_INVALID_PARAMETER, "InternetConnectA: only the HTTP service is offered");
    // The host check keeps a server name from adding a path, port or user to the composed URL.
    if (!server || !Urls_IsHostName(server))
        return FailHandle(ERROR_INTERNET_INVALID_URL, "InternetConnectA: no usable server name");
    auto connection = std::make_shared<InternetConnection>();
    connection->internet = std::move(internet);
    connection->server = server;
    connection->port = port;
    connection->hasUser = user && user[0];
    connection->hasPassword = password && password[0];
    connection->flags = flags;
    return InternetHandles_Add(std::move(connection));
}

HINTERNET WINAPI Qin_HttpOpenRequestA(HINTERNET handle, const char* verb, const char* object, const char* version,
                                      const char* referrer, const char** acceptTypes, DWORD flags, DWORD_PTR)
{
    auto connection = InternetHandles_Find<InternetConnection>(handle, "HttpOpenRequestA");
    if (!connection)
        return nullptr;
    auto request = std::make_shared<InternetRequest>();
    // A null or empty verb keeps "GET", and a null or empty version keeps "HTTP/1.1".
    if (verb && verb[0]) {
        request->verb = verb;
        if (!IsHeaderName(request->verb))
            return FailHandle(ERROR_INVALID_PARAMETER, "HttpOpenRequestA: the verb is no token");
    }
    if (version && version[0]) {
        request->version = version;
        if (request->version != "HTTP/1.0" && request->version != "HTTP/1.1")
            return FailHandle(ERROR_INVALID_PARAMETER, "HttpOpenRequestA: only HTTP/1.0 and HTTP/1.1 are spoken");
    }
    if (object)
        request->object = object;
    request->hasReferrer = referrer && referrer[0];
    // Only the first entry is looked at: a list whose first entry is null counts as no accept
    // types.
    request->hasAcceptTypes = acceptTypes && acceptTypes[0];
    request->flags = flags;
    request->connection = std::move(connection);
    return InternetHandles_Add(std::move(request));
}

BOOL WINAPI Qin_HttpAddRequestHeadersA(HINTERNET handle, const char* headers, DWORD length, DWORD modifiers)
{
    auto request = InternetHandles_Find<InternetRequest>(handle, "HttpAddRequestHeadersA");
    if (!request)
        return FALSE_;
    if (!headers)
        return Fail(ERROR_INVALID_PARAMETER, "HttpAddRequestHeadersA without headers");
    // Taken after the checks, so a send, read or query running on this request finishes before the
    // headers change.
    std::lock_guard<std::mutex> guard(request->lock);
    if (DWORD error = AddHeaders(*request, HeaderText(headers, length), modifiers))
        return Fail(error, "HttpAddRequestHeadersA: refused header text or modifiers");
    return TRUE_;
}

BOOL WINAPI Qin_HttpSendRequestA(HINTERNET handle, const char* headers, DWORD length, void* optional,
                                 DWORD optionalLength)
{
    auto request = InternetHandles_Find<InternetRequest>(handle, "HttpSendRequestA");
    if (!request)
        return FALSE_;
    // Headers passed here are refused unless empty; HttpAddRequestHeadersA is the way to add them.
    if (headers && length && headers[0])
        return Fail(ERROR_INVALID_PARAMETER, "HttpSendRequestA: additional headers are not supported");
    // A body pointer with length 0 sends no body; a null pointer needs length 0.
    if (!optional && optionalLength)
        return Fail(ERROR_INVALID_PARAMETER, "HttpSendRequestA: a body length without a body");
    std::lock_guard<std::mutex> guard(request->lock);
    if (DWORD error = SendRequest(*request, optional, optionalLength))
        return Fail(error, "HttpSendRequestA failed");
    return TRUE_;
}

// Parses the URL, connects, opens a request for the URL's path, sends it and returns the request
// handle; on any failure no new handle is left open.
HINTERNET WINAPI Qin_InternetOpenUrlA(HINTERNET handle, const char* url, const char* headers, DWORD length,
                                      DWORD flags, DWORD_PTR context)
{
    auto internet = InternetHandles_Find<InternetSession>(handle, "InternetOpenUrlA");
    if (!internet)
        return nullptr;
    if (!url)
        return FailHandle(ERROR_INVALID_PARAMETER, "InternetOpenUrlA without a URL");
    ParsedUrl parsed;
    if (DWORD error = Urls_Parse(url, &parsed))
        return FailHandle(error, "InternetOpenUrlA: not an http or https URL");
    // https URLs get INTERNET_FLAG_SECURE, which the send uses to pick the scheme.
    if (parsed.secure)
        flags |= INTERNET_FLAG_SECURE;
    HINTERNET connection =
        Qin_InternetConnectA(handle, parsed.host.c_str(), parsed.port, parsed.hasUser ? parsed.user.c_str() : nullptr,
                             parsed.hasPassword ? parsed.password.c_str() : nullptr, INTERNET_SERVICE_HTTP, flags,
                             context);
    if (!connection)
        return nullptr;
    HINTERNET request = Qin_HttpOpenRequestA(connection, nullptr, parsed.path.c_str(), nullptr, nullptr, nullptr,
                                             flags, context);
    // The request holds its connection; its handle is not the game's.
    InternetHandles_Remove(connection);
    // The connection handle is gone either way, so a failed open leaves no handle behind.
    if (!request)
        return nullptr;
    // Headers go through HttpAddRequestHeadersA with HTTP_ADDREQ_FLAG_ADD, so each line is checked
    // there; the send runs only when that succeeds.
    bool sent = (!headers || !length || !headers[0] ||
                 Qin_HttpAddRequestHeadersA(request, headers, length, HTTP_ADDREQ_FLAG_ADD)) &&
                Qin_HttpSendRequestA(request, nullptr, 0, nullptr, 0);
    if (!sent) {
        // Saved around the removal so the caller sees the error of the step that failed.
        DWORD error = Qin_GetLastError();
        InternetHandles_Remove(request);
        Qin_SetLastError(error);
        return nullptr;
    }
    return request;
}

BOOL WINAPI Qin_HttpQueryInfoA(HINTERNET handle, DWORD level, void* buffer, DWORD* length, DWORD*)
{
    auto request = InternetHandles_Find<InternetRequest>(handle, "HttpQueryInfoA");
    if (!request)
        return FALSE_;
    if (!buffer || !length)
        return Fail(ERROR_INVALID_PARAMETER, "HttpQueryInfoA without a buffer or a length");
    bool asNumber = level & HTTP_QUERY_FLAG_NUMBER;
    bool asTime = level & HTTP_QUERY_FLAG_SYSTEMTIME;
    // Request headers are never answered; only the response is kept.
    if ((level & HTTP_QUERY_FLAG_REQUEST_HEADERS) || (asNumber && asTime))
        return Fail(ERROR_INVALID_PARAMETER, "HttpQueryInfoA: request headers, or a number and a time at once");
    std::lock_guard<std::mutex> guard(request->lock);
    // hasResponse is only set by a send that succeeded.
    if (!request->hasResponse)
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE, "HttpQueryInfoA before a response");
    const host::HttpResponse& response = request->response;
    DWORD info = level & ~HTTP_QUERY_MODIFIER_FLAGS_MASK;
    if (asTime)
        return Fail(ERROR_HTTP_HEADER_NOT_FOUND, "HttpQueryInfoA: no header is answered as a time");
    switch (info) {
    case HTTP_QUERY_STATUS_CODE:
        if (asNumber)
            return ReplyNumber(static_cast<DWORD>(response.status), buffer, length);
        return ReplyText(std::to_string(response.status), buffer, length);
    case HTTP_QUERY_STATUS_TEXT:
        if (asNumber)
            return Fail(ERROR_HTTP_HEADER_NOT_FOUND, "HttpQueryInfoA: the status text is no number");
        return ReplyText(response.statusText, buffer, length);
    case HTTP_QUERY_CONTENT_LENGTH:
    // Names are looked up without regard to case. Content-Type asked as a number fails unless its
    // value is all digits.
    case HTTP_QUERY_CONTENT_TYPE: {
        const std::string* value =
            ResponseHeader(response, info == HTTP_QUERY_CONTENT_LENGTH ? "Content-Length" : "Content-Type");
        if (!value)
            return Fail(ERROR_HTTP_HEADER_NOT_FOUND, "HttpQueryInfoA: the response has no such header");
        if (!asNumber)
            return ReplyText(*value, buffer, length);
        DWORD number;
        // "1024" gives 1024; "12 " or "-1" fail with ERROR_HTTP_HEADER_NOT_FOUND, as if the header
        // were absent.
        if (!ParseDecimal(*value, &number))
            return Fail(ERROR_HTTP_HEADER_NOT_FOUND, "HttpQueryInfoA: not a 32-bit decimal number: ",
                        value->c_str());
        return ReplyNumber(number, buffer, length);
    }
    default:
        // The message tells a known level that is not answered apart from a number above
        // HTTP_QUERY_MAX; both fail the same way.
        Qin_Log(QIN_LOG_WARNING,
                info <= HTTP_QUERY_MAX ? "Unhandled info level %u in QueryInfo(). Add code to handle it."
                                       : "Unknown info level %u in QueryInfo()!",
                info);
        return Qin_Fail(FALSE_, ERROR_HTTP_HEADER_NOT_FOUND, QIN_LOG_DEBUG, "WININET: no answer");
    }
}

BOOL WINAPI Qin_InternetReadFile(HINTERNET handle, void* buffer, DWORD count, DWORD* read)
{
    auto request = InternetHandles_Find<InternetRequest>(handle, "InternetReadFile");
    if (!request)
        return FALSE_;
    // A null buffer is allowed with a count of 0, which only reports 0 bytes read.
    if (!read || (!buffer && count))
        return Fail(ERROR_INVALID_PARAMETER, "InternetReadFile without a buffer or a count pointer");
    std::lock_guard<std::mutex> guard(request->lock);
    if (!request->hasResponse)
        return Fail(ERROR_INTERNET_INCORRECT_HANDLE_STATE, "InternetReadFile before a response");
    const std::vector<std::uint8_t>& body = request->response.body;
    std::size_t left = body.size() - request->readOffset;
    // For a 10-byte body read at offset 8 with count 4, 2 bytes are copied; the next read copies 0
    // and still returns TRUE, marking the end of the body.
    std::size_t size = count < left ? count : left;
    if (size)
        std::memcpy(buffer, body.data() + request->readOffset, size);
    request->readOffset += size;
    *read = static_cast<DWORD>(size);
    return TRUE_;
}

BOOL WINAPI Qin_InternetCloseHandle(HINTERNET handle)
{
    // A null handle is closed without error.
    if (!handle)
        return TRUE_;
    // Any kind of handle closes here; a second close of the same value fails with
    // ERROR_INVALID_HANDLE, since values are not reused.
    if (!InternetHandles_Remove(handle))
        return Fail(ERROR_INVALID_HANDLE, "InternetCloseHandle of no open handle");
    return TRUE_;
}

BOOL WINAPI Qin_InternetSetOptionA(HINTERNET handle, DWORD option, void* buffer, DWORD length)
{
    // Every other option fails with ERROR_INTERNET_INVALID_OPTION, logged at debug level only.
    if (option != INTERNET_OPTION_CONNECT_TIMEOUT && option != INTERNET_OPTION_RECEIVE_TIMEOUT)
        return Qin_Fail(FALSE_, ERROR_INTERNET_INVALID_OPTION, QIN_LOG_DEBUG,
                        "WININET: InternetSetOptionA(%u) is not supported", option);
    DWORD value;
    if (DWORD error = ReadTimeout(buffer, length, &value))
        return Fail(error, "InternetSetOptionA: a time-out is a DWORD");
    bool connect = option == INTERNET_OPTION_CONNECT_TIMEOUT;
    // A null handle sets the process-wide default for this one option; 0 is passed for the other,
    // so it stays as it was.
    if (!handle) {
        InternetHandles_SetDefaultTimeouts(connect ? value : 0, connect ? 0 : value);
        return TRUE_;
    }
    // Any kind of handle is accepted; the value reaches the requests below it through
    // InternetHandles_ConnectTimeout and InternetHandles_ReceiveTimeout.
    auto object = InternetHandles_Find(handle, "InternetSetOptionA");
    if (!object)
        return FALSE_;
    (connect ? object->connectTimeoutMs : object->receiveTimeoutMs) = value;
    return TRUE_;
}
