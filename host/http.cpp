// HTTP over libcurl's easy interface. The runtime owns the process's
// signals, so libcurl is told never to use them; a stalled transfer ends by
// the progress callback, a body past its limit by the write callback.
#include "host/http.h"

#include "host/clock.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <mutex>

namespace host {

namespace {

// libcurl and the score of libraries behind it (TLS, Kerberos, LDAP and
// more) are loaded on the first request, not at start-up: linking them
// costs every start tens of milliseconds under the emulator, for requests
// most games never make. The members drop libcurl's prefix, whose names
// its header also defines as type-checking macros.
#define QIN_CURL_FUNCTIONS(F)                                                                    \
    F(global_init)                                                                               \
    F(easy_init)                                                                                 \
    F(easy_setopt)                                                                               \
    F(easy_perform)                                                                              \
    F(easy_getinfo)                                                                              \
    F(easy_cleanup)                                                                              \
    F(easy_strerror)                                                                             \
    F(slist_append)                                                                              \
    F(slist_free_all)                                                                            \
    F(strequal)

struct Curl {
#define QIN_DECLARE_CURL(name) decltype(&::curl_##name) name = nullptr;
    QIN_CURL_FUNCTIONS(QIN_DECLARE_CURL)
#undef QIN_DECLARE_CURL
    CURLcode initialised = CURLE_FAILED_INIT;
};

// Loaded and initialised once, by the first request; never unloaded.
const Curl* LoadCurl()
{
    static Curl curl;
    static std::once_flag once;
    std::call_once(once, [] {
        void* library = dlopen(QIN_SONAME_CURL, RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return;
        bool complete = true;
#define QIN_LOAD_CURL(name)                                                           \
    curl.name = reinterpret_cast<decltype(curl.name)>(dlsym(library, "curl_" #name)); \
    complete = complete && curl.name;
        QIN_CURL_FUNCTIONS(QIN_LOAD_CURL)
#undef QIN_LOAD_CURL
        if (complete)
            curl.initialised = curl.global_init(CURL_GLOBAL_DEFAULT);
    });
    return curl.easy_init ? &curl : nullptr;
}

struct Transfer {
    const HttpRequest* request;
    HttpResponse* response;
    bool connected = false;
    bool stalled = false;
    bool tooLarge = false;
    // Whether the last response's header block reached its blank line: a
    // peer that closes inside it leaves libcurl content (it takes the
    // close as the end of a body it never saw), but there is no response.
    bool headersEnded = false;
    std::uint64_t lastProgressNs = 0;
    curl_off_t lastUploaded = 0;
};

void NoteProgress(Transfer& transfer)
{
    transfer.lastProgressNs = Clock::MonotonicNanoseconds();
}

size_t OnBody(char* data, size_t size, size_t count, void* context)
{
    auto& transfer = *static_cast<Transfer*>(context);
    size_t bytes = size * count;
    NoteProgress(transfer);
    std::vector<std::uint8_t>& body = transfer.response->body;
    if (body.size() + bytes > transfer.request->maximumBodySize) {
        transfer.tooLarge = true;
        return 0;
    }
    body.insert(body.end(), data, data + bytes);
    return bytes;
}

std::string Trimmed(const char* begin, const char* end)
{
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n'))
        --end;
    return std::string(begin, end);
}

// Each response (redirects and interim answers included) starts with its
// status line and ends with an empty line; the headers kept are the last
// response's. Lines after that empty one (a chunked body's trailers) do not
// reopen the block.
size_t OnHeader(char* data, size_t size, size_t count, void* context)
{
    auto& transfer = *static_cast<Transfer*>(context);
    size_t bytes = size * count;
    NoteProgress(transfer);
    const char* end = data + bytes;
    HttpResponse& response = *transfer.response;
    if ((bytes == 2 && data[0] == '\r' && data[1] == '\n') || (bytes == 1 && data[0] == '\n')) {
        transfer.headersEnded = true;
        return bytes;
    }
    if (bytes >= 5 && std::string(data, 5) == "HTTP/") {
        transfer.headersEnded = false;
        response.headers.clear();
        const char* space = data;
        while (space < end && *space != ' ')
            ++space;
        while (space < end && *space == ' ')
            ++space;
        while (space < end && *space != ' ' && *space != '\r' && *space != '\n')
            ++space;
        response.statusText = Trimmed(space, end);
        return bytes;
    }
    const char* colon = data;
    while (colon < end && *colon != ':')
        ++colon;
    if (colon < end)
        response.headers.emplace_back(Trimmed(data, colon), Trimmed(colon + 1, end));
    return bytes;
}

int OnConnected(void* context, char*, char*, int, int)
{
    auto& transfer = *static_cast<Transfer*>(context);
    transfer.connected = true;
    NoteProgress(transfer);
    return CURL_PREREQFUNC_OK;
}

int OnProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
{
    auto& transfer = *static_cast<Transfer*>(context);
    if (uploaded != transfer.lastUploaded) {
        transfer.lastUploaded = uploaded;
        NoteProgress(transfer);
    }
    if (!transfer.connected)
        return 0;
    std::uint64_t idleNs = Clock::MonotonicNanoseconds() - transfer.lastProgressNs;
    if (idleNs > std::uint64_t(transfer.request->receiveTimeoutMs) * 1000000u) {
        transfer.stalled = true;
        return 1;
    }
    return 0;
}

HttpError FromCurl(const Curl& lib, CURLcode code, CURL* curl, const Transfer& transfer)
{
    if (transfer.stalled)
        return HttpError::TimedOut;
    if (transfer.tooLarge)
        return HttpError::BodyTooLarge;
    switch (code) {
    case CURLE_OK: return transfer.headersEnded ? HttpError::None : HttpError::InvalidResponse;
    case CURLE_COULDNT_CONNECT: return HttpError::CannotConnect;
    case CURLE_OPERATION_TIMEDOUT: return HttpError::TimedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return HttpError::NameNotResolved;
    case CURLE_FILESIZE_EXCEEDED: return HttpError::BodyTooLarge;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_TOO_MANY_REDIRECTS: return HttpError::RedirectRefused;
    case CURLE_PEER_FAILED_VERIFICATION: {
        long result = 0;
        lib.easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &result);
        // OpenSSL's verdicts on the chain: no trusted issuer. Anything
        // else here is the name check (libcurl's own after the chain, which
        // leaves an unspecific verdict, or OpenSSL's name and address
        // mismatch codes).
        switch (result) {
        case 2:  // unable to get the issuer's certificate
        case 18: // self-signed leaf
        case 19: // self-signed certificate in the chain
        case 20: // unable to get the local issuer's certificate
        case 21: // unable to verify the leaf's signature
        case 27: // certificate not trusted
        case 28: // certificate rejected
            return HttpError::UnknownCertificateAuthority;
        default:
            return HttpError::WrongHostName;
        }
    }
    // No usable trust store: no authority is known.
    case CURLE_SSL_CACERT_BADFILE: return HttpError::UnknownCertificateAuthority;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR: return HttpError::SecureChannel;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE: return HttpError::ConnectionAborted;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY: return HttpError::InvalidResponse;
    default: return HttpError::Other;
    }
}

} // namespace

HttpError Http::Perform(const HttpRequest& request, HttpResponse* response, std::string* detail)
{
    const Curl* loaded = LoadCurl();
    if (!loaded) {
        if (detail)
            *detail = "libcurl (" QIN_SONAME_CURL ") could not be loaded";
        return HttpError::Other;
    }
    const Curl& lib = *loaded;
    if (lib.initialised != CURLE_OK) {
        if (detail)
            *detail = lib.easy_strerror(lib.initialised);
        return HttpError::Other;
    }
    CURL* curl = lib.easy_init();
    if (!curl)
        return HttpError::Other;
    *response = HttpResponse{};
    Transfer transfer{&request, response};
    NoteProgress(transfer);
    char errorText[CURL_ERROR_SIZE] = {};

    curl_slist* headers = nullptr;
    bool hasContentType = false;
    bool hasAccept = false;
    for (const auto& [name, value] : request.headers) {
        std::string line = name + ": " + value;
        if (value.empty())
            line = name + ";"; // libcurl's form of a header sent with an empty value
        headers = lib.slist_append(headers, line.c_str());
        if (lib.strequal(name.c_str(), "Content-Type"))
            hasContentType = true;
        if (lib.strequal(name.c_str(), "Accept"))
            hasAccept = true;
    }
    // Only what the caller asks for: libcurl would add these by itself.
    headers = lib.slist_append(headers, "Expect:");
    if (!hasContentType)
        headers = lib.slist_append(headers, "Content-Type:");
    if (!hasAccept)
        headers = lib.slist_append(headers, "Accept:");

    lib.easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    lib.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    lib.easy_setopt(curl, CURLOPT_HTTP_VERSION,
                     request.version10 ? long(CURL_HTTP_VERSION_1_0) : long(CURL_HTTP_VERSION_1_1));
    lib.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    lib.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    lib.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    lib.easy_setopt(curl, CURLOPT_MAXREDIRS, long(request.maximumRedirects));
    lib.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(request.connectTimeoutMs));
    lib.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    lib.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.caFile.empty())
        lib.easy_setopt(curl, CURLOPT_CAINFO, request.caFile.c_str());
    // A body announced past the limit fails before it is read; a HEAD
    // request reads none, whatever its length says.
    if (request.method != "HEAD")
        lib.easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.maximumBodySize));
    lib.easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    lib.easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    lib.easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    lib.easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    lib.easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    lib.easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    lib.easy_setopt(curl, CURLOPT_PREREQFUNCTION, OnConnected);
    lib.easy_setopt(curl, CURLOPT_PREREQDATA, &transfer);
    lib.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    lib.easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    lib.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    if (request.method == "HEAD") {
        lib.easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET" || request.bodySize > 0) {
        if (request.method != "POST")
            lib.easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        lib.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.bodySize));
        lib.easy_setopt(curl, CURLOPT_POSTFIELDS, request.bodySize ? request.body : "");
    }

    CURLcode code = lib.easy_perform(curl);
    HttpError error = FromCurl(lib, code, curl, transfer);
    if (error == HttpError::None) {
        long status = 0;
        lib.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        response->status = static_cast<int>(status);
    } else if (detail && code == CURLE_OK && error == HttpError::InvalidResponse) {
        *detail = "the connection closed inside the response's headers";
    } else if (detail) {
        *detail = errorText[0] ? errorText : lib.easy_strerror(code);
        long verification = 0;
        if (lib.easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verification) == CURLE_OK && verification)
            *detail += " (certificate verification result " + std::to_string(verification) + ")";
    }
    lib.easy_cleanup(curl);
    lib.slist_free_all(headers);
    return error;
}

} // namespace host
