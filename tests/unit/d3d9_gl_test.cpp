// The Direct3D subsystem's OpenGL on Mesa, on the lane the process runs
// (QIN_GL_PROFILE core or legacy; the legacy lane again under Mesa's 2.1
// override): the lane's version, objects shared with a context current
// without a surface on another thread, probes without any window, the
// function table, the capability record against the context's own limit,
// the host's sample counts, and probes that give each thread its context
// back and make objects only for new questions.
#include "d3d9/formats/pixelFormats.h"
#include "d3d9/gl/glTable.h"
#include "d3d9/object/direct3d9.h"
#include "host/environment.h"
#include "host/glcontext.h"
#include "host_test_support.h"
#include "memory_test_support.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// This is the profile the pixel formats prefer. Every context and function table in this file uses
// it.
host::GLProfile Lane()
{
    return PixelFormats_PreferredProfile();
}

// It throws when D3DGL_Profile gives null, so a test stops at its first use instead of
// dereferencing null.
const D3DGLProfile& LaneGL()
{
    const D3DGLProfile* gl = D3DGL_Profile(Lane());
    if (!gl)
        throw std::runtime_error("no OpenGL context of the lane's profile");
    return *gl;
}

// A context of the lane's profile, not current.
std::unique_ptr<host::GLContext> MakeContext(host::GLContext* share = nullptr)
{
    host::PixelFormat::Attributes attributes;
    attributes.profile = Lane();
    std::unique_ptr<host::PixelFormat> format = host::PixelFormat::Create(attributes);
    // It returns null when no pixel format of the profile exists, and callers assert on that.
    return format ? host::GLContext::Create(*format, share) : nullptr;
}

// This accelerated, single-sample X8R8G8B8 identity is the key of every PixelFormatData record in
// this file.
PixelFormatIdentity DisplayKey()
{
    PixelFormatIdentity key;
    key.Accelerated = true;
    key.SamplesPerPixel = 1;
    key.ApplySurfaceFormat(D3DFMT_X8R8G8B8);
    return key;
}

TEST(D3D9GL, TheLaneReportsItsVersion)
{
    const D3DGLCapabilities& caps = LaneGL().capabilities;
    // The version strings are printed so that the run's output shows which driver answered.
    std::printf("OpenGL %s, %s, %s\n", caps.versionText.c_str(), caps.renderer.c_str(), caps.vendor.c_str());
    const char* override = host::EnvironmentValue("MESA_GL_VERSION_OVERRIDE");
    // The override expecting exactly 21 shows that version holds major times ten plus minor, so
    // core's 3.2 reads 32.
    if (override && std::strcmp(override, "2.1") == 0)
        EXPECT_EQ(caps.version, 21);
    else if (caps.Core())
        EXPECT_GE(caps.version, 32);
    else
        EXPECT_GE(caps.version, 21);
    EXPECT_FALSE(caps.renderer.empty());
    EXPECT_GE(caps.maxTextureSize, 2048);
}

TEST(D3D9GL, ASharedContextWithoutASurfaceSeesTheTextureOnAnotherThread)
{
    const D3DGLFunctions& gl = LaneGL().functions;
    std::unique_ptr<host::GLContext> maker = MakeContext();
    ASSERT_NE(maker, nullptr);
    // user shares objects with maker, so names made in maker are valid in user.
    std::unique_ptr<host::GLContext> user = MakeContext(maker.get());
    ASSERT_NE(user, nullptr);

    // Making the context current needs no surface and no window.
    ASSERT_TRUE(maker->MakeCurrentWithoutSurface());
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
    // Nothing stays current on this thread while the other thread works.
    host::GLContext::ClearCurrent();

    bool seen = false;
    bool current = false;
    std::thread other([&] {
        current = user->MakeCurrentWithoutSurface();
        if (current)
            seen = gl.IsTexture(texture) == GL_TRUE;
        host::GLContext::ClearCurrent();
    });
    other.join();
    EXPECT_TRUE(current);
    EXPECT_TRUE(seen);
    // An unshared context does not know the name.
    std::unique_ptr<host::GLContext> stranger = MakeContext();
    // stranger was created without a share context, so the texture name means nothing to it.
    ASSERT_TRUE(stranger->MakeCurrentWithoutSurface());
    EXPECT_FALSE(gl.IsTexture(texture));
    host::GLContext::ClearCurrent();
}

