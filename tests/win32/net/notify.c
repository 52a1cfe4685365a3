/* Winsock notification: WSAEventSelect and WSAAsyncSelect report each
   event once until the call that re-arms it; FD_ACCEPT, FD_CONNECT (with
   its result) and FD_CLOSE are reported; a closed socket's registration
   ends with it, also when a new socket gets its number; the table refuses
   a seventeenth socket; WSAWaitForMultipleEvents checks its count. The
   peer that closes is a python3 server of the test. */
#include "nettest.h"

/* The message WSAAsyncSelect posts, which NextSocketMessage looks for. */
#define WM_SOCKET (WM_USER + 7)

/* What WSAEnumNetworkEvents says, after the event was signalled. */
static int Reported(SOCKET s, HANDLE event, long wanted, int *error)
{
    /* WSAEnumNetworkEvents with the event both resets the event and clears the socket's recorded
       events, so each call consumes what it reports. */
    if (WaitForSingleObject(event, 10000) != WAIT_OBJECT_0)
        return 0;
    WSANETWORKEVENTS events;
    /* 0xFF keeps unwritten error slots from reading as a 0 result. */
    net_fill(&events, 0xFF, sizeof events);
    if (WSAEnumNetworkEvents(s, event, &events) != 0)
        return 0;
    /* Error slots are copied only for wanted bits. With several wanted bits the highest one's
       error is the one kept. */
    for (int bit = 0; bit < FD_MAX_EVENTS; ++bit)
        if ((wanted >> bit) & 1 && error)
            *error = events.iErrorCode[bit];
    /* Every wanted bit must be set; extra bits do not matter. */
    return (events.lNetworkEvents & wanted) == wanted;
}

/* Nothing signals the event for a while. */
static int Quiet(HANDLE event)
{
    return WaitForSingleObject(event, 300) == WAIT_TIMEOUT;
}

static void EventSelectReads(void)
{
    SOCKET s = net_udp_bound(), sender = net_udp_bound();
    HANDLE event = WSACreateEvent();
    CHECK_EQ(WSAEventSelect(s, event, FD_READ), 0, "wsaeventselect-returns-0");
    char byte;
    /* WSAEventSelect makes the socket non-blocking, so a read with nothing queued returns
       WSAEWOULDBLOCK. */
    CHECK(recv(s, &byte, 1, 0) == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK,
          "eventselect-makes-nonblocking");
    net_send_to(sender, "one", 3, net_local_port(s));
    CHECK(Reported(s, event, FD_READ, NULL), "fd-read-reported");
    net_send_to(sender, "two", 3, net_local_port(s));
    /* The first datagram is still unread, so the second must not signal again. */
    CHECK(Quiet(event), "second-datagram-not-reported-before-recv");
    char buffer[8];
    CHECK_EQ(recv(s, buffer, sizeof buffer, 0), 3, "first-datagram-read");
    /* Reading the first datagram re-arms FD_READ, and the queued second one signals at once. */
    CHECK(Reported(s, event, FD_READ, NULL), "recv-rearms-fd-read");
    CHECK_EQ(recv(s, buffer, sizeof buffer, 0), 3, "second-datagram-read");
    CHECK(Quiet(event), "nothing-left-nothing-reported");

    WSANETWORKEVENTS events;
    /* A NULL event is allowed and just reads the record, which must be empty. */
    CHECK(WSAEnumNetworkEvents(s, NULL, &events) == 0 && events.lNetworkEvents == 0, "enum-after-clear-is-empty");
    CHECK(WSAEnumNetworkEvents(s, NULL, NULL) == SOCKET_ERROR && WSAGetLastError() == WSAEFAULT,
          "enum-without-record");

    /* The registration ends with the socket: a new socket with its
       number is not reported under it. */
    SOCKET old = s;
    closesocket(s);
    s = net_udp_bound();
    /* The closed socket's number must go to the next socket, or the checks that follow prove
       nothing. */
    CHECK(s == old, "number-reused");
    net_send_to(sender, "new", 3, net_local_port(s));
    CHECK(Quiet(event), "reused-number-not-reported-under-old-registration");
    CHECK(WSAEnumNetworkEvents(s, NULL, &events) == 0 && events.lNetworkEvents == 0,
          "reused-number-has-no-events");

    /* WSAEventSelect(s, 0, 0) ends a registration too. */
    CHECK_EQ(WSAEventSelect(s, event, FD_READ), 0, "register-again");
    /* The "new" datagram sent above is still queued, so registering must report it at once. The
       recv below consumes it. */
    CHECK(Reported(s, event, FD_READ, NULL), "queued-datagram-reported-on-registration");
    recv(s, buffer, sizeof buffer, 0);
    CHECK_EQ(WSAEventSelect(s, NULL, 0), 0, "deregister");
    net_send_to(sender, "off", 3, net_local_port(s));
    CHECK(Quiet(event), "deregistered-not-reported");
    closesocket(s);
    closesocket(sender);
    WSACloseEvent(event);
}

