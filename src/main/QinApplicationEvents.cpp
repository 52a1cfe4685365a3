// The application object's event path and the quit requests.
#include "common/commonWindowsFunctions.h"
#include "common/inputReceivers.h"
#include "common/logging.h"
#include "host/window.h"
#include "kernel32/threads/time.h"
#include "main/applicationCommands.h"
#include "main/applicationHiding.h"
#include "main/display.h"
#include "main/QinApplication.h"
#include "main/startup.h"
#include "user32/windows/windowLayerServices.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <utility>

namespace {

using host::EventType;
using MouseOperation = void (DirectMouseEventReceiver::*)(unsigned long);

// One host wheel line is 0.1; Windows counts 120 a notch.
constexpr float kWheelUnitsPerHostUnit = 120.0f / 0.1f;

// The modifier keys whose changes reach the input paths as key events,
// with the bit that says the key is down. The Function key shares right
// Command's bit.
struct ModifierKeyBit {
    unsigned short keyCode;
    unsigned bit;
};

constexpr ModifierKeyBit kModifierKeyBits[] = {
    {host::KeyCode::RightCommand, host::ModifierFlag::RightCommand},
    {host::KeyCode::LeftCommand, host::ModifierFlag::LeftCommand},
    {host::KeyCode::LeftShift, host::ModifierFlag::LeftShift},
    {host::KeyCode::CapsLock, host::ModifierFlag::CapsLock},
    {host::KeyCode::LeftOption, host::ModifierFlag::LeftOption},
    {host::KeyCode::LeftControl, host::ModifierFlag::LeftControl},
    {host::KeyCode::RightShift, host::ModifierFlag::RightShift},
    {host::KeyCode::RightOption, host::ModifierFlag::RightOption},
    {host::KeyCode::RightControl, host::ModifierFlag::RightControl},
    {host::KeyCode::Function, host::ModifierFlag::RightCommand},
};

bool IsMouseMotion(EventType type)
{
    return type == EventType::MouseMoved || type == EventType::LeftMouseDragged ||
           type == EventType::RightMouseDragged || type == EventType::OtherMouseDragged;
}

// Where the event being delivered came from, for its items' time.
enum class EventSource { Host, Simulated };

// The time a receiver's items carry. A host event's is when the host took
// it, one clock reading per batch taken together; a simulated one happens
// now.
void StampEventTime(EventSource source)
{
    if (source == EventSource::Simulated) {
        gDirectInputEventTime = Qin_GetTickCount();
        return;
    }
    // Converted once per reading. Main thread only, as the dispatcher.
    static std::uint64_t sConverted = ~std::uint64_t(0);
    static DWORD sTicks = 0;
    std::uint64_t taken = host::App::TakenNanoseconds();
    if (taken != sConverted) {
        sConverted = taken;
        sTicks = DWORD(Qin_Internal_ConvertFromProcessorCyclesToMs(taken));
    }
    gDirectInputEventTime = sTicks;
}

// Whether exclusive devices held the keyboard and the mouse as the host
// event being sent met the receivers (under the registration lock), for
// its messages; null outside SendEvent. Main thread only.
InputReceivers_Dispatch* gMet = nullptr;

void NoteKeyboardMet()
{
    if (gMet)
        gMet->keyboardExclusive = gDirectInputKeyboardExclusive != 0;
}

void NoteMouseMet()
{
    if (gMet)
        gMet->mouseExclusive = gDirectInputMouseExclusive != 0;
}

// To the mouse receiver, when one is registered, under the registration
// lock: it keeps a device that is being released from being called
// meanwhile.
void ToMouseReceiver(MouseOperation operation, bool* reached)
{
    std::lock_guard<host::LightMutex> guard(InputReceivers_Lock());
    NoteMouseMet();
    if (!gMouseEventReceiver)
        return;
    StampEventTime(EventSource::Host);
    (gMouseEventReceiver->*operation)(gDirectInputSequenceCount);
    *reached = true;
}

void ToRawMouseButton(int button, int down)
{
    WindowLayerServices& layer = WindowLayer();
    if (layer.NeedRawInputFromMouse())
        layer.RawInput_ProcessMouseButton(button, down);
}

// A key going down or up, for raw input and the keyboard receiver.
void SendKey(unsigned short keyCode, bool down, EventSource source, bool* reached)
{
    WindowLayerServices& layer = WindowLayer();
    if (layer.NeedRawInputFromKeyboard())
        layer.RawInput_ProcessKeyboard(keyCode, down ? 1 : 0);
    std::lock_guard<host::LightMutex> guard(InputReceivers_Lock());
    NoteKeyboardMet();
    if (!gKeyboardEventReceiver)
        return;
    StampEventTime(source);
    if (down)
        gKeyboardEventReceiver->ProcessKeyDown(gDirectInputSequenceCount, keyCode);
    else
        gKeyboardEventReceiver->ProcessKeyUp(gDirectInputSequenceCount, keyCode);
    *reached = true;
}

void ReleaseFunctionKeys()
{
    WindowLayerServices& layer = WindowLayer();
    if (layer.NeedRawInputFromKeyboard())
        layer.RawInput_ReleasePressedFunctionKeys();
    // The receiver numbers what it releases and moves the counter itself.
    std::lock_guard<host::LightMutex> guard(InputReceivers_Lock());
    if (!gKeyboardEventReceiver)
        return;
    StampEventTime(EventSource::Host);
    gKeyboardEventReceiver->ReleaseFunctionKeys(&gDirectInputSequenceCount);
}

// While the game captures the mouse the pointer stays at the centre of
// the game window, so that motion never runs out at a screen edge.
void LockPointerIfCaptured(bool rawInputFromMouse)
{
    bool captured = rawInputFromMouse || (gMouseEventReceiver && gDirectInputMouseExclusive);
    if (!captured)
        return;
    host::Window* window = host::App::MainWindow();
    if (!window)
        window = host::App::KeyWindow();
    if (!window) {
        Qin_Log(QIN_LOG_WARNING, "No main window, no key window, can't lock mouse!");
        return;
    }
    window->WarpPointerToCentre();
}

// The game window to ask when the user quits: the presenter's, else the
// one in front.
HWND GameWindowToAsk()
{
    host::View* view = Display_GetMainWindowView();
    if (!view) {
        host::Window* window = host::App::MainWindow();
        if (!window)
            window = host::App::KeyWindow();
        if (!window)
            window = host::App::FrontWindow();
        view = window ? &window->ContentView() : nullptr;
    }
    return view ? GetHWNDFromNSView(view) : nullptr;
}

bool sQuitRequested = false;
QuitMoment sQuitPostedAt;
QuitAnswerTimes sQuitTimes = kQuitAnswerTimes;

[[noreturn]] void EndGameNow(const char* why)
{
    Qin_Log(QIN_LOG_INFO, "Quitting: %s", why);
    Exit_Qin(0, "immediate");
}

} // namespace

