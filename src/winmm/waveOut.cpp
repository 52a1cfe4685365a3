// Wave output: device 0 plays. Each open device takes a bus of the winmm
// graph, whose mixer pulls the queued headers in order through a converter
// to its float format; a header whose bytes have all been taken comes back
// WHDR_DONE with WOM_DONE from the device's emulated thread. Looping headers
// play once.
#include "winmm/winmm.h"

#include "common/logging.h"
#include "kernel32/strings/strings.h"
#include "winmm/waveInternal.h"

#include <algorithm>
#include <cstring>
#include <deque>

namespace {

// Caps how many devices can be open at once: TakeBus gives each open device one of these buses, so
// a 17th open returns MMSYSERR_NOMEM until one closes.
constexpr std::uint32_t kGraphBuses = 16;
// The converter's input procedure has no queued header to give.
constexpr std::int32_t kNothingQueued = 1;

// Both caps functions report this one record; the wide version copies its fields one by one and
// widens the name.
constexpr WAVEOUTCAPSA kSoundDeviceCaps = {0xABAB, 0xBABA, 0x0100, "Qin Sound System", 0x0FFF, 2, 0, 0x27};

} // namespace

struct WaveOutDevice {
    std::mutex lock;
    // Headers in play order; they stay the game's memory, and each one leaves the queue only
    // through ReturnFirstLocked, which marks it done.
    std::deque<WAVEHDR*> queue;
    // Bytes of the first header already handed to the converter; a header
    // given out whole is returned on the next pull, once its bytes are read.
    DWORD offset = 0;
    // While set, Render reports silence without pulling, so the queue and offset stay where they
    // were.
    bool paused = false;
    host::AudioFormat format{};
    std::unique_ptr<host::Converter> converter;
    // Index into the shared graph and into busTaken; taken in open and given back in close.
    std::uint32_t bus = 0;
    // Made with the device but started only by a successful open.
    std::shared_ptr<WaveCallbacks> callbacks = std::make_shared<WaveCallbacks>();

    void ReturnFirstLocked()
    {
        WAVEHDR* header = queue.front();
        queue.pop_front();
        offset = 0;
        // The flags change before WOM_DONE is queued, so the game never sees the message while the
        // header still reads WHDR_INQUEUE.
        header->dwFlags = (header->dwFlags | WHDR_DONE) & ~WHDR_INQUEUE;
        callbacks->Queue(WOM_DONE, reinterpret_cast<DWORD_PTR>(header));
    }

    // Headers whose every whole frame has been handed out.
    void RetireSpentLocked()
    {
        // A header left with less than one frame is done. With 4-byte frames and a 1002-byte
        // buffer, once offset reaches 1000 the last 2 bytes count as spent and the header is
        // returned unplayed.
        while (!queue.empty() && queue.front()->dwBufferLength - offset < format.bytesPerFrame)
            ReturnFirstLocked();
    }

    // The converter's input procedure, passed to Fill in Render, which holds the device lock for
    // the whole call; it hands out the front header in place, without copying, limited to whole
    // frames.
    static std::int32_t PullQueued(host::Converter*, std::uint32_t* packets, host::AudioBufferList* data,
                                   host::AudioPacketDescription**, void* context)
    {
        auto* device = static_cast<WaveOutDevice*>(context);
        // Retiring first returns a header whose bytes were all handed out by the previous pull, as
        // the offset comment describes.
        device->RetireSpentLocked();
        if (device->queue.empty()) {
            *packets = 0;
            return kNothingQueued;
        }
        WAVEHDR* header = device->queue.front();
        std::uint32_t left = header->dwBufferLength - device->offset;
        // With 4-byte frames, a 1000-byte header, offset 0 and 512 packets asked, left is 1000,
        // frames is min(512, 250) = 250, 1000 bytes go out and offset becomes 1000; the next pull
        // retires the header.
        std::uint32_t frames = std::min(*packets, left / device->format.bytesPerFrame);
        data->buffers[0].data = header->lpData + device->offset;
        data->buffers[0].bytes = frames * device->format.bytesPerFrame;
        device->offset += frames * device->format.bytesPerFrame;
        *packets = frames;
        return 0;
    }

