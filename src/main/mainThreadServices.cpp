#include "main/mainThreadServices.h"

#include "d3d9/displayServices.h"
#include "host/app.h"
#include "host/movie.h"
#include "host/process.h"
#include "host/window.h"
#include "kernel32/threads/threads.h"
#include "main/applicationCommands.h"
#include "main/playmovie.h"
#include "main/QinApplication.h"
#include "user32/windows/windowLayerServices.h"

#include <cxxabi.h>
#include <cstdlib>
#include <deque>
#include <exception>
#include <iterator>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// Without events the loop wakes this often for its idle work.
constexpr int kLoopWaitMs = 10;

// Completes the waiter however the work ends, so an exception on the main
// thread never leaves a caller waiting for ever.
struct CompleteWhenDone {
    MainThreadCompletion& completion;
    ~CompleteWhenDone() { completion.Complete(); }
};

// Argument blocks, on the calling thread's stack.
struct WindowBlock {
    Qin_Window* window;
};

struct SetDisplayModeBlock {
    Direct3DDevice9Display* device;
    int width;
    int height;
    BYTE fullscreen;
    int* x;
    int* y;
};

// What the main thread runs for each wrapper: the block's arguments, in
// order, to the main-thread side.
struct MainThreadService {
    static void CreateNSWindow(void* block)
    {
        WindowLayer().MainThreadSide_CreateNSWindow(static_cast<WindowBlock*>(block)->window);
    }
    static void DeleteNSWindow(void* block)
    {
        WindowLayer().MainThreadSide_DeleteNSWindow(static_cast<WindowBlock*>(block)->window);
    }
    static void ApplyCurrentCursor(void*) { WindowLayer().MainThreadSide_ApplyCurrentCursor(); }
    static void RealSetDisplayMode(void* block)
    {
        auto* b = static_cast<SetDisplayModeBlock*>(block);
        MainThreadSide_Real_SetDisplayMode(b->device, b->width, b->height, b->fullscreen, b->x, b->y);
    }
};

// The shared movie request: one requester at a time fills it; the loop
// takes it, plays it and tells the requester.
struct PlayMovieRequest {
    const char* path = nullptr;
    int width = 0;
    int height = 0;
    bool pending = false;
    MainThreadCompletion* played = nullptr;
};

std::mutex sPlayMovieRequestLock;
PlayMovieRequest sPlayMovieWithSize_Data;
std::mutex sPlayMovieRequesterTurn;

// A window closed before its request is taken begins no session: the
// host window is named by its id, which is never given out again.
struct ModalRequest {
    HWND window;
    bool begin;
    std::uint32_t hostId;
};

struct ModalSessionRecord {
    host::ModalSession* session;
    HWND window;
};

std::mutex sModalRequestsLock;
std::deque<ModalRequest> sModalRequests;
// The running sessions, innermost last. Main thread only.
std::vector<ModalSessionRecord> sModalSessions;

void PlayRequestedMovie()
{
    PlayMovieRequest request;
    {
        std::lock_guard<std::mutex> guard(sPlayMovieRequestLock);
        if (!sPlayMovieWithSize_Data.pending)
            return;
        request = sPlayMovieWithSize_Data;
        // The requester keeps its turn until it is told the movie ended,
        // so no other request can take the record meanwhile.
        sPlayMovieWithSize_Data.pending = false;
    }
    CompleteWhenDone done{*request.played};
    MainThreadSide_PlayMovieWithSize(request.path, request.width, request.height);
}

void DoIdleWork()
{
    PlayRequestedMovie();
    host::Movie::TaskAll();
    WindowLayer().Qin_Animated_Cursor_Tick();
    WindowLayer().CheckForNewClipboardText(0);
}

void EndModalSession(HWND window)
{
    for (auto record = sModalSessions.rbegin(); record != sModalSessions.rend(); ++record) {
        if (record->window == window) {
            host::App::EndModalSession(record->session);
            sModalSessions.erase(std::next(record).base());
            return;
        }
    }
}

void RunModalTurn()
{
    ModalSessionRecord top = sModalSessions.back();
    // A session the host stopped ends here; its dialog ends on its own.
    if (host::App::RunModalSession(top.session, kLoopWaitMs) != host::kModalResponseContinue)
        EndModalSession(top.window);
    else
        DoIdleWork();
}

void RunTurn()
{
    if (!sModalSessions.empty()) {
        RunModalTurn();
        return;
    }
    host::Event event;
    if (host::App::NextEvent(kLoopWaitMs, &event))
        host::App::SendEvent(event);
    else
        DoIdleWork();
}

