/*
 * Builds one record per host OpenGL profile the first time it is asked for, by making a probe
 * context current without a surface. The probe reads the version, extensions and capabilities,
 * then loads the function table through that context. Records are made under std::call_once and
 * never freed. D3DGL_Current maps the thread's current context, through its profile, to that
 * table.
 */
#include "d3d9/gl/glTable.h"

#include "common/logging.h"
#include "host/glcontext.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace {

// The once_flag lets concurrent first callers build the record exactly once. A failed build leaves
// the record null for good and is never retried.
struct ProfileSlot {
    std::once_flag made;
    D3DGLProfile* record = nullptr; // lives as long as the process
};

ProfileSlot sSlots[2];

// Core32 uses slot 1, and any other profile shares slot 0.
ProfileSlot& SlotOf(host::GLProfile profile)
{
    return sSlots[profile == host::GLProfile::Core32 ? 1 : 0];
}

const char* ProfileName(host::GLProfile profile)
{
    return profile == host::GLProfile::Core32 ? "core" : "legacy";
}

// Returns an empty string when GetString is not loaded or returns null.
std::string Text(const D3DGLFunctions& gl, GLenum name)
{
    const GLubyte* value = gl.GetString ? gl.GetString(name) : nullptr;
    return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
}

// " a b c ": every name of the context's list between spaces.
std::string ExtensionList(const D3DGLFunctions& gl, bool core)
{
    // The leading and trailing spaces let HasExtension search for " name ", so one name never
    // matches inside a longer one. On a core context the whole-list GetString query is not
    // allowed, so the names are fetched one index at a time.
    std::string list = " ";
    if (!core) {
        list += Text(gl, GL_EXTENSIONS);
        list += ' ';
        return list;
    }
    GLint count = 0;
    gl.GetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const GLubyte* name = gl.GetStringi(GL_EXTENSIONS, GLuint(i));
        if (name) {
            list += reinterpret_cast<const char*>(name);
            list += ' ';
        }
    }
    return list;
}

// "4.5 (Core Profile) Mesa 22.3.6" gives 45.
int ParseVersion(const std::string& text)
{
    int major = 0;
    int minor = 0;
    // An unparsable version gives 0, so Offers can then succeed only through an extension.
    if (std::sscanf(text.c_str(), "%d.%d", &major, &minor) != 2)
        return 0;
    return major * 10 + minor;
}

void ReadCapabilities(D3DGLProfile& record)
{
    D3DGLCapabilities& caps = record.capabilities;
    const D3DGLFunctions& gl = record.functions;
    caps.versionText = Text(gl, GL_VERSION);
    caps.version = ParseVersion(caps.versionText);
    caps.renderer = Text(gl, GL_RENDERER);
    caps.vendor = Text(gl, GL_VENDOR);
    // The version must be read first, because it decides how the list is fetched and every Offers
    // check below depends on it.
    caps.extensions = ExtensionList(gl, caps.Core() && caps.version >= 30);
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &caps.maxTextureSize);
    caps.framebufferObjects = caps.Offers(30, "GL_ARB_framebuffer_object");
    caps.textureFloat = caps.Offers(30, "GL_ARB_texture_float");
    caps.textureRG = caps.Offers(30, "GL_ARB_texture_rg");
    // Signed normalized formats are offered only together with the RG formats.
    caps.textureSnorm = caps.textureRG && caps.Offers(31, "GL_EXT_texture_snorm");
    caps.depthBufferFloat = caps.Offers(30, "GL_ARB_depth_buffer_float");
    caps.depthBoundsTest = caps.HasExtension("GL_EXT_depth_bounds_test");
    caps.mirrorOnce = caps.Offers(44, "GL_ARB_texture_mirror_clamp_to_edge") ||
                      caps.HasExtension("GL_ATI_texture_mirror_once") ||
                      caps.HasExtension("GL_EXT_texture_mirror_clamp");
    caps.s3tc = caps.HasExtension("GL_EXT_texture_compression_s3tc");
    caps.rgb565 = caps.Offers(41, "GL_ARB_ES2_compatibility");
    caps.anisotropicFiltering =
        caps.Offers(46, "GL_ARB_texture_filter_anisotropic") || caps.HasExtension("GL_EXT_texture_filter_anisotropic");
    // Both instancing features must be present; either one alone leaves the capability false.
    caps.instancedArrays = caps.Offers(33, "GL_ARB_instanced_arrays") && caps.Offers(31, "GL_ARB_draw_instanced");
    D3DGL_DrainErrors(gl);
}

