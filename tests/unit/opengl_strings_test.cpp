// What an OpenGL context announces: versions held to 2.1 with the host's
// own text kept, and only the extensions whose functions are all served.
#include "opengl32/glFunctions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct VersionRow {
    const char* host;
    const char* served;
};

TEST(OpenGLStrings, VersionsAreHeldTo21WithTheHostsText)
{
    const VersionRow rows[] = {
        {"4.5 (Compatibility Profile) Mesa 22.3.6", "2.1 (Compatibility Profile) Mesa 22.3.6"},
        {"3.0 Mesa 22.3.6", "2.1 Mesa 22.3.6"},
        {"10.2.1 Vendor", "2.1 Vendor"},
        {"2.1 Mesa 22.3.6", "2.1 Mesa 22.3.6"},
        {"1.4 Old", "1.4 Old"},
        {"4.6", "2.1"},
        {"", ""},
        {"OpenGL ES 3.2", "OpenGL ES 3.2"},
    };
    for (const VersionRow& row : rows)
        EXPECT_EQ(OpenGL_ServedVersion(row.host), row.served) << row.host;
    EXPECT_EQ(OpenGL_ServedShadingLanguageVersion("4.50"), "1.20");
    EXPECT_EQ(OpenGL_ServedShadingLanguageVersion("1.10 old"), "1.10 old");
    EXPECT_EQ(OpenGL_ParseVersion("4.5 (Compatibility Profile)"), 45);
    EXPECT_EQ(OpenGL_ParseVersion("4."), 0);
}

// Every function served except those named.
OpenGLFunctionTable ServedExcept(std::initializer_list<const char*> missing)
{
    OpenGLFunctionTable table;
    table.served.set();
    for (const char* name : missing)
        table.served[OpenGL_FunctionIndex(name)] = false;
    return table;
}

TEST(OpenGLStrings, ExtensionsNeedEveryFunctionServed)
{
    const std::string host = "GL_ARB_multitexture GL_ARB_vertex_array_object GL_MESA_made_up "
                             "GL_ARB_texture_non_power_of_two GL_EXT_framebuffer_object  GL_ARB_framebuffer_object";
    // Core-named functions of later versions are not exports, so their
    // extensions (vertex array objects, ARB framebuffer objects) go; an
    // extension the registry does not know goes too.
    EXPECT_EQ(OpenGL_ServedExtensions(host, ServedExcept({})),
              "GL_ARB_multitexture GL_ARB_texture_non_power_of_two GL_EXT_framebuffer_object");
    // A host without one function of an extension loses the extension; one
    // that adds no function stays whatever is served.
    OpenGLFunctionTable withoutMipmaps = ServedExcept({"glGenerateMipmapEXT", "glActiveTextureARB"});
    EXPECT_EQ(OpenGL_ServedExtensions(host, withoutMipmaps), "GL_ARB_texture_non_power_of_two");
    EXPECT_EQ(OpenGL_ServedExtensions("", ServedExcept({})), "");
}

TEST(OpenGLStrings, FunctionIndexKnowsOnlyExports)
{
    EXPECT_GE(OpenGL_FunctionIndex("glColor3b"), 0);
    EXPECT_GE(OpenGL_FunctionIndex("glGenerateMipmapEXT"), 0);
    EXPECT_EQ(OpenGL_FunctionIndex("glGenVertexArrays"), -1);
    EXPECT_EQ(OpenGL_FunctionIndex("wglCreateContext"), -1);
    EXPECT_EQ(OpenGL_FunctionIndex(nullptr), -1);
}

} // namespace