QinApplication& QinApplication::Shared()
{
    static QinApplication application;
    return application;
}

void QinApplication::SendMouseEvent(const host::Event& event, bool* reached)
{
    WindowLayerServices& layer = WindowLayer();
    switch (event.type) {
    case EventType::LeftMouseDown:
        if (event.modifierFlags & host::ModifierFlag::Command) {
            if (mCmdLeftMouseButtonPressed || mRightMouseButtonPressed)
                return;
            ToRawMouseButton(1, 1);
            ToMouseReceiver(&DirectMouseEventReceiver::ProcessRightMouseDown, reached);
            mCmdLeftMouseButtonPressed = true;
        } else {
            ToRawMouseButton(0, 1);
            ToMouseReceiver(&DirectMouseEventReceiver::ProcessLeftMouseDown, reached);
            mLeftMouseButtonPressed = true;
        }
        return;
    case EventType::LeftMouseUp:
        if (mCmdLeftMouseButtonPressed && !mRightMouseButtonPressed) {
            ToRawMouseButton(1, 0);
            ToMouseReceiver(&DirectMouseEventReceiver::ProcessRightMouseUp, reached);
        }
        if (mLeftMouseButtonPressed) {
            ToRawMouseButton(0, 0);
            ToMouseReceiver(&DirectMouseEventReceiver::ProcessLeftMouseUp, reached);
        }
        mCmdLeftMouseButtonPressed = false;
        mLeftMouseButtonPressed = false;
        return;
    case EventType::RightMouseDown:
        if (!mCmdLeftMouseButtonPressed && !mRightMouseButtonPressed) {
            ToRawMouseButton(1, 1);
            ToMouseReceiver(&DirectMouseEventReceiver::ProcessRightMouseDown, reached);
        }
        mRightMouseButtonPressed = true;
        return;
    case EventType::RightMouseUp:
        if (!mCmdLeftMouseButtonPressed) {
            ToRawMouseButton(1, 0);
            ToMouseReceiver(&DirectMouseEventReceiver::ProcessRightMouseUp, reached);
        }
        mRightMouseButtonPressed = false;
        return;
    case EventType::OtherMouseDown:
    case EventType::OtherMouseUp: {
        bool down = event.type == EventType::OtherMouseDown;
        ToRawMouseButton(event.buttonNumber, down ? 1 : 0);
        ToMouseReceiver(down ? &DirectMouseEventReceiver::ProcessOtherMouseDown
                             : &DirectMouseEventReceiver::ProcessOtherMouseUp,
                        reached);
        return;
    }
    case EventType::ScrollWheel: {
        float delta = event.deltaY * kWheelUnitsPerHostUnit;
        if (layer.NeedRawInputFromMouse())
            layer.RawInput_ProcessMouseWheel(delta);
        std::lock_guard<host::LightMutex> guard(InputReceivers_Lock());
        NoteMouseMet();
        if (gMouseEventReceiver) {
            StampEventTime(EventSource::Host);
            gMouseEventReceiver->ProcessScrollWheel(gDirectInputSequenceCount, int(delta));
            *reached = true;
        }
        return;
    }
    default:
        return;
    }
}