void TakeModalRequests()
{
    for (;;) {
        ModalRequest request;
        {
            std::lock_guard<std::mutex> guard(sModalRequestsLock);
            if (sModalRequests.empty())
                return;
            request = sModalRequests.front();
            sModalRequests.pop_front();
        }
        host::Window* hostWindow = request.begin ? host::Window::FromHostId(request.hostId) : nullptr;
        if (hostWindow)
            sModalSessions.push_back({host::App::BeginModalSession(*hostWindow), request.window});
        else if (!request.begin)
            EndModalSession(request.window);
    }
}

std::string ReadableTypeName(const std::type_info& type)
{
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string readable = status == 0 && name ? name : type.name();
    std::free(name);
    return readable;
}

// One failing event must not stop the game: the failure goes to the
// console and the loop goes on.
void ReportFailedTurn(const std::exception& failure, bool modal)
{
    std::string text = modal ? "Exception in Cocoa events handler (modal session)! Name: "
                             : "Exception in Cocoa events handler! Name: ";
    text += ReadableTypeName(typeid(failure)) + ", reason: " + failure.what();
    host::Process::Console(text.c_str());
}

} // namespace

void MainThreadCompletion::Complete()
{
    std::lock_guard<std::mutex> guard(mLock);
    mDone = true;
    mChanged.notify_all();
}

void MainThreadCompletion::Wait()
{
    std::unique_lock<std::mutex> guard(mLock);
    mChanged.wait(guard, [this] { return mDone; });
}

void MainThreadService_Perform(void (*method)(void* block), void* block)
{
    if (host::MainThread::IsCurrent()) {
        method(block);
        return;
    }
    // After the main loop has ended nothing is performed: the caller is
    // let go instead of waiting for ever.
    if (!host::MainThread::RunWhileServed([method, block] { method(block); }))
        host::Process::Console("A request for the main thread came after its loop had ended; it was not run.");
}

void MainThread_Qin_Window_CreateNSWindow(Qin_Window* window)
{
    WindowBlock block{window};
    MainThreadService_Perform(MainThreadService::CreateNSWindow, &block);
}

void MainThread_Qin_Window_DeleteNSWindow(Qin_Window* window)
{
    WindowBlock block{window};
    MainThreadService_Perform(MainThreadService::DeleteNSWindow, &block);
}

void MainThread_ApplyCurrentCursor()
{
    MainThreadService_Perform(MainThreadService::ApplyCurrentCursor, nullptr);
}

void MainThread_Real_SetDisplayMode(Direct3DDevice9Display* device, int width, int height, int fullscreen,
                                    int* x, int* y)
{
    SetDisplayModeBlock block{device, width, height, BYTE(fullscreen != 0), x, y};
    MainThreadService_Perform(MainThreadService::RealSetDisplayMode, &block);
}

void MainThreadSide_Real_SetDisplayMode(Direct3DDevice9Display* device, int width, int height, int fullscreen,
                                        int* x, int* y)
{
    device->Real_SetDisplayMode(width, height, fullscreen != 0, x, y);
}

void MainThread_BeginModalSession(HWND window, host::Window* hostWindow)
{
    if (!hostWindow)
        return;
    std::lock_guard<std::mutex> guard(sModalRequestsLock);
    sModalRequests.push_back({window, true, hostWindow->HostId()});
}

void MainThread_EndModalSession(HWND window)
{
    std::lock_guard<std::mutex> guard(sModalRequestsLock);
    sModalRequests.push_back({window, false, 0});
}

void MainThread_PlayMovieWithSize(const char* path, int width, int height)
{
    if (host::MainThread::IsCurrent()) {
        MainThreadSide_PlayMovieWithSize(path, width, height);
        return;
    }
    host::MainThread::Waiting waiting;
    std::lock_guard<std::mutex> turn(sPlayMovieRequesterTurn);
    MainThreadCompletion played;
    {
        std::lock_guard<std::mutex> guard(sPlayMovieRequestLock);
        sPlayMovieWithSize_Data = {path, width, height, true, &played};
    }
    played.Wait();
}

void MainThread_RunLoop()
{
    // Whatever game threads ask of the main thread after this is refused
    // at once instead of waiting for a loop that no longer turns.
    struct EndServiceOnReturn {
        ~EndServiceOnReturn() { host::MainThread::EndService(); }
    } endService;
    if (gMainGameThreadExited)
        return;
    for (;;) {
        bool modal = !sModalSessions.empty();
        try {
            RunTurn();
        } catch (const std::exception& failure) {
            ReportFailedTurn(failure, modal);
        }
        TakeModalRequests();
        ApplicationCommands_RunDueSteps();
        Application_EndIfQuitUnanswered();
        if (gMainGameThreadExited)
            return;
    }
}
