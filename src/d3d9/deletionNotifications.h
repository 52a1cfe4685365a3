// The Direct3D 8 layer wraps Direct3D 9 objects; it learns that one of them
// is being destroyed through a callback it installs on the object, which
// the object's destructor calls with its wrapper pointer.
#pragma once

#include "common/wind3d9.h"

class IDirect3D9QIN;
struct IDirect3DSurface9;
struct IDirect3DTexture9;
struct IDirect3DCubeTexture9;

using Qin_DeletionNotification = void (*)(void* wrapper);

// The callback field of the Direct3D 9 object, the device and resources.
class DeletionNotifier {
public:
    void Set(Qin_DeletionNotification callback) { mCallback = callback; }
    // Calls the callback, when one is set, with the wrapper being destroyed.
    void Notify(void* wrapper) const
    {
        if (mCallback)
            mCallback(wrapper);
    }

private:
    Qin_DeletionNotification mCallback = nullptr;
};

void D3D9_Direct3D9_SetDeletionNotification(IDirect3D9QIN* direct3D, Qin_DeletionNotification callback);
// Defined with the device and the resources.
void D3D9_Direct3DDevice9_SetDeletionNotification(IDirect3DDevice9* device, Qin_DeletionNotification callback);
void D3D9_Direct3DSurface9_SetDeletionNotification(IDirect3DSurface9* surface, Qin_DeletionNotification callback);
void D3D9_Direct3DTexture9_SetDeletionNotification(IDirect3DTexture9* texture, Qin_DeletionNotification callback);
void D3D9_Direct3DCubeTexture9_SetDeletionNotification(IDirect3DCubeTexture9* texture,
                                                       Qin_DeletionNotification callback);
void D3D9_Direct3DVertexBuffer9_SetDeletionNotification(IDirect3DVertexBuffer9* buffer,
                                                        Qin_DeletionNotification callback);
void D3D9_Direct3DIndexBuffer9_SetDeletionNotification(IDirect3DIndexBuffer9* buffer,
                                                       Qin_DeletionNotification callback);
