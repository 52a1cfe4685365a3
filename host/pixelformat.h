// What an OpenGL drawable is asked to have: buffers and bit depths, and
// whether it covers the screen. The runtime keeps the one the game chose
// and the OpenGL library makes its contexts on it.
#pragma once

namespace host {

struct PixelFormat {
    bool doubleBuffer = false;
    bool stereo = false;
    int colourBits = 0;
    // Negative: no depth buffer asked for either way.
    int depthBits = -1;
    int stencilBits = 0;
    bool fullScreen = false;

    // Whether the host can make a drawable like this, asked the way its
    // windows are made (SDL's OpenGL attributes: GLX visuals under X11,
    // EGL configs under the offscreen driver). False without video.
    bool CanBeMade() const;
};

} // namespace host