TEST(D3D9GL, AProbeNeedsNoWindow)
{
    // The SDL video subsystem must be uninitialised both before and after the probes, so probing
    // never starts it.
    EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
    PixelFormatData record(DisplayKey());
    EXPECT_TRUE(record.CanBeCreated());
    EXPECT_TRUE(record.TestSurfaceOrTexture({D3DFMT_A8R8G8B8, true, false, false}));
    EXPECT_TRUE(record.TestFramebufferCompatibility({D3DFMT_A8R8G8B8, D3DFMT_D24S8, false, false}));
    EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
}

TEST(D3D9GL, TheTableHoldsEveryEntryTheLaneOffersAndNoOther)
{
    const D3DGLProfile& profile = LaneGL();
    const D3DGLCapabilities& caps = profile.capabilities;
// For each entry in the function list, the table holds a pointer exactly when the capabilities
// offer that entry's version or extension. The message names the GL function.
#define QIN_CHECK_ENTRY(type, name, version, extension)                    \
    if (caps.Offers(version, extension))                                  \
        EXPECT_NE(profile.functions.name, nullptr) << "gl" #name;         \
    else                                                                  \
        EXPECT_EQ(profile.functions.name, nullptr) << "gl" #name;
    QIN_D3D_GL_FUNCTIONS(QIN_CHECK_ENTRY)
#undef QIN_CHECK_ENTRY
    // What the probes call is there on every lane.
    EXPECT_TRUE(caps.framebufferObjects);
    EXPECT_NE(profile.functions.CompressedTexImage2D, nullptr);
    EXPECT_NE(profile.functions.RenderbufferStorage, nullptr);
}

TEST(D3D9GL, TheCapabilityRecordHoldsTheContextsTextureLimit)
{
    std::unique_ptr<host::GLContext> context = MakeContext();
    // The context must be current so that GetIntegerv reads this context's own limit.
    ASSERT_TRUE(context && context->MakeCurrentWithoutSurface());
    GLint limit = 0;
    LaneGL().functions.GetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);

    D3DCAPS9 caps = {};
    ASSERT_EQ(Direct3D9_DeviceCaps(0, &caps), D3D_OK);
    EXPECT_EQ(caps.MaxTextureWidth, DWORD(limit));
    EXPECT_EQ(caps.MaxTextureHeight, DWORD(limit));
    // Asking for the device caps must leave the caller's context current.
    EXPECT_EQ(host::GLContext::Current(), context.get());
    host::GLContext::ClearCurrent();
}

TEST(D3D9GL, MultisamplingFollowsTheHostsSampleCounts)
{
    // Host counts above 15 are dropped before comparing.
    std::vector<int> host = host::PixelFormat::SampleCounts();
    host.erase(std::remove_if(host.begin(), host.end(), [](int count) { return count > 15; }), host.end());
    PixelFormatData record(DisplayKey());
    std::vector<int> offered;
    // Levels are stepped by two from 2. The types they give, in level order, must equal the
    // filtered host list element by element.
    for (int level = 2; level < record.GetMultisamplingLevelsNum(); level += 2) {
        D3DMULTISAMPLE_TYPE type = 0;
        DWORD quality = 0;
        ASSERT_TRUE(record.GetMultisamplingOptionForLevel(level, &type, &quality));
        offered.push_back(int(type));
    }
    EXPECT_EQ(offered, host);
    std::printf("sample counts offered: %zu\n", offered.size());
}