static void EventSelectConnections(void)
{
    SOCKET listener = net_listener();
    HANDLE accepting = WSACreateEvent(), connecting = WSACreateEvent();
    CHECK_EQ(WSAEventSelect(listener, accepting, FD_ACCEPT), 0, "register-listener");
    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    /* Registering before connect makes the connect non-blocking, so it returns WSAEWOULDBLOCK. */
    CHECK_EQ(WSAEventSelect(client, connecting, FD_CONNECT | FD_WRITE), 0, "register-client");
    struct sockaddr_in address = net_loopback(net_local_port(listener));
    CHECK(connect(client, (struct sockaddr *)&address, sizeof address) == SOCKET_ERROR &&
              WSAGetLastError() == WSAEWOULDBLOCK,
          "observed-connect-would-block");
    int error = -1;
    CHECK(Reported(client, connecting, FD_CONNECT, &error) && error == 0, "fd-connect-with-0");
    /* error is reused here. FD_ACCEPT's slot overwrites the FD_CONNECT result already checked. */
    CHECK(Reported(listener, accepting, FD_ACCEPT, &error) && error == 0, "fd-accept-on-listener");
    SOCKET server = accept(listener, NULL, NULL);
    CHECK(server != INVALID_SOCKET, "accept-after-fd-accept");
    closesocket(server);
    closesocket(client);
    closesocket(listener);

    /* To a port nothing listens on: FD_CONNECT carries 10061. */
    address = net_loopback(net_closed_port());
    client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    /* Resetting the event keeps a signal left from the first client from counting for this one. */
    WSAResetEvent(connecting);
    WSAEventSelect(client, connecting, FD_CONNECT | FD_CLOSE);
    /* The return is ignored; the outcome arrives as FD_CONNECT's error code. */
    connect(client, (struct sockaddr *)&address, sizeof address);
    error = -1;
    CHECK(Reported(client, connecting, FD_CONNECT, &error) && error == WSAECONNREFUSED, "fd-connect-with-10061");
    CHECK(Quiet(connecting), "refused-connect-reports-no-close");
    closesocket(client);

    /* The python3 peer reads what comes and closes: FD_CLOSE, error 0. */
    address = net_loopback(net_server_port("closer"));
    client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    WSAResetEvent(connecting);
    WSAEventSelect(client, connecting, FD_CONNECT | FD_READ | FD_CLOSE);
    connect(client, (struct sockaddr *)&address, sizeof address);
    CHECK(Reported(client, connecting, FD_CONNECT, &error) && error == 0, "peer-connected");
    send(client, "x", 1, 0);
    int closed = 0;
    /* Polls in 1-second waits for up to 20 seconds. Events other than FD_CLOSE, such as FD_READ,
       are consumed and ignored. */
    for (DWORD start = GetTickCount(); !closed && qintest_within(start, 20000);) {
        WSANETWORKEVENTS events;
        if (WaitForSingleObject(connecting, 1000) == WAIT_OBJECT_0 &&
            WSAEnumNetworkEvents(client, connecting, &events) == 0 && (events.lNetworkEvents & FD_CLOSE))
            closed = 1 + events.iErrorCode[FD_CLOSE_BIT];
    }
    CHECK_EQ(closed, 1, "fd-close-when-peer-closes");
    closesocket(client);
    WSACloseEvent(accepting);
    WSACloseEvent(connecting);
}

static void TableLimits(void)
{
    SOCKET sockets[17];
    HANDLE event = WSACreateEvent();
    int registered = 0;
    for (int i = 0; i < 17; ++i) {
        /* All 17 sockets are made, but only the first 16 are registered on the one event. */
        sockets[i] = net_udp_bound();
        if (i < 16)
            registered += WSAEventSelect(sockets[i], event, FD_READ) == 0;
    }
    CHECK_EQ(registered, 16, "sixteen-registrations");
    CHECK(WSAEventSelect(sockets[16], event, FD_READ) == SOCKET_ERROR && WSAGetLastError() == WSAENOBUFS,
          "seventeenth-registration-refused");
    closesocket(sockets[0]);
    /* Closing sockets[0] must free its place, so the seventeenth registration now succeeds. */
    CHECK_EQ(WSAEventSelect(sockets[16], event, FD_READ), 0, "closing-frees-a-place");
    for (int i = 1; i < 17; ++i)
        closesocket(sockets[i]);

    /* 65 entries, one more than the WSA_MAXIMUM_WAIT_EVENTS limit of 64. */
    HANDLE events[65];
    for (int i = 0; i < 65; ++i)
        events[i] = event;
    /* Clearing the error first means WSA_INVALID_PARAMETER must come from the call. */
    SetLastError(0);
    CHECK(WSAWaitForMultipleEvents(0, events, FALSE, 0, FALSE) == WSA_WAIT_FAILED &&
              WSAGetLastError() == WSA_INVALID_PARAMETER,
          "wait-for-0-events");
    SetLastError(0);
    CHECK(WSAWaitForMultipleEvents(65, events, FALSE, 0, FALSE) == WSA_WAIT_FAILED &&
              WSAGetLastError() == WSA_INVALID_PARAMETER,
          "wait-for-65-events");
    WSASetEvent(event);
    CHECK_EQ(WSAWaitForMultipleEvents(1, events, FALSE, 0, FALSE), WSA_WAIT_EVENT_0, "wait-for-a-set-event");
    WSAResetEvent(event);
    CHECK_EQ(WSAWaitForMultipleEvents(1, events, FALSE, 10, FALSE), WSA_WAIT_TIMEOUT, "wait-times-out");
    WSACloseEvent(event);
}

