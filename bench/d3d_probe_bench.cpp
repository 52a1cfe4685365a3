// The first CheckDeviceFormat sweep of a game's start-up against making one
// host OpenGL context, in one run under the same emulator and driver: every
// format the runtime names, asked as a texture, a render-target texture, a
// cube texture, a volume texture and a depth-stencil surface (the questions
// that probe), on a fresh Direct3D 9 object; against creating, making
// current and releasing one host context on the same pixel format. Prints
// the time of a second, cached sweep, and last
// format_probes_vs_context=<first sweep / one context>.
#include "benchTiming.h"
#include "d3d9/formats/formatNames.h"
#include "d3d9/formats/pixelFormats.h"
#include "d3d9/gl/glTable.h"
#include "d3d9/object/direct3d9.h"
#include "host/app.h"
#include "host/glcontext.h"
#include "kernel32/memory/heapImplementation.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/process/kernel32.h"
#include "kernel32/threads/synchronisationPrimitives.h"

#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 5;

struct Question {
    DWORD usage;
    D3DRESOURCETYPE type;
};

const Question kQuestions[] = {
    {0, D3DRTYPE_TEXTURE},
    {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE},
    {0, D3DRTYPE_CUBETEXTURE},
    {0, D3DRTYPE_VOLUMETEXTURE},
    {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE},
};

int Sweep(IDirect3D9QIN* direct3D, const std::vector<D3DFORMAT>& formats)
{
    int supported = 0;
    for (D3DFORMAT format : formats)
        for (const Question& question : kQuestions)
            supported += direct3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, question.usage,
                                                     question.type, format) == D3D_OK;
    return supported;
}

} // namespace

int main()
{
    if (!host::App::Start() || !host::App::VideoAvailable()) {
        std::fprintf(stderr, "d3d_probe_bench: SDL video did not start (SDL_VIDEODRIVER=offscreen?)\n");
        return 1;
    }
    // The process heap, which COM objects come from, as the loader makes it.
    if (!VirtualMemoryManager_Initialize() || !Heap_Create(HEAP_GROWABLE, 0, 0)) {
        std::fprintf(stderr, "d3d_probe_bench: no low memory for the process heap\n");
        return 1;
    }
    Synchronisation_Initialize();
    InitKernel32();

    // What the process learns once (the profile and its capabilities) is
    // not part of either side.
    host::GLProfile profile = PixelFormats_PreferredProfile();
    if (!D3DGL_Profile(profile)) {
        std::fprintf(stderr, "d3d_probe_bench: no OpenGL context\n");
        return 1;
    }
    std::vector<D3DFORMAT> formats = Qin_Int_NamedD3DFormats();
    int supported = 0;
    double cached = 1e30;
    double first = BestSeconds(kRuns, [&] {
        IDirect3D9QIN* direct3D = Qin_Direct3DCreate9(D3D_SDK_VERSION);
        if (!direct3D || direct3D->GetAdapterCount() == 0) {
            std::fprintf(stderr, "d3d_probe_bench: %s\n", direct3D ? "no adapter" : "no Direct3D object");
            return;
        }
        supported = Sweep(direct3D, formats);
        cached = std::min(cached, BestSeconds(1, [&] { Sweep(direct3D, formats); }));
        direct3D->Release();
    });
    if (supported == 0) {
        std::fprintf(stderr, "d3d_probe_bench: the sweep found nothing (no adapter?)\n");
        return 1;
    }

    PixelFormatIdentity key;
    key.SamplesPerPixel = 1;
    key.ApplySurfaceFormat(D3DFMT_X8R8G8B8);
    std::unique_ptr<host::PixelFormat> format = host::PixelFormat::Create(key.HostAttributes(profile));
    double context = BestSeconds(kRuns, [&] {
        std::unique_ptr<host::GLContext> made = host::GLContext::Create(*format, nullptr);
        if (made)
            made->MakeCurrentWithoutSurface();
        host::GLContext::ClearCurrent();
    });

    std::printf("questions: %zu (%d answered yes)\n", formats.size() * std::size(kQuestions), supported);
    std::printf("first sweep: %.2f ms\n", first * 1e3);
    std::printf("second, cached sweep: %.3f ms\n", cached * 1e3);
    std::printf("one context made, current and released: %.2f ms\n", context * 1e3);
    std::printf("format_probes_vs_context=%.2f\n", first / context);
    host::App::Stop();
    return 0;
}