// Every entry the capabilities allow, through the context's loader; the
// others stay null so that a call the profile does not offer fails at once.
void FillFunctions(D3DGLProfile& record, const host::GLContext& context)
{
    D3DGLFunctions& gl = record.functions;
    const D3DGLCapabilities& caps = record.capabilities;
#define QIN_LOAD_D3D_GL(type, name, coreVersion, extension)                               \
    gl.name = caps.Offers(coreVersion, extension) ? reinterpret_cast<type>(context.ProcAddress("gl" #name)) \
                                                  : nullptr;
    // Example: on a 2.1 context, an entry with version 30 and a nullptr extension stays null.
    QIN_D3D_GL_FUNCTIONS(QIN_LOAD_D3D_GL)
#undef QIN_LOAD_D3D_GL
}

D3DGLProfile* Make(host::GLProfile profile)
{
    host::PixelFormat::Attributes attributes;
    attributes.profile = profile;
    std::unique_ptr<host::PixelFormat> format = host::PixelFormat::Create(attributes);
    std::string error = "no pixel format";
    std::unique_ptr<host::GLContext> context = format ? host::GLContext::Create(*format, nullptr, &error) : nullptr;
    if (!context) {
        Qin_Log(QIN_LOG_WARNING, "No OpenGL %s context on this host: %s", ProfileName(profile), error.c_str());
        return nullptr;
    }
    // The caller's binding is restored on success and on failure alike, so probing never changes
    // the thread's current context.
    host::GLContext::Binding previous = host::GLContext::CurrentBinding();
    if (!context->MakeCurrentWithoutSurface()) {
        host::GLContext::Restore(previous);
        Qin_Log(QIN_LOG_WARNING, "The OpenGL %s context cannot be made current without a surface",
                ProfileName(profile));
        return nullptr;
    }
    // The record is kept for the life of the process and is never deleted.
    auto* record = new D3DGLProfile;
    record->capabilities.profile = profile;
    // What reading the capabilities calls is in every version.
    record->functions.GetString = reinterpret_cast<PFNGLGETSTRINGPROC>(context->ProcAddress("glGetString"));
    record->functions.GetStringi = reinterpret_cast<PFNGLGETSTRINGIPROC>(context->ProcAddress("glGetStringi"));
    record->functions.GetIntegerv = reinterpret_cast<PFNGLGETINTEGERVPROC>(context->ProcAddress("glGetIntegerv"));
    record->functions.GetError = reinterpret_cast<PFNGLGETERRORPROC>(context->ProcAddress("glGetError"));
    ReadCapabilities(*record);
    // The table is filled only after the capabilities are read, because FillFunctions chooses
    // entries by Offers.
    FillFunctions(*record, *context);
    host::GLContext::Restore(previous);
    // Read after the restore, from the context object itself; the probe context is released when
    // the function returns.
    record->capabilities.robustAccess = context->RobustAccess();
    Qin_Log(QIN_LOG_DEBUG, "OpenGL %s profile: %s, %s, %s", ProfileName(profile),
            record->capabilities.versionText.c_str(), record->capabilities.renderer.c_str(),
            record->capabilities.vendor.c_str());
    Qin_Log(QIN_LOG_INFO, "OpenGL %s contexts %s robust buffer access", ProfileName(profile),
            record->capabilities.robustAccess ? "have" : "do not have");
    return record;
}

} // namespace

// The search works on the space-padded list. For example, " GL_EXT_foo " is not found in "
// GL_EXT_foo_bar ".
bool D3DGLCapabilities::HasExtension(const char* name) const
{
    return extensions.find(std::string(" ") + name + " ") != std::string::npos;
}

// Example: Offers(30, "GL_ARB_framebuffer_object") is true on version 32 whatever the list says.
// On version 21 it is true only if the extension is listed. With a nullptr extension only the
// version counts.
bool D3DGLCapabilities::Offers(int coreVersion, const char* extension) const
{
    return version >= coreVersion || (extension && HasExtension(extension));
}

const D3DGLProfile* D3DGL_Profile(host::GLProfile profile)
{
    return D3DGL_MutableProfile(profile);
}

// The first call for a profile pays for a probe context. Later calls only read the stored pointer,
// which can be null.
D3DGLProfile* D3DGL_MutableProfile(host::GLProfile profile)
{
    ProfileSlot& slot = SlotOf(profile);
    std::call_once(slot.made, [&] { slot.record = Make(profile); });
    return slot.record;
}

// Returns null when the thread has no current context or when that context's profile could not be
// probed.
const D3DGLFunctions* D3DGL_Current()
{
    host::GLContext* context = host::GLContext::Current();
    if (!context)
        return nullptr;
    const D3DGLProfile* record = D3DGL_Profile(context->GetProfile());
    return record ? &record->functions : nullptr;
}