// Every probe, asked with nothing current and with a context of the
// thread's own current without a surface.
void AskEveryProbe(PixelFormatData& record)
{
    // The probes mix depth, plain and non-format questions such as 12345. Their answers are
    // ignored, and only the thread's state afterwards is checked.
    record.TestSurfaceOrTexture({D3DFMT_A8R8G8B8, true, false, true});
    record.TestSurfaceOrTexture({D3DFMT_D24S8, true, true, false});
    record.TestSurfaceOrTexture({D3DFMT_A4L4, false, false, false});
    record.TestSurfaceOrTexture({12345, false, false, false});
    record.TestVolumeTexture({D3DFMT_A8R8G8B8, 1});
    record.TestVolumeTexture({D3DFMT_DXT1, 1});
    record.TestFramebufferCompatibility({D3DFMT_R5G6B5, D3DFMT_D16, false, false});
    record.TestFramebufferCompatibility({D3DFMT_A8R8G8B8, D3DFMT_DXT1, true, false});
}

TEST(D3D9GL, ProbesGiveTheThreadItsContextBack)
{
    {
        PixelFormatData record(DisplayKey());
        AskEveryProbe(record);
        // Probed with nothing current, the thread must still have nothing current afterwards.
        EXPECT_EQ(host::GLContext::Current(), nullptr);
    }
    std::unique_ptr<host::GLContext> mine = MakeContext();
    ASSERT_TRUE(mine && mine->MakeCurrentWithoutSurface());
    const D3DGLFunctions& gl = LaneGL().functions;
    GLuint texture = 0;
    // A bound texture gives the test state of its own to check after the probes.
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    PixelFormatData record(DisplayKey());
    AskEveryProbe(record);
    EXPECT_EQ(host::GLContext::Current(), mine.get());
    // A null view means the context is still bound without a surface.
    EXPECT_EQ(host::GLContext::CurrentBinding().view, nullptr);
    // Our binding and our error state are as we left them.
    GLint bound = 0;
    gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), texture);
    // The probes must leave no pending error behind in the caller's context.
    EXPECT_EQ(gl.GetError(), GLenum(GL_NO_ERROR));
    host::GLContext::ClearCurrent();
}

TEST(D3D9GL, ProbesGiveAPresentingThreadItsViewBack)
{
    HostAppFixture app;
    host::Window& window = app.MakeWindow(32, 32);
    std::string error;
    // This context is attached to the window's content view and is current on this thread.
    std::unique_ptr<host::GLContext> presenting = host::GLContext::Create(window.ContentView(), Lane(), &error);
    ASSERT_NE(presenting, nullptr) << error;
    PixelFormatData record(DisplayKey());
    AskEveryProbe(record);
    host::GLContext::Binding binding = host::GLContext::CurrentBinding();
    EXPECT_EQ(binding.context, presenting.get());
    EXPECT_EQ(binding.view, &window.ContentView());
    // The drawable size still matches the 32-wide window, so the view stayed attached.
    EXPECT_EQ(presenting->AttachedView(), &window.ContentView());
    EXPECT_EQ(presenting->DrawableSize().width, 32.0);
    host::GLContext::ClearCurrent();
}

TEST(D3D9GL, AFailedProbeIsAnAnswer)
{
    PixelFormatData record(DisplayKey());
    EXPECT_FALSE(record.TestSurfaceOrTexture({D3DFMT_A4L4, false, false, false}));
    // For D3DFMT_NULL the answer turns on the second field: false here, true in the last check.
    EXPECT_FALSE(record.TestSurfaceOrTexture({D3DFMT_NULL, false, true, false}));
    EXPECT_FALSE(record.TestVolumeTexture({D3DFMT_A8R8G8B8, 0}));
    EXPECT_FALSE(record.TestFramebufferCompatibility({D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, true, false}));
    EXPECT_TRUE(record.TestSurfaceOrTexture({D3DFMT_NULL, true, true, false}));
}

// The replacement functions are plain function pointers and cannot hold state, so the count and
// the real entries live in globals. The count is atomic.
std::atomic<int> gObjectsMade{0};
PFNGLGENTEXTURESPROC gGenTextures;
PFNGLGENRENDERBUFFERSPROC gGenRenderbuffers;
PFNGLGENFRAMEBUFFERSPROC gGenFramebuffers;

// It counts the names requested, then forwards to the real entry saved by CountingObjects.
void APIENTRY CountingGenTextures(GLsizei count, GLuint* names)
{
    gObjectsMade += count;
    gGenTextures(count, names);
}

