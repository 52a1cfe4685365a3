/*
 * Holds the DirectMusic calls that keep state or log. The performance's InitAudio takes the game's
 * DirectMusic object or makes one, gives it a DirectSound device through SetDirectSound, and keeps
 * one reference to it until CloseDown, which the destructor also runs. The DirectMusic object
 * holds one reference to its sound device and drops it when destroyed. The loader only logs its
 * search directory and builds empty audio paths and scripts for two object classes. The last two
 * functions build a new loader or performance on each call.
 */
#include "dmloader/directMusic.h"

#include "common/guids.h"
#include "common/logging.h"
#include "dsound/device.h"
#include "kernel32/strings/strings.h"

#include <string>

// --- DirectMusic ------------------------------------------------------------------------------------

DirectMusic8Imp::~DirectMusic8Imp()
{
    // Drops the one reference this object holds to the device that SetDirectSound stored.
    if (mSound)
        mSound->Release();
}

HRESULT DirectMusic8Imp::SetDirectSound(IDirectSoundQIN* sound, HWND window)
{
    // A second call fails whatever it passes, so each object takes its device once. InitAudio on a
    // game's DirectMusic object that already has a device fails with this code too.
    if (mSound) {
        Qin_Log(QIN_LOG_WARNING, "IDirectMusic8::SetDirectSound() on an object that has its DirectSound");
        return DMUS_E_DSOUND_ALREADY_SET;
    }
    // A device from the game is shared: this object adds its own reference, and the game keeps its
    // own.
    if (sound) {
        sound->AddRef();
        mSound = sound;
        return S_OK;
    }
    // Without a device from the game, the default device is opened and set to priority level for
    // the given window. The caller gets the result of that last call.
    HRESULT result = Qin_DirectSoundCreate8(&Qin_NULL_GUID, &mSound, nullptr);
    if (result != DS_OK)
        return result;
    return mSound->SetCooperativeLevel(window, DSSCL_PRIORITY);
}

// --- The loader -------------------------------------------------------------------------------------

HRESULT DirectMusicLoader8Imp::SetSearchDirectory(const GUID* objectClass, WCHAR* path)
{
    // The wide path is made narrow only for the log line below.
    std::string text;
    if (path) {
        // With length -1 the count includes the terminator. For L"music" the count is 6, so the
        // buffer is 6 bytes, and after the copy strlen trims it to the 5 visible characters. A
        // count of 0 still gets a one-byte buffer, which stays empty.
        int size = Qin_WideCharToMultiByte(0, 0, path, -1, nullptr, 0, nullptr, nullptr);
        text.assign(size > 0 ? static_cast<std::size_t>(size) : 1, '\0');
        Qin_WideCharToMultiByte(0, 0, path, -1, text.data(), size, nullptr, nullptr);
        text.resize(std::strlen(text.c_str()));
    }
    // Keeps this text when no class is given; otherwise the class's text form overwrites it.
    char guidText[kGuidTextLength + 2] = "0";
    if (objectClass)
        Qin_GUID_To_Text(objectClass, guidText);
    Qin_Log(QIN_LOG_INFO, "[dm] %s rguidClass:%p '%s' pwzPath:'%s'",
            "virtual HRESULT DirectMusicLoader8Imp::SetSearchDirectory(REFGUID, WCHAR *, WINBOOL)",
            static_cast<const void*>(objectClass), guidText, text.c_str());
    // The class is read only for logging. No directory is stored, so later loads do not depend on
    // it, and the call returns S_OK every time.
    if (objectClass && *objectClass == GUID_DirectMusicAllTypes)
        Qin_Log(QIN_LOG_INFO, "Set search path for all music types");
    return S_OK;
}

HRESULT DirectMusicLoader8Imp::LoadObjectFromFile(const GUID* classId, void** object)
{
    // A null output is refused before anything is built.
    if (!object) {
        Qin_Log(QIN_LOG_WARNING, "IDirectMusicLoader8::LoadObjectFromFile() without a place for the object");
        return E_POINTER_OLE;
    }
    *object = nullptr;
    IUnknownQIN* loaded = nullptr;
    // Only these two classes load, and each gives a new empty object whatever file was named. The
    // output was cleared above, so every failure leaves null in it.
    if (classId && *classId == CLSID_DirectMusicAudioPathConfig) {
        Qin_Log(QIN_LOG_INFO, "Trying to load object class CLSID_DirectMusicAudioPathConfig");
        loaded = new DirectMusicAudioPath;
    } else if (classId && *classId == CLSID_DirectMusicScript) {
        Qin_Log(QIN_LOG_INFO, "Trying to load object class CLSID_DirectMusicScript");
        loaded = new DirectMusicScript;
    } else {
        // A failure code: a caller testing SUCCEEDED must not go on.
        Qin_Log(QIN_LOG_ERROR, "%s has failed to load object!",
                "virtual HRESULT DirectMusicLoader8Imp::LoadObjectFromFile(REFGUID, Qin_REFIID, WCHAR *, void **)");
        return E_FAIL;
    }
    if (!loaded)
        return E_OUTOFMEMORY;
    *object = loaded;
    return S_OK;
}

