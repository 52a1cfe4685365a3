/*
 * Chooses an EGL config that meets a game's requested colour, depth, stencil and multisample
 * sizes, and lists the multisample counts the display offers. Create probes the display and asks
 * EGL for up to 64 candidates. It keeps the first one whose sample count fits, in a PixelFormat
 * that holds the display, the config and the requested attributes. CanMakeContext then checks that
 * the requested profile can really be created on that config.
 */
#include "host/pixelformat.h"

#include "host/egl_internal.h"

#include <algorithm>

namespace host {
namespace {

// A colour size spread over red, green and blue: 24 is 8 bits each, 16
// (5-6-5) and 15 (5-5-5) at least 5.
EGLint ChannelBits(int colorBits)
{
    // 24 gives 8, and 16 and 15 both give 5; zero or a negative size gives 0, which sets no
    // minimum.
    return colorBits > 0 ? colorBits / 3 : 0;
}

EGLint ConfigAttribute(EGLDisplay display, EGLConfig config, EGLint name)
{
    // value stays 0 if the query fails, so a failed sample query reads as no multisampling.
    EGLint value = 0;
    Egl().GetConfigAttrib(display, config, name, &value);
    return value;
}

} // namespace

std::unique_ptr<PixelFormat> PixelFormat::Create(const Attributes& attributes)
{
    EGLDisplay display = Egl_ProbeDisplay();
    if (display == EGL_NO_DISPLAY)
        return nullptr;
    bool multisample = attributes.samples > 1;
    // Fixed-point colour unless the display can tell the kinds apart.
    bool typed = Egl_HasExtension(display, "EGL_EXT_pixel_format_float");
    // Floating-point colour can only be requested through the extension, so without it no format
    // is returned.
    if (attributes.floatColor && !typed)
        return nullptr;
    const EGLint wanted[] = {
        // Contexts on the format draw into framebuffer objects or views the
        // window layer made: any kind of surface will do.
        EGL_SURFACE_TYPE, 0,
        EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
        EGL_RED_SIZE, ChannelBits(attributes.colorBits),
        EGL_GREEN_SIZE, ChannelBits(attributes.colorBits),
        EGL_BLUE_SIZE, ChannelBits(attributes.colorBits),
        EGL_ALPHA_SIZE, std::max(attributes.alphaBits, 0),
        EGL_DEPTH_SIZE, std::max(attributes.depthBits, 0),
        EGL_STENCIL_SIZE, std::max(attributes.stencilBits, 0),
        EGL_SAMPLE_BUFFERS, multisample ? 1 : 0,
        EGL_SAMPLES, multisample ? attributes.samples : 0,
        typed ? EGL_COLOR_COMPONENT_TYPE_EXT : EGL_NONE,
        attributes.floatColor ? EGL_COLOR_COMPONENT_TYPE_FLOAT_EXT : EGL_COLOR_COMPONENT_TYPE_FIXED_EXT,
        EGL_NONE};
    EGLConfig configs[64];
    EGLint count = 0;
    // EGL returns the configs in its own preference order; the loop takes the first one whose
    // sample count passes.
    if (Egl().ChooseConfig(display, wanted, configs, 64, &count) != EGL_TRUE)
        return nullptr;
    // Sizes are minimums; a sample count is asked for exactly, since the
    // game chose it.
    for (EGLint i = 0; i < count; ++i) {
        EGLint samples = ConfigAttribute(display, configs[i], EGL_SAMPLES);
        // With multisampling the count must match exactly (asking for 4 rejects an 8-sample
        // config); without it, only configs of 0 or 1 sample pass.
        if (multisample ? samples != attributes.samples : samples > 1)
            continue;
        std::unique_ptr<PixelFormat> format(new PixelFormat);
        format->mAttributes = attributes;
        format->mDisplay = display;
        format->mConfig = configs[i];
        return format;
    }
    return nullptr;
}

PixelFormat::~PixelFormat() = default;

bool PixelFormat::CanMakeContext() const
{
    // The context exists only for this test and is destroyed at once.
    EGLContext context = Egl_CreateContext(mDisplay, mConfig, mAttributes.profile, EGL_NO_CONTEXT);
    if (context == EGL_NO_CONTEXT)
        return false;
    Egl().DestroyContext(mDisplay, context);
    return true;
}

std::vector<int> PixelFormat::SampleCounts()
{
    std::vector<int> counts;
    EGLDisplay display = Egl_ProbeDisplay();
    if (display == EGL_NO_DISPLAY)
        return counts;
    const EGLint wanted[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SAMPLE_BUFFERS, 1,
                             EGL_NONE};
    EGLint count = 0;
    // The first call only counts the matches; the second fills a vector of that size.
    if (Egl().ChooseConfig(display, wanted, nullptr, 0, &count) != EGL_TRUE || count <= 0)
        return counts;
    std::vector<EGLConfig> configs(count);
    Egl().ChooseConfig(display, wanted, configs.data(), count, &count);
    for (EGLint i = 0; i < count; ++i) {
        int samples = ConfigAttribute(display, configs[i], EGL_SAMPLES);
        // Counts are kept once each and sorted, so configs with 4, 2, 8 and 4 samples give 2, 4,
        // 8.
        if (samples > 1 && std::find(counts.begin(), counts.end(), samples) == counts.end())
            counts.push_back(samples);
    }
    std::sort(counts.begin(), counts.end());
    return counts;
}

} // namespace host
