// The host's clipboard, for Unicode text only. Its change count moves
// whenever the host's text may have changed: when the host reports a new
// owner of its clipboard, and with each text the runtime sets. Where the
// host's clipboard is SDL's own (drivers without a desktop), the text
// itself is compared, which costs nothing there. Reading the text is a
// round trip to the clipboard's owner under X11: callers read it only when
// the count moved.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

class Pasteboard {
public:
    static std::uint64_t ChangeCount();
    // The host's text; empty when it holds none.
    static std::u16string Text();
    // Puts the text on the host's clipboard; the change count after it.
    static std::uint64_t SetText(std::u16string_view text);
    // Observation point for tests: how many times Text() asked the host.
    static std::uint64_t HostReads();
};

} // namespace host