// Motion is most of a busy mouse's events: its way is kept short.
void QinApplication::SendMouseMotion(const host::Event& event, bool* reached)
{
    {
        // The registration lock guards the display's motion state too:
        // one hold feeds it and lets the mouse receiver read its slot.
        std::lock_guard<host::LightMutex> guard(InputReceivers_Lock());
        NoteMouseMet();
        Display_FeedMouseDeltaFromEvent(event.deltaX, event.deltaY);
        if (gMouseEventReceiver) {
            StampEventTime(EventSource::Host);
            gMouseEventReceiver->ProcessMouseMoved(gDirectInputSequenceCount);
            *reached = true;
        }
    }
    WindowLayerServices& layer = WindowLayer();
    bool rawInput = layer.NeedRawInputFromMouse();
    if (rawInput)
        layer.RawInput_ProcessMouseMoved();
    LockPointerIfCaptured(rawInput);
}

void QinApplication::SendKeyEvent(const host::Event& event, bool* reached)
{
    if (event.type != EventType::FlagsChanged) {
        SendKey(event.keyCode, event.type == EventType::KeyDown, EventSource::Host, reached);
        return;
    }
    for (const ModifierKeyBit& key : kModifierKeyBits) {
        if (key.keyCode != event.keyCode)
            continue;
        bool down = (event.modifierFlags & key.bit) != 0;
        if (key.keyCode != host::KeyCode::Function)
            SendKey(key.keyCode, down, EventSource::Host, reached);
        else if (!down)
            ReleaseFunctionKeys();
        return;
    }
}

void QinApplication::SendEvent(const host::Event& event)
{
    // What an event that meets no receiver goes by; a receiver's call
    // notes it again under the lock.
    InputReceivers_Dispatch met{gDirectInputKeyboardExclusive != 0, gDirectInputMouseExclusive != 0};
    InputReceivers_Dispatch* outerMet = std::exchange(gMet, &met);
    SendEventMet(event);
    gMet = outerMet;
}

