// The objects behind WinINet handles and the table of live handles. A
// handle value is a number the table hands out and never reuses; a closed
// or invented value finds nothing (ERROR_INVALID_HANDLE), so the game's
// pointer is never followed. An object lives while its handle is open or
// an object below it (a request below its connection) holds it.
#pragma once

#include "common/wininet.h"
#include "host/http.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

enum class InternetKind { Internet = 1, Connection = 2, Request = 3 };

struct InternetObject {
    explicit InternetObject(InternetKind kind) : kind(kind) {}
    virtual ~InternetObject() = default;
    InternetKind kind;
    // The time-outs set on this handle in milliseconds; 0: as its parent.
    std::atomic<DWORD> connectTimeoutMs{0};
    std::atomic<DWORD> receiveTimeoutMs{0};
};

struct InternetSession : InternetObject {
    static constexpr InternetKind kKind = InternetKind::Internet;
    InternetSession() : InternetObject(kKind) {}
    std::string agent;
    DWORD access = 0;
    bool hasProxy = false;
    bool hasBypass = false;
    DWORD flags = 0;
};

struct InternetConnection : InternetObject {
    static constexpr InternetKind kKind = InternetKind::Connection;
    InternetConnection() : InternetObject(kKind) {}
    std::shared_ptr<InternetSession> internet;
    std::string server;
    INTERNET_PORT port = 0;
    bool hasUser = false;
    bool hasPassword = false;
    DWORD flags = 0;
};

// One request header as the game built it: its values are joined with the
// separator when it is sent.
struct RequestHeader {
    std::string name;
    char separator = ',';
    std::vector<std::string> values;
};

struct InternetRequest : InternetObject {
    static constexpr InternetKind kKind = InternetKind::Request;
    InternetRequest() : InternetObject(kKind) {}
    std::shared_ptr<InternetConnection> connection;
    std::string verb = "GET";
    std::string object;
    std::string version = "HTTP/1.1";
    bool hasReferrer = false;
    bool hasAcceptTypes = false;
    DWORD flags = 0;
    std::vector<RequestHeader> headers;
    // Sends, reads and queries of one request one at a time.
    std::mutex lock;
    bool hasResponse = false;
    host::HttpResponse response;
    std::size_t readOffset = 0;
};

// A new handle value for the object.
HINTERNET InternetHandles_Add(std::shared_ptr<InternetObject> object);
// The object of a live handle; null with ERROR_INVALID_HANDLE set and a
// log line naming `call`.
std::shared_ptr<InternetObject> InternetHandles_Find(HINTERNET handle, const char* call);
// The same for a handle of one kind; another kind gives
// ERROR_INTERNET_INCORRECT_HANDLE_TYPE.
std::shared_ptr<InternetObject> InternetHandles_FindKind(HINTERNET handle, InternetKind kind, const char* call);
template <typename T>
std::shared_ptr<T> InternetHandles_Find(HINTERNET handle, const char* call)
{
    return std::static_pointer_cast<T>(InternetHandles_FindKind(handle, T::kKind, call));
}
// Takes the handle out of the table; false when it was not in it.
bool InternetHandles_Remove(HINTERNET handle);

// The time-outs in force for a request: its own, else its connection's,
// else its internet handle's, else the process-wide ones.
DWORD InternetHandles_ConnectTimeout(const InternetRequest& request);
DWORD InternetHandles_ReceiveTimeout(const InternetRequest& request);
// The process-wide time-outs (InternetSetOption without a handle).
void InternetHandles_SetDefaultTimeouts(DWORD connectMs, DWORD receiveMs);