HRESULT WINAPI DirectMusicLoader8::GetObject(DMUS_OBJECTDESC*, const IID*, void** object)
{
    // Nothing is loaded through object descriptions.
    if (object)
        *object = nullptr;
    Qin_Log(QIN_LOG_WARNING, "IDirectMusicLoader8::GetObject(): DirectMusic objects are not loaded here");
    return E_FAIL;
}

// --- The performance --------------------------------------------------------------------------------

DirectMusicPerformance8Imp::~DirectMusicPerformance8Imp()
{
    // Drops the DirectMusic reference, if InitAudio left one.
    CloseDown();
}

HRESULT DirectMusicPerformance8Imp::InitAudio(IDirectMusic8QIN** music, IDirectSoundQIN** sound, HWND window,
                                              DWORD defaultPathType, DWORD pchannelCount, DWORD flags,
                                              DMUS_AUDIOPARAMS* parameters)
{
    Qin_Log(QIN_LOG_DEBUG,
            "DirectMusicPerformance8::InitAudio( ppDirectMusic = %p, ppDirectSound = %p, hWnd = %p, "
            "dwDefaultPathType = %u, dwPChannelCount = %u, dwFlags = 0x%x, pParams = %p )",
            static_cast<void*>(music), static_cast<void*>(sound), window, defaultPathType, pchannelCount, flags,
            static_cast<void*>(parameters));
    // A second InitAudio before CloseDown fails and changes nothing.
    if (mInitialised)
        return DMUS_E_ALREADY_INITED;
    // A pointer to a null device counts as no device, so SetDirectSound will open one.
    IDirectSoundQIN* givenSound = sound && *sound ? *sound : nullptr;
    // The game's own DirectMusic object, or a new one whose first
    // reference is the performance's.
    DirectMusic8* directMusic = music && *music ? static_cast<DirectMusic8*>(*music) : nullptr;
    // Either way, directMusic now has one reference owned by this call. It is released on failure
    // below, or else kept in mMusic.
    if (directMusic)
        directMusic->AddRef();
    else if (!(directMusic = new DirectMusic8))
        return E_OUTOFMEMORY;
    // With a null device the DirectMusic object opens its own; with the game's device it only
    // stores it.
    HRESULT result = directMusic->SetDirectSound(givenSound, window);
    if (result < 0) {
        directMusic->Release();
        return result;
    }
    // This is the game's device, or else the one SetDirectSound just opened inside the DirectMusic
    // object.
    IDirectSoundQIN* usedSound = givenSound ? givenSound : directMusic->GetImplementation().Sound();
    mMusic = directMusic;
    // Each output that is written gets its own reference, so the game must release what it
    // receives. The performance and the DirectMusic object keep theirs.
    if (sound) {
        if (usedSound)
            usedSound->AddRef();
        *sound = usedSound;
    }
    if (music) {
        directMusic->AddRef();
        *music = directMusic;
    }
    // Set only after every step has succeeded, so a failed call can be retried.
    mInitialised = true;
    return S_OK;
}

HRESULT DirectMusicPerformance8Imp::CloseDown()
{
    // Acts once per successful InitAudio. Calls before InitAudio, or repeated calls, return S_OK
    // and do nothing. After it, InitAudio may run again.
    if (mInitialised) {
        mMusic->Release();
        mMusic = nullptr;
        mInitialised = false;
    }
    return S_OK;
}

HRESULT DirectMusicPerformance8Imp::NewAudioPath(IDirectMusicAudioPathQIN** path)
{
    // Without a place for the path, nothing is created.
    if (!path)
        return E_POINTER_OLE;
    // Each call gives a new, empty path that is not tied to the performance.
    auto* created = new DirectMusicAudioPath;
    if (!created) {
        *path = nullptr;
        return E_OUTOFMEMORY;
    }
    *path = created;
    return S_OK;
}

// Each call builds a separate loader; the performance factory below does the same.
IUnknownQIN* DirectMusic_NewLoader()
{
    return new DirectMusicLoader8;
}

IUnknownQIN* DirectMusic_NewPerformance()
{
    return new DirectMusicPerformance8;
}
