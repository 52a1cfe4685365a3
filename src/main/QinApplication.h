// The application object: every host event passes through it. It feeds
// the game's low-level input paths (raw input and the DirectInput
// receivers) and the relative-mouse accumulator, keeps the pointer in the
// game window while the mouse is captured, makes Command-click a right
// click for those paths, and then hands the event to the window views.
// Quitting asks the game first.
#pragma once

#include "common/wintypes.h"
#include "host/app.h"
#include "user32/windows/windowLayerServices.h"

#include <chrono>

class QinApplication final : public host::Application {
public:
    static QinApplication& Shared();
    void SendEvent(const host::Event& event) override;

private:
    void SendMouseEvent(const host::Event& event, bool* reached);
    void SendMouseMotion(const host::Event& event, bool* reached);
    // The event to the receivers, then to the windows with what they met.
    void SendEventMet(const host::Event& event);
    void DispatchToWindows(const host::Event& event);
    void SendKeyEvent(const host::Event& event, bool* reached);

    bool mLeftMouseButtonPressed = false;
    // A left press with Command, standing for the right button.
    bool mCmdLeftMouseButtonPressed = false;
    // The real right button is down.
    bool mRightMouseButtonPressed = false;
};

// Presses and releases a key for the input paths, as if from the keyboard.
void SimulateKeyCodeDown(int hostKeyCode);
void SimulateKeyCodeUp(int hostKeyCode);

// How long the game has to answer a quit request. The answer time runs
// from when the game takes the request, or, until it does, from when it
// last took a message at all; it reads the clock that stands still while a
// game thread waits for the main thread, so the runtime's own slow work
// for the game's calls does not use it up. The bound reads the monotonic
// clock from the request, whatever the game's threads wait on, so that
// one close always ends the game: a game that has not taken the request
// by then is ended, and one that took it has its answer time but never
// more than the bound and the answer time together.
struct QuitAnswerTimes {
    host::UnwaitedClock::duration answer;
    std::chrono::steady_clock::duration bound;
};
// An instant on both clocks the limits read.
struct QuitMoment {
    host::UnwaitedClock::time_point unwaited;
    std::chrono::steady_clock::time_point monotonic;
    static QuitMoment Now();
};
constexpr QuitAnswerTimes kQuitAnswerTimes{std::chrono::seconds(5), std::chrono::seconds(30)};

// The user's quit, or the closing of a game window: the first request
// posts WM_CLOSE to the game's window so that the game can save and end
// itself; a second request, a request without a game window to ask, or a
// game that does not end in `times` ends the process. Main thread only.
void Application_RequestQuit(HWND window, const QuitAnswerTimes& times = kQuitAnswerTimes);
// Called every turn of the main loop.
void Application_EndIfQuitUnanswered();
// Whether a game asked to close its window at `postedAt`, having taken
// what `progress` says, has used up its time by `now`.
bool Application_QuitAnswerOverdue(const CloseRequestProgress& progress, const QuitMoment& posted,
                                   const QuitAnswerTimes& times, const QuitMoment& now);
