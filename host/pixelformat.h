// Pixel formats: what a context's pixels hold (colour, alpha, depth and
// stencil sizes, samples, float colour) and which OpenGL profile it
// speaks. Whether a context can be made on a format is answered without
// any window, on any thread.
#pragma once

#include <memory>
#include <vector>

namespace host {

enum class GLProfile {
    Legacy, // a compatibility context, GLSL without a version line
    Core32, // the OpenGL 3.2 core profile, GLSL 1.50
};

class PixelFormat {
public:
    // Sizes are minimums in bits; 0 leaves a size to the host. The colour
    // size counts red, green and blue together, without alpha.
    struct Attributes {
        int colorBits = 0;
        int alphaBits = 0;
        int depthBits = 0;
        int stencilBits = 0;
        // 0 or 1: no multisampling; otherwise exactly this many samples.
        int samples = 0;
        bool floatColor = false;
        GLProfile profile = GLProfile::Core32;
    };

    // Null when the host offers no configuration with these attributes.
    static std::unique_ptr<PixelFormat> Create(const Attributes& attributes);
    ~PixelFormat();
    PixelFormat(const PixelFormat&) = delete;
    PixelFormat& operator=(const PixelFormat&) = delete;

    const Attributes& GetAttributes() const { return mAttributes; }
    // A context of the format's profile can be made (and is released again).
    bool CanMakeContext() const;

    // The sample counts above 1 that the host's configurations offer,
    // ascending; empty when the renderer has no multisampling.
    static std::vector<int> SampleCounts();

private:
    friend class GLContext;
    PixelFormat() = default;

    Attributes mAttributes;
    void* mDisplay = nullptr;
    void* mConfig = nullptr;
};

} // namespace host