    static std::int32_t Render(void* context, std::uint32_t* flags, const host::AudioTimeStamp*, std::uint32_t,
                               std::uint32_t frames, host::AudioBufferList* data)
    {
        auto* device = static_cast<WaveOutDevice*>(context);
        std::lock_guard<std::mutex> guard(device->lock);
        // Paused or nothing queued: the mixer is told the bus is silent and the converter is not
        // touched.
        if (device->paused || device->queue.empty()) {
            *flags |= host::kRenderOutputIsSilence;
            return 0;
        }
        std::uint32_t produced = frames;
        host::AudioError error = device->converter->Fill(PullQueued, device, &produced, data);
        // Errors other than None and InputFailed are only logged; the render callback still
        // reports success to the mixer.
        if (error != host::AudioError::None && error != host::AudioError::InputFailed)
            Qin_Log(QIN_LOG_WARNING, "Wave output conversion error: %s", host::AudioErrorName(error));
        // Retiring after the fill returns headers spent during this pass now, rather than waiting
        // for the next pass.
        device->RetireSpentLocked();
        // The mixer plays silence after what was produced.
        return 0;
    }
};

namespace {

struct WaveOutState {
    LiveHandles<WaveOutDevice> devices;
    // The graph the open devices share, made with the first and dropped
    // with the last.
    std::mutex graphLock;
    std::unique_ptr<host::AudioGraph> graph;
    // Entry i is true while bus i belongs to an open device; cleared whenever a new graph is made.
    bool busTaken[kGraphBuses] = {};
};

// Never destroyed: the render thread may play a device while the process
// exits.
WaveOutState& State()
{
    static WaveOutState* state = new WaveOutState;
    return *state;
}

bool HasOutput()
{
    return host::AudioDevices::DefaultOutput() != 0;
}

// A bus of the graph for a new device; MMSYSERR codes on failure.
MMRESULT TakeBus(std::uint32_t* bus)
{
    WaveOutState& s = State();
    std::lock_guard<std::mutex> guard(s.graphLock);
    // The first device to open creates and starts the graph; later opens reuse it.
    if (!s.graph) {
        host::AudioError error;
        s.graph = host::AudioGraph::Create(kGraphBuses, &error);
        if (!s.graph) {
            Qin_Log(QIN_LOG_ERROR, "Wave output has no graph: %s", host::AudioErrorName(error));
            return MMSYSERR_NODRIVER;
        }
        std::fill(std::begin(s.busTaken), std::end(s.busTaken), false);
        s.graph->Start();
    }
    // The lowest free bus is taken first.
    for (std::uint32_t i = 0; i < kGraphBuses; ++i) {
        if (!s.busTaken[i]) {
            s.busTaken[i] = true;
            *bus = i;
            return MMSYSERR_NOERROR;
        }
    }
    Qin_Log(QIN_LOG_WARNING, "waveOutOpen(): all %u wave output buses are in use", kGraphBuses);
    return MMSYSERR_NOMEM;
}

// Detaches the device's bus; when it returns no pass uses the device.
void ReleaseBus(std::uint32_t bus)
{
    WaveOutState& s = State();
    std::unique_ptr<host::AudioGraph> disposed;
    {
        std::lock_guard<std::mutex> guard(s.graphLock);
        if (!s.graph)
            return;
        // Clearing the callback before WaitForPass means that once the wait returns, no pass can
        // still be inside this device's Render.
        s.graph->SetBusCallback(bus, nullptr, nullptr);
        s.graph->WaitForPass();
        s.busTaken[bus] = false;
        // When the last bus is freed the graph moves into disposed, which is destroyed as the
        // function ends, after graphLock has been released.
        if (std::none_of(std::begin(s.busTaken), std::end(s.busTaken), [](bool taken) { return taken; }))
            disposed = std::move(s.graph);
    }
}

} // namespace

UINT WINAPI Qin_waveOutGetNumDevs()
{
    // One output device, id 0, exists only while the host has a default output.
    return HasOutput() ? 1 : 0;
}