/* The next WM_SOCKET message within a few seconds; 0 when none came. */
static int NextSocketMessage(MSG *message, DWORD milliseconds)
{
    /* Pumps the thread's queue, dispatching other messages and returning on the first WM_SOCKET,
       which is left in message. Between rounds it sleeps up to 50 ms or until input arrives.
       Unsigned tick subtraction stays correct across a wraparound. */
    DWORD start = GetTickCount();
    do {
        while (PeekMessageA(message, NULL, 0, 0, PM_REMOVE)) {
            if (message->message == WM_SOCKET)
                return 1;
            DispatchMessageA(message);
        }
        MsgWaitForMultipleObjects(0, NULL, FALSE, 50, QS_ALLINPUT);
    } while (GetTickCount() - start < milliseconds);
    return 0;
}

static void AsyncSelect(void)
{
    WNDCLASSA windowClass;
    net_fill(&windowClass, 0, sizeof windowClass);
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = "NetNotify";
    RegisterClassA(&windowClass);
    /* The window is never shown. It only gives WSAAsyncSelect a queue on this thread. */
    HWND window = CreateWindowExA(0, "NetNotify", "", WS_OVERLAPPED, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    CHECK(window != NULL, "hidden-window");

    SOCKET s = net_udp_bound(), sender = net_udp_bound();
    CHECK_EQ(WSAAsyncSelect(s, window, WM_SOCKET, FD_READ), 0, "wsaasyncselect");
    net_send_to(sender, "one", 3, net_local_port(s));
    MSG message;
    /* wParam is the socket. lParam holds the event in its low word and the error in its high word. */
    CHECK(NextSocketMessage(&message, 10000) && message.wParam == s && WSAGETSELECTEVENT(message.lParam) == FD_READ &&
              WSAGETSELECTERROR(message.lParam) == 0,
          "async-fd-read-message");
    net_send_to(sender, "two", 3, net_local_port(s));
    /* The first datagram is unread, so no message may come for the second. */
    CHECK(!NextSocketMessage(&message, 300), "async-second-datagram-waits-for-recv");
    char buffer[8];
    recv(s, buffer, sizeof buffer, 0);
    CHECK(NextSocketMessage(&message, 10000) && WSAGETSELECTEVENT(message.lParam) == FD_READ,
          "async-recv-rearms");
    recv(s, buffer, sizeof buffer, 0);
    /* Message 0 with mask 0 ends the registration before the socket closes. */
    CHECK_EQ(WSAAsyncSelect(s, window, 0, 0), 0, "async-deregister");
    closesocket(s);

    /* A refused connect: the event in the low word, 10061 in the high. */
    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    WSAAsyncSelect(client, window, WM_SOCKET, FD_CONNECT);
    struct sockaddr_in address = net_loopback(net_closed_port());
    /* WSAAsyncSelect made the socket non-blocking. The refusal arrives as a message rather than as
       connect's return. */
    connect(client, (struct sockaddr *)&address, sizeof address);
    CHECK(NextSocketMessage(&message, 10000) && message.wParam == client &&
              WSAGETSELECTEVENT(message.lParam) == FD_CONNECT && WSAGETSELECTERROR(message.lParam) == WSAECONNREFUSED,
          "async-fd-connect-10061");
    closesocket(client);
    closesocket(sender);
    /* sender was just closed and no socket has been made since, so its number must give
       WSAENOTSOCK. */
    CHECK(WSAAsyncSelect(sender, window, WM_SOCKET, FD_READ) == SOCKET_ERROR && WSAGetLastError() == WSAENOTSOCK,
          "async-select-of-closed-socket");
    DestroyWindow(window);
}

void entry(void)
{
    WSADATA data;
    /* Winsock is started once for all four sections; the result is not checked. */
    WSAStartup(MAKEWORD(2, 2), &data);
    EventSelectReads();
    EventSelectConnections();
    TableLimits();
    AsyncSelect();
    qintest_finish();
}