void APIENTRY CountingGenRenderbuffers(GLsizei count, GLuint* names)
{
    gObjectsMade += count;
    gGenRenderbuffers(count, names);
}

void APIENTRY CountingGenFramebuffers(GLsizei count, GLuint* names)
{
    gObjectsMade += count;
    gGenFramebuffers(count, names);
}

// Counts the objects the subsystem makes while it lives.
class CountingObjects {
public:
    // std::exchange swaps the counting functions into the lane's table and keeps the real ones in
    // the globals, which the destructor puts back. Only one instance may live at a time, because a
    // second would overwrite the saved entries.
    CountingObjects() : mFunctions(D3DGL_MutableProfile(Lane())->functions)
    {
        gObjectsMade = 0;
        gGenTextures = std::exchange(mFunctions.GenTextures, CountingGenTextures);
        gGenRenderbuffers = std::exchange(mFunctions.GenRenderbuffers, CountingGenRenderbuffers);
        gGenFramebuffers = std::exchange(mFunctions.GenFramebuffers, CountingGenFramebuffers);
    }
    ~CountingObjects()
    {
        mFunctions.GenTextures = gGenTextures;
        mFunctions.GenRenderbuffers = gGenRenderbuffers;
        mFunctions.GenFramebuffers = gGenFramebuffers;
    }

private:
    D3DGLFunctions& mFunctions;
};

TEST(D3D9GL, OnlyNewQuestionsMakeObjects)
{
    CountingObjects counting;
    PixelFormatData record(DisplayKey());
    const TextureOrSurfaceTest question = {D3DFMT_A8R8G8B8, true, false, false};
    EXPECT_TRUE(record.TestSurfaceOrTexture(question));
    int first = gObjectsMade;
    // The first answer builds objects; the repeat at the next line must build none.
    EXPECT_GE(first, 2); // the texture and the framebuffer it is attached to
    EXPECT_TRUE(record.TestSurfaceOrTexture(question));
    EXPECT_TRUE(record.TestFramebufferCompatibility({D3DFMT_A8R8G8B8, D3DFMT_D24S8, false, false}));
    // second is read after a new question, so the repeat that follows must leave it unchanged.
    int second = gObjectsMade;
    EXPECT_TRUE(record.TestFramebufferCompatibility({D3DFMT_A8R8G8B8, D3DFMT_D24S8, false, false}));
    EXPECT_EQ(gObjectsMade, second);
    // A plain surface needs no object at all.
    EXPECT_FALSE(record.TestSurfaceOrTexture({D3DFMT_DXT1, false, true, false}));
    EXPECT_EQ(gObjectsMade, second);
}

// The Direct3D 9 object on the host's displays.
class D3D9Object : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The memory managers are prepared before the Direct3D object is created.
        PrepareMemoryManagers();
        mApp = std::make_unique<HostAppFixture>();
        mDirect3D = Qin_Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(mDirect3D, nullptr);
        ASSERT_GE(mDirect3D->GetAdapterCount(), 1u);
    }
    void TearDown() override
    {
        if (mDirect3D) {
            // A count of 0 shows the fixture held the only reference.
            EXPECT_EQ(mDirect3D->Release(), 0u);
        }
    }

    HRESULT Check(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT format)
    {
        // Every check uses adapter 0, a HAL device and an X8R8G8B8 display format.
        return mDirect3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, usage, type, format);
    }

    std::unique_ptr<HostAppFixture> mApp;
    IDirect3D9QIN* mDirect3D = nullptr;
};