void QinApplication::DispatchToWindows(const host::Event& event)
{
    const InputReceivers_Dispatch* outer = std::exchange(gInputReceiversDispatch, gMet);
    host::App::DispatchToWindows(event);
    gInputReceiversDispatch = outer;
}

void QinApplication::SendEventMet(const host::Event& event)
{
    bool reached = false;
    if (IsMouseMotion(event.type)) {
        SendMouseMotion(event, &reached);
        if (reached)
            ++gDirectInputSequenceCount;
        DispatchToWindows(event);
        return;
    }
    switch (event.type) {
    case EventType::KeyDown:
    case EventType::KeyUp:
    case EventType::FlagsChanged:
        SendKeyEvent(event, &reached);
        // A command's key is the application's, not the windows'.
        if (ApplicationCommands_HandleKey(event)) {
            if (reached)
                ++gDirectInputSequenceCount;
            return;
        }
        break;
    case EventType::QuitRequested:
        Application_RequestQuit(GameWindowToAsk());
        return;
    case EventType::WindowCloseRequested:
        Application_RequestQuit(GetHWNDFromNSView(&event.window->ContentView()));
        return;
    case EventType::WindowDeminiaturized:
        Application_WindowRestored(event.window);
        Display_WindowRestored(event.window);
        break;
    case EventType::WindowExposed:
        Display_WindowExposed(event.window);
        break;
    default:
        SendMouseEvent(event, &reached);
        break;
    }
    if (reached)
        ++gDirectInputSequenceCount;
    DispatchToWindows(event);
}

void SimulateKeyCodeDown(int hostKeyCode)
{
    bool reached = false;
    SendKey(static_cast<unsigned short>(hostKeyCode), true, EventSource::Simulated, &reached);
    if (reached)
        ++gDirectInputSequenceCount;
}

void SimulateKeyCodeUp(int hostKeyCode)
{
    bool reached = false;
    SendKey(static_cast<unsigned short>(hostKeyCode), false, EventSource::Simulated, &reached);
    if (reached)
        ++gDirectInputSequenceCount;
}

void Application_RequestQuit(HWND window, const QuitAnswerTimes& times)
{
    if (sQuitRequested)
        EndGameNow("asked again");
    // Read first: the game may take a message before the post returns.
    QuitMoment postedAt = QuitMoment::Now();
    if (!window || !WindowLayer().PostCloseRequest(window))
        EndGameNow("no game window to ask");
    sQuitRequested = true;
    sQuitPostedAt = postedAt;
    sQuitTimes = times;
    Qin_Log(QIN_LOG_INFO, "Quitting: asked the game to close its window %p", static_cast<void*>(window));
}

void Application_EndIfQuitUnanswered()
{
    if (!sQuitRequested)
        return;
    if (Application_QuitAnswerOverdue(WindowLayer().CloseRequestProgressSoFar(), sQuitPostedAt, sQuitTimes,
                                      QuitMoment::Now()))
        EndGameNow("the game did not end in time");
}

QuitMoment QuitMoment::Now()
{
    return {host::UnwaitedClock::now(), std::chrono::steady_clock::now()};
}

bool Application_QuitAnswerOverdue(const CloseRequestProgress& progress, const QuitMoment& posted,
                                   const QuitAnswerTimes& times, const QuitMoment& now)
{
    std::chrono::steady_clock::duration sincePost = now.monotonic - posted.monotonic;
    // Once the game reads the request it has its answer time, however long
    // it worked through what came before.
    if (progress.tookClose)
        return now.unwaited - progress.closeTakenAt >= times.answer || sincePost >= times.bound + times.answer;
    // Until then a game taking the messages queued before the request is
    // busy, not stuck (it may be saving on one of them), but one that takes
    // nothing for the answer time hangs, in a handler or outside its loop;
    // and one that goes on taking only other messages never reads it.
    host::UnwaitedClock::time_point lastSeen = progress.tookAMessage ? progress.lastTakenAt : posted.unwaited;
    return now.unwaited - lastSeen >= times.answer || sincePost >= times.bound;
}
