// Under X11 SDL reports no change of the clipboard's owner made by another
// program, so the host watches the selection itself: XFixes tells a
// connection of our own about every new owner, and that connection is
// read without a round trip. Other drivers either report changes as
// SDL_CLIPBOARDUPDATE or keep the text in SDL itself, where comparing it
// is free.
#include "host/pasteboard.h"

#include "host/sdl_internal.h"
#include "host/utf8.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <atomic>
#include <cstring>
#include <string>

namespace host {
namespace {

std::atomic<std::uint64_t> gChangeCount{1};
std::atomic<std::uint64_t> gHostReads{0};

struct Watch {
    bool started = false;
    // X11: the connection XFixes reports owner changes on.
    Display* display = nullptr;
    int fixesEvent = 0;
    // Drivers whose clipboard is SDL's own: the text last seen there.
    bool compareText = false;
    std::string lastSeen;
};

Watch gWatch;

bool DriverIs(const char* name)
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, name) == 0;
}

std::string SdlText()
{
    char* text = SDL_GetClipboardText();
    std::string bytes = text ? text : "";
    SDL_free(text);
    return bytes;
}

void StartWatching()
{
    if (gWatch.started)
        return;
    gWatch.started = true;
    if (DriverIs("x11")) {
        Display* display = XOpenDisplay(nullptr);
        int errorBase = 0;
        if (display && XFixesQueryExtension(display, &gWatch.fixesEvent, &errorBase)) {
            Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
            XFixesSelectSelectionInput(display, DefaultRootWindow(display), clipboard,
                                       XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                           XFixesSelectionClientCloseNotifyMask);
            XFlush(display);
            gWatch.display = display;
            return;
        }
        if (display)
            XCloseDisplay(display);
        // Without XFixes nobody says when the text changes: compare it.
    } else if (!DriverIs("offscreen") && !DriverIs("dummy")) {
        // These drivers send SDL_CLIPBOARDUPDATE.
        return;
    }
    gWatch.compareText = true;
    gWatch.lastSeen = SdlText();
}

// Owner changes XFixes reported since the last look; reads only what the
// connection already received.
void TakeOwnerChanges()
{
    Display* display = gWatch.display;
    while (XEventsQueued(display, QueuedAfterReading) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == gWatch.fixesEvent + XFixesSelectionNotify)
            gChangeCount.fetch_add(1);
    }
}

} // namespace

void Pasteboard_NoteHostUpdate()
{
    gChangeCount.fetch_add(1);
}

std::uint64_t Pasteboard::ChangeCount()
{
    StartWatching();
    if (gWatch.display) {
        TakeOwnerChanges();
    } else if (gWatch.compareText) {
        std::string now = SdlText();
        if (now != gWatch.lastSeen) {
            gWatch.lastSeen = now;
            gChangeCount.fetch_add(1);
        }
    }
    return gChangeCount.load();
}

std::u16string Pasteboard::Text()
{
    gHostReads.fetch_add(1);
    return Utf8_ToUtf16(SdlText());
}

std::uint64_t Pasteboard::SetText(std::u16string_view text)
{
    StartWatching();
    std::string bytes = Utf8_FromUtf16(text);
    if (SDL_SetClipboardText(bytes.c_str()) != 0)
        return gChangeCount.load();
    if (gWatch.compareText)
        gWatch.lastSeen = bytes;
    return gChangeCount.fetch_add(1) + 1;
}

std::uint64_t Pasteboard::HostReads()
{
    return gHostReads.load();
}

} // namespace host