TEST_F(D3D9Object, PlainSurfacesAndRepeatedQuestionsMakeNoObject)
{
    CountingObjects counting;
    EXPECT_EQ(Check(0, D3DRTYPE_SURFACE, D3DFMT_DXT1), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(Check(0, D3DRTYPE_SURFACE, D3DFMT_A8R8G8B8), D3D_OK);
    // Answering about plain surfaces, whether yes or no, made no object.
    EXPECT_EQ(gObjectsMade, 0);
    // A dynamic DXT1 texture needs objects the first time, and none when asked again.
    EXPECT_EQ(Check(D3DUSAGE_DYNAMIC, D3DRTYPE_TEXTURE, D3DFMT_DXT1), D3D_OK);
    int made = gObjectsMade;
    EXPECT_GT(made, 0);
    EXPECT_EQ(Check(D3DUSAGE_DYNAMIC, D3DRTYPE_TEXTURE, D3DFMT_DXT1), D3D_OK);
    EXPECT_EQ(gObjectsMade, made);
    // Device-format checks must leave nothing current on the thread.
    EXPECT_EQ(host::GLContext::Current(), nullptr);
}

void* gNotifiedOf = nullptr;
int gNotifications = 0;

// It keeps the last pointer it was notified of and the number of notifications.
void RecordDeletion(void* wrapper)
{
    gNotifiedOf = wrapper;
    ++gNotifications;
}

TEST_F(D3D9Object, TheDirect3D8LayerHearsOfTheObjectsDestruction)
{
    IDirect3D9QIN* wrapped = Qin_Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(wrapped, nullptr);
    D3D9_Direct3D9_SetDeletionNotification(wrapped, RecordDeletion);
    gNotifications = 0;
    // An AddRef followed by a Release does not notify. Only the Release that reaches 0 does, once,
    // passing the object itself.
    wrapped->AddRef();
    wrapped->Release();
    EXPECT_EQ(gNotifications, 0);
    EXPECT_EQ(wrapped->Release(), 0u);
    EXPECT_EQ(gNotifications, 1);
    EXPECT_EQ(gNotifiedOf, static_cast<void*>(wrapped));
}

TEST_F(D3D9Object, ThreadsAskingAtOnceGetTheAnswersOneThreadGets)
{
    struct Question {
        DWORD usage;
        D3DRESOURCETYPE type;
        D3DFORMAT format;
    };
    const Question questions[] = {
        {0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8},       {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_R5G6B5},
        {0, D3DRTYPE_CUBETEXTURE, D3DFMT_DXT5},        {0, D3DRTYPE_VOLUMETEXTURE, D3DFMT_L8},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8}, {0, D3DRTYPE_TEXTURE, D3DFMT_A4L4},
    };
    // A second object answers alone; this one is asked from four threads.
    IDirect3D9QIN* alone = Qin_Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(alone, nullptr);
    std::vector<HRESULT> expected;
    // These answers from a single thread are the expected answers for every thread.
    for (const Question& q : questions)
        expected.push_back(alone->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, q.usage, q.type, q.format));
    D3DCAPS9 expectedCaps;
    ASSERT_EQ(alone->GetDeviceCaps(0, D3DDEVTYPE_HAL, &expectedCaps), D3D_OK);
    alone->Release();

    std::atomic<int> agreed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < int(std::size(questions)); ++i) {
                // Each thread starts at its own offset t, so at any moment the four threads ask
                // different questions. For example, thread 2 begins with the DXT5 cube texture.
                const Question& q = questions[(i + t) % std::size(questions)];
                agreed += Check(q.usage, q.type, q.format) == expected[(i + t) % std::size(questions)];
            }
            D3DCAPS9 caps;
            // The caps count as agreeing only if the call succeeds and every byte matches.
            agreed += mDirect3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps) == D3D_OK &&
                      std::memcmp(&caps, &expectedCaps, sizeof caps) == 0;
        });
    for (std::thread& thread : threads)
        thread.join();
    // Each of the 4 threads agrees on 6 questions plus the caps, so 4 × 7 = 28.
    EXPECT_EQ(agreed, 4 * int(std::size(questions) + 1));
}

TEST(D3D9GL, RecordsAreProbedFromSeveralThreadsAtOnce)
{
    PixelFormatData record(DisplayKey());
    std::atomic<int> yes{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A8})
                yes += record.TestSurfaceOrTexture({format, false, false, false});
            // Each thread also checks that probing left it with no current context.
            yes += host::GLContext::Current() == nullptr;
        });
    for (std::thread& thread : threads)
        thread.join();
    // Each thread adds 4 format answers plus 1 for no current context, so 4 threads give 20.
    EXPECT_EQ(yes, 4 * 5);
}

} // namespace