MMRESULT WINAPI Qin_waveOutGetDevCapsA(UINT_PTR deviceId, WAVEOUTCAPSA* caps, UINT size)
{
    if (deviceId == WAVE_MAPPER) {
        Qin_Log(QIN_LOG_ERROR, "Qin_waveOutGetDevCapsA() called with WAVE_MAPPER device number. Handle it.");
        return MMSYSERR_BADDEVICEID;
    }
    if (deviceId != 0 || !HasOutput())
        return MMSYSERR_BADDEVICEID;
    if (!caps)
        return MMSYSERR_INVALPARAM;
    // Copies at most size bytes, so a caller passing a smaller structure gets only its leading
    // fields.
    std::memcpy(caps, &kSoundDeviceCaps, std::min<UINT>(size, sizeof kSoundDeviceCaps));
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_waveOutGetDevCapsW(UINT_PTR deviceId, WAVEOUTCAPSW* caps, UINT size)
{
    if (deviceId != 0 || !HasOutput())
        return MMSYSERR_BADDEVICEID;
    if (!caps)
        return MMSYSERR_INVALPARAM;
    WAVEOUTCAPSW record{};
    record.wMid = kSoundDeviceCaps.wMid;
    record.wPid = kSoundDeviceCaps.wPid;
    record.vDriverVersion = kSoundDeviceCaps.vDriverVersion;
    // The name is widened with code page 0 and at most 32 wide characters.
    Qin_MultiByteToWideChar(0, 0, kSoundDeviceCaps.szPname, -1, record.szPname, 32);
    record.dwFormats = kSoundDeviceCaps.dwFormats;
    record.wChannels = kSoundDeviceCaps.wChannels;
    record.dwSupport = kSoundDeviceCaps.dwSupport;
    std::memcpy(caps, &record, std::min<UINT>(size, sizeof record));
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_waveOutOpen(HWAVEOUT* handle, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                                DWORD_PTR instance, DWORD flags)
{
    if (deviceId != 0 && deviceId != WAVE_MAPPER) {
        Qin_Log(QIN_LOG_WARNING, "waveOutOpen() of device %u, which does not exist", deviceId);
        return MMSYSERR_BADDEVICEID;
    }
    if (!HasOutput()) {
        Qin_Log(QIN_LOG_WARNING, "waveOutOpen(): the host has no output device");
        return MMSYSERR_NODRIVER;
    }
    if (!format)
        return MMSYSERR_INVALPARAM;
    if (!Wave_IsPlayableFormat(*format)) {
        Qin_Log(QIN_LOG_WARNING, "waveOutOpen() of format tag %u, %u channels, %u bits, %u Hz, block %u",
                format->wFormatTag, format->nChannels, format->wBitsPerSample, format->nSamplesPerSec,
                format->nBlockAlign);
        return WAVERR_BADFORMAT;
    }
    // A format query succeeds here, before the handle is checked, so it needs no handle and opens
    // nothing.
    if (flags & WAVE_FORMAT_QUERY)
        return MMSYSERR_NOERROR;
    if (!handle)
        return MMSYSERR_INVALPARAM;
    DWORD kind = flags & CALLBACK_TYPEMASK;
    if (kind != CALLBACK_NULL && kind != CALLBACK_FUNCTION && kind != CALLBACK_EVENT) {
        Qin_Log(QIN_LOG_WARNING, "waveOutOpen() with callback kind 0x%x: functions and events are supported",
                kind);
        return MMSYSERR_ERROR;
    }
    if (kind != CALLBACK_NULL && !callback)
        return MMSYSERR_INVALPARAM;

    auto device = std::make_shared<WaveOutDevice>();
    device->format = Wave_HostFormat(*format);
    host::AudioFormat busFormat = host::AudioFormat::MixerInput(format->nSamplesPerSec, format->nChannels);
    // Converts from the game's integer PCM to the mixer's input format at the same rate and
    // channel count.
    device->converter = host::Converter::Create(device->format, busFormat);
    if (!device->converter)
        return MMSYSERR_NODRIVER;
    MMRESULT result = TakeBus(&device->bus);
    if (result != MMSYSERR_NOERROR)
        return result;
    // The callback thread must run before anything can queue WOM_DONE; if it cannot start, the bus
    // just taken is given back.
    if (!device->callbacks->Start(device.get(), kind, callback, instance)) {
        ReleaseBus(device->bus);
        return MMSYSERR_NOMEM;
    }
    {
        WaveOutState& s = State();
        std::lock_guard<std::mutex> guard(s.graphLock);
        // A balance of 0: mono plays on both channels at full level.
        s.graph->SetMixerInputFormat(device->bus, busFormat);
        s.graph->SetParameter(device->bus, host::MixerParameter::Balance, 0.0f);
        s.graph->SetParameter(device->bus, host::MixerParameter::Gain, 0.0f);
        s.graph->SetParameter(device->bus, host::MixerParameter::PlaybackRate, 1.0f);
        // The render callback is installed last, after the bus format and parameters are set, so
        // the mixer never pulls from a half-set bus. It gets a raw pointer; the handle table keeps
        // the device alive until close has released the bus.
        s.graph->SetBusCallback(device->bus, WaveOutDevice::Render, device.get());
    }
    // Registered before WOM_OPEN is sent and the handle written, so a callback using the handle
    // finds it.
    State().devices.Add(device);
    device->callbacks->Send(WOM_OPEN, 0);
    *handle = device.get();
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_waveOutClose(HWAVEOUT handle)
{
    std::shared_ptr<WaveOutDevice> device = State().devices.Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard<std::mutex> guard(device->lock);
        // A device with headers still queued stays open; the game must reset or wait for them
        // first.
        if (!device->queue.empty())
            return WAVERR_STILLPLAYING;
    }
    // Fails when a concurrent close removed the handle after the lookup above.
    if (!State().devices.Remove(handle))
        return MMSYSERR_INVALHANDLE;
    // Order matters: the bus is released first so Render stops touching the queue, then Stop
    // delivers every queued WOM_DONE, and only then is WOM_CLOSE sent on this thread.
    ReleaseBus(device->bus);
    device->callbacks->Stop();
    device->callbacks->Send(WOM_CLOSE, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR* header, UINT size)
{
    // Only whether the handle is open is passed on; header checks come first inside the shared
    // function.
    return Wave_PrepareHeader(State().devices.Find(handle) != nullptr, header, size);
}

MMRESULT WINAPI Qin_waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR* header, UINT size)
{
    return Wave_UnprepareHeader(State().devices.Find(handle) != nullptr, header, size);
}

MMRESULT WINAPI Qin_waveOutWrite(HWAVEOUT handle, WAVEHDR* header, UINT size)
{
    // A header with no data is accepted only when its length is zero; such a header is retired on
    // the next render pass.
    if (Wave_HeaderTooSmall(header, size) || (!header->lpData && header->dwBufferLength))
        return MMSYSERR_INVALPARAM;
    if (!(header->dwFlags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    if (header->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    std::shared_ptr<WaveOutDevice> device = State().devices.Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> guard(device->lock);
    header->lpNext = nullptr;
    // Added under the device lock, since Render reads the queue on the host's audio thread.
    header->dwFlags = (header->dwFlags | WHDR_INQUEUE) & ~WHDR_DONE;
    device->queue.push_back(header);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_waveOutReset(HWAVEOUT handle)
{
    std::shared_ptr<WaveOutDevice> device = State().devices.Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard<std::mutex> guard(device->lock);
        while (!device->queue.empty())
            device->ReturnFirstLocked();
        // Drops whatever the converter still buffers from the headers just returned, so the next
        // write does not start with stale audio.
        device->converter->Reset();
        device->paused = false;
    }
    // Waits, outside the device lock, until the game has received every WOM_DONE just queued; the
    // game's callback may call back into these functions.
    device->callbacks->Drain();
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_waveOutPause(HWAVEOUT handle)
{
    std::shared_ptr<WaveOutDevice> device = State().devices.Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> guard(device->lock);
    // Playback stops at the next render pass; the current header keeps its offset and resumes
    // there.
    device->paused = true;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_waveOutRestart(HWAVEOUT handle)
{
    std::shared_ptr<WaveOutDevice> device = State().devices.Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> guard(device->lock);
    // Lets the next render pass pull again from where the queue stopped.
    device->paused = false;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_waveOutSetVolume(HWAVEOUT, DWORD)
{
    // Reports success; the volume given is not applied to the bus.
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_waveOutGetID(HWAVEOUT, UINT*)
{
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_waveOutGetPosition(HWAVEOUT, MMTIME*, UINT)
{
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_waveOutGetErrorTextA(MMRESULT, LPSTR, UINT)
{
    // Both error-text functions fill no text and return MMSYSERR_NODRIVER.
    return MMSYSERR_NODRIVER;
}

MMRESULT WINAPI Qin_waveOutGetErrorTextW(MMRESULT, LPWSTR, UINT)
{
    return MMSYSERR_NODRIVER;
}

MMRESULT WINAPI Qin_waveOutMessage(HWAVEOUT, UINT, DWORD_PTR, DWORD_PTR)
{
    return MMSYSERR_NODRIVER;
}
