/*
 * Holds one process-wide display application and the last registered device. The application
 * starts as a do-nothing instance whose movie and visibility queries all answer false, and
 * registering a device also passes it to whichever application is current at that moment.
 */
#include "d3d9/displayServices.h"

#include <atomic>

namespace {

Direct3DDisplayApplication sNeutral;
Direct3DDisplayApplication* sApplication = &sNeutral;
std::atomic<Direct3DDevice9Display*> sRegistered{nullptr};

} // namespace

void Direct3DDisplayApplication::SetDirect3D(Direct3DDevice9Display*) {}

void Direct3DDisplayApplication::PlayMovie(const char*, int, int) {}

bool Direct3DDisplayApplication::MovieIsPlaying()
{
    return false;
}

bool Direct3DDisplayApplication::TakeMovieMeddledWithContext()
{
    return false;
}

bool Direct3DDisplayApplication::ApplicationIsHidden()
{
    return false;
}

Direct3DDisplayApplication& D3D9_Application()
{
    return *sApplication;
}

void D3D9_SetApplication(Direct3DDisplayApplication* application)
{
    // Passing null restores the do-nothing instance, so D3D9_Application never dereferences null.
    sApplication = application ? application : &sNeutral;
}

void D3D9_RegisterDevice(Direct3DDevice9Display* device)
{
    sRegistered = device;
    sApplication->SetDirect3D(device);
}

Direct3DDevice9Display* D3D9_RegisteredDevice()
{
    return sRegistered;
}
