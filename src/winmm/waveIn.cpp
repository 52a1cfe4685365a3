// Wave input: each open device records through a host input unit, converts
// the sound to the game's PCM format (a converter when the rates differ) and
// fills the game's queued headers. The host's input thread only fills
// headers; full ones reach the game's waveInProc as WIM_DATA from the
// device's own emulated thread, in order and with no device lock held.
#include "winmm/winmm.h"

#include "common/logging.h"
#include "kernel32/strings/strings.h"
#include "winmm/waveInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Converted frames are asked for with this margin below what the captured
// input would give, so the converter never runs out of input mid-fill.
constexpr std::uint32_t kConversionMargin = 50;
// The converter's input procedure has nothing more this period.
constexpr std::int32_t kNoMoreInput = 1;

} // namespace

// One open input device: the game's header queue, the host unit with its converter, and the
// buffers the capture callback fills; `lock` guards what CaptureCallback shares with the API
// functions.
struct WaveInDevice {
    // Stopping the unit first keeps CaptureCallback from running on this object while its members
    // are destroyed.
    ~WaveInDevice()
    {
        // No capture callback may run on a device being freed.
        if (unit)
            unit->Stop();
    }

    std::mutex lock;
    // waveInAddBuffer appends at the tail and only the head is filled, so sound lands in headers
    // in the order the game added them.
    WAVEHDR* queue = nullptr; // chained through lpNext, in the order added
    std::uint32_t hostDevice = 0;
    // unitFormat is the requested format with the host device's sample rate, so the two can differ
    // only in rate.
    host::AudioFormat requested{};
    host::AudioFormat unitFormat{};
    std::unique_ptr<host::AudioUnit> unit;
    std::unique_ptr<host::Converter> converter;
    // Set by waveInStart and cleared by stop, reset and close; capture callbacks render nothing
    // while it is false.
    bool recording = false;
    // The game's waveInProc is reached through this object, so WIM_DATA can go out from its thread
    // without the device lock held.
    std::shared_ptr<WaveCallbacks> callbacks = std::make_shared<WaveCallbacks>();

    // One period as the unit renders it.
    std::vector<BYTE> capture;
    // Captured bytes the converter has not taken yet, sized from the device
    // period; `consumed` is how far the converter's current fill has read.
    std::vector<BYTE> store;
    // The number of valid bytes at the front of `store`.
    std::size_t storeBytes = 0;
    // Reset to 0 before each Fill and advanced by ConvertInput as the converter takes frames.
    std::size_t consumed = 0;
    // One period of converted sound in the game's format, sized in Initialize.
    std::vector<BYTE> converted;

    // Takes the first queued header off the queue and hands it back.
    void ReturnFirstLocked()
    {
        // The caller holds `lock` and has checked that the queue is not empty.
        WAVEHDR* header = queue;
        queue = header->lpNext;
        header->lpNext = nullptr;
        // Marks the header done and no longer queued before queuing WIM_DATA, so the game sees
        // those flags when the message arrives.
        header->dwFlags = (header->dwFlags | WHDR_DONE) & ~WHDR_INQUEUE;
        // Queued rather than sent, so the game's callback runs later on the device's thread and
        // not under the device lock.
        callbacks->Queue(WIM_DATA, reinterpret_cast<DWORD_PTR>(header));
    }

    // Spreads the bytes over as many queued headers as they need; whatever is left once the queue
    // runs out is lost.
    void DeliverLocked(const BYTE* source, std::size_t bytes)
    {
        while (bytes) {
            if (!queue) {
                Qin_Log(QIN_LOG_WARNING,
                        "WaveInDevice capture callback error: no buffers to render into! Sound data lost.");
                return;
            }
            WAVEHDR* header = queue;
            // The min makes room 0 rather than wrapping when the recorded count exceeds the
            // length; e.g. a 4096-byte header holding 4000 takes 96 bytes and the rest goes to the
            // next header.
            std::size_t room = header->dwBufferLength - std::min(header->dwBytesRecorded, header->dwBufferLength);
            std::size_t take = std::min(room, bytes);
            std::memcpy(header->lpData + header->dwBytesRecorded, source, take);
            header->dwBytesRecorded += static_cast<DWORD>(take);
            source += take;
            bytes -= take;
            // A full header goes back at once; a partly filled one stays at the head for the next
            // period.
            if (header->dwBytesRecorded >= header->dwBufferLength)
                ReturnFirstLocked();
        }
    }

    // Input procedure for Fill: each call hands over whole frames from `store`, starting at
    // `consumed`, never more than asked; e.g. 100 frames left and 160 asked gives 100.
    static std::int32_t ConvertInput(host::Converter*, std::uint32_t* packets, host::AudioBufferList* data,
                                     host::AudioPacketDescription**, void* context)
    {
        auto* device = static_cast<WaveInDevice*>(context);
        std::uint32_t frameBytes = device->unitFormat.bytesPerFrame;
        std::uint32_t available = static_cast<std::uint32_t>((device->storeBytes - device->consumed) / frameBytes);
        // Nothing left: reports zero packets so this Fill ends early; the margin in ConvertLocked
        // keeps this rare.
        if (!available) {
            Qin_Log(QIN_LOG_DEBUG, "Converter wanted more frames than we have");
            *packets = 0;
            return kNoMoreInput;
        }
        std::uint32_t frames = std::min(*packets, available);
        // Points the converter straight into `store` without a copy; the pointer stays good until
        // ConvertLocked shifts `store` after Fill returns.
        data->buffers[0].data = &device->store[device->consumed];
        data->buffers[0].bytes = frames * frameBytes;
        device->consumed += std::size_t{frames} * frameBytes;
        *packets = frames;
        return 0;
    }

    // The period's bytes in the game's format, through the converter.
    std::size_t ConvertLocked(std::uint32_t capturedBytes)
    {
        // The new bytes must fit after what the converter has not taken, or room is made first.
        if (storeBytes + capturedBytes > store.size()) {
            // Only a converter that stalls gets here: the oldest sound goes.
            std::size_t drop = storeBytes + capturedBytes - store.size();
            drop = std::min(drop, storeBytes);
            Qin_Log(QIN_LOG_WARNING, "Wave input dropped %u bytes the converter did not take",
                    static_cast<unsigned>(drop));
            std::memmove(store.data(), store.data() + drop, storeBytes - drop);
            storeBytes -= drop;
        }
        std::memcpy(&store[storeBytes], capture.data(), capturedBytes);
        storeBytes += capturedBytes;

        // Output frames per input frame; e.g. 22050 Hz asked of a 44100 Hz unit gives 0.5.
        double ratio = requested.sampleRate / unitFormat.sampleRate;
        // Whole stored frames times the ratio; e.g. 1024 stored frames at 0.5 give 512.
        double available = std::floor(static_cast<double>(storeBytes / unitFormat.bytesPerFrame) * ratio);
        double room = static_cast<double>(converted.size() / requested.bytesPerFrame);
        // Periods too short for the margin convert nothing and carry over.
        auto wanted = static_cast<std::uint32_t>(std::clamp(available - kConversionMargin, 0.0, room));
        consumed = 0;
        std::uint32_t produced = 0;
        if (wanted) {
            produced = wanted;
            host::AudioBufferList out{1, {{requested.channelsPerFrame,
                                           static_cast<std::uint32_t>(converted.size()), converted.data()}}};
            host::AudioError error = converter->Fill(ConvertInput, this, &produced, &out);
            if (error != host::AudioError::None && error != host::AudioError::InputFailed)
                Qin_Log(QIN_LOG_WARNING, "Sound conversion error: %d (1)", static_cast<int>(error));
            if (produced < wanted)
                Qin_Log(QIN_LOG_WARNING, "Sound conversion error - not all frames have been produced! (1)");
        }
        // Drops only what the converter read; the rest moves to the front of `store` for the next
        // period.
        std::memmove(store.data(), store.data() + consumed, storeBytes - consumed);
        storeBytes -= consumed;
        consumed = 0;
        // Bytes handed on: produced frames times the game's frame size.
        return std::size_t{produced} * requested.bytesPerFrame;
    }

    // Runs on the host's input thread each period: renders into `capture` under the device lock,
    // then delivers the raw or converted bytes into the queued headers.
    static std::int32_t CaptureCallback(void* context, std::uint32_t*, const host::AudioTimeStamp* time,
                                        std::uint32_t, std::uint32_t frames, host::AudioBufferList*)
    {
        auto* device = static_cast<WaveInDevice*>(context);
        std::lock_guard<std::mutex> guard(device->lock);
        // After a stop, a late callback returns without rendering.
        if (!device->recording)
            return 0;
        // Caps the frames at what `capture` holds, one period as sized in Initialize.
        frames = std::min<std::uint32_t>(frames, static_cast<std::uint32_t>(device->capture.size() /
                                                                            device->unitFormat.bytesPerFrame));
        std::uint32_t bytes = frames * device->unitFormat.bytesPerFrame;
        host::AudioBufferList list{1, {{device->unitFormat.channelsPerFrame, bytes, device->capture.data()}}};
        host::AudioError error = device->unit->Render(time, frames, &list);
        if (error != host::AudioError::None) {
            Qin_Log(QIN_LOG_WARNING, "AudioUnitRender error %d while converting sound!", static_cast<int>(error));
            // The host's error is returned to the unit, and nothing is delivered this period.
            return static_cast<std::int32_t>(error);
        }
        if (!device->converter) {
            device->DeliverLocked(device->capture.data(), bytes);
            return 0;
        }
        std::size_t converted = device->ConvertLocked(bytes);
        device->DeliverLocked(device->converted.data(), converted);
        return 0;
    }
};

namespace {

// Never destroyed: input threads may still deliver while the process exits.
LiveHandles<WaveInDevice>& Devices()
{
    // Allocated once and never freed, so the registry stays valid for callbacks running at process
    // exit.
    static auto* devices = new LiveHandles<WaveInDevice>;
    return *devices;
}

// Stops recording and hands back the first header if it holds sound.
void StopStep(WaveInDevice& device)
{
    bool wasRecording;
    {
        std::lock_guard<std::mutex> guard(device.lock);
        wasRecording = device.recording;
        // Cleared first, so a capture callback that takes the lock next returns at once.
        device.recording = false;
    }
    // Outside the lock: the unit waits for a capture callback in progress.
    if (wasRecording)
        device.unit->Stop();
    {
        std::lock_guard<std::mutex> guard(device.lock);
        // Unconverted sound is discarded and the converter reset, so the next start begins with no
        // carried-over input.
        device.storeBytes = 0;
        if (device.converter)
            device.converter->Reset();
        // A partly filled head header goes back with what it holds; empty headers stay queued.
        if (device.queue && device.queue->dwBytesRecorded > 0)
            device.ReturnFirstLocked();
    }
    // Called with the device lock released, as the game's callback may call back into wave input.
    device.callbacks->Drain();
}

// Opens the host input unit, sets its client format to the game's format at the device's own rate,
// and sizes the capture, store and converted buffers from the unit's period.
MMRESULT Initialize(WaveInDevice& device, const WAVEFORMATEX& format)
{
    host::AudioError error;
    device.unit = host::AudioUnit::OpenInput(device.hostDevice, &error);
    if (!device.unit) {
        Qin_Log(QIN_LOG_ERROR, "DirectSoundCaptureBuffer8Imp::Initialize - internal error 4");
        return MMSYSERR_NODRIVER;
    }
    device.requested = Wave_HostFormat(format);
    device.unitFormat = device.requested;
    // Only the sample rate is taken from the device; channels and sample layout stay the game's.
    device.unitFormat.sampleRate = device.unit->DeviceFormat().sampleRate;
    if (device.unit->SetClientFormat(device.unitFormat) != host::AudioError::None ||
        device.unit->SetInputCallback(WaveInDevice::CaptureCallback, &device) != host::AudioError::None) {
        Qin_Log(QIN_LOG_ERROR, "Wave input could not set up the input unit");
        return MMSYSERR_NODRIVER;
    }
    // With equal formats no converter exists, and captured bytes go to the headers as rendered.
    if (!host::SameAudioFormat(device.unitFormat, device.requested)) {
        device.converter = host::Converter::Create(device.unitFormat, device.requested, &error);
        if (!device.converter) {
            Qin_Log(QIN_LOG_ERROR, "Wave input has no converter: %s", host::AudioErrorName(error));
            return MMSYSERR_NODRIVER;
        }
    }
    // At least one frame, so `capture` is never empty.
    std::uint32_t period = std::max<std::uint32_t>(device.unit->BufferFrames(), 1);
    device.capture.resize(std::size_t{period} * device.unitFormat.bytesPerFrame);
    if (device.converter) {
        // Two periods plus 256 frames; e.g. a 512-frame period gives 1280 frames.
        std::size_t storeFrames = 2 * std::size_t{period} + 256;
        device.store.resize(storeFrames * device.unitFormat.bytesPerFrame);
        double ratio = device.requested.sampleRate / device.unitFormat.sampleRate;
        // store's frames in output frames, rounded up plus one; e.g. 1280 frames at ratio 0.5 give
        // 641.
        auto convertedFrames = static_cast<std::size_t>(std::ceil(static_cast<double>(storeFrames) * ratio)) + 1;
        device.converted.resize(convertedFrames * device.requested.bytesPerFrame);
    }
    return MMSYSERR_NOERROR;
}

// Copies up to 31 characters, writing each non-ASCII byte as '?', then a terminator, so the target
// must hold 32.
void CopyName(WCHAR* target, const std::string& name)
{
    std::size_t i = 0;
    for (; i < 31 && i < name.size(); ++i)
        target[i] = static_cast<unsigned char>(name[i]) < 0x80 ? static_cast<WCHAR>(name[i]) : u'?';
    target[i] = 0;
}

} // namespace

UINT WINAPI Qin_waveInGetNumDevs()
{
    // Each count refreshes the device list, so device ids follow the latest host list.
    return WaveIn_RefreshDevices();
}

MMRESULT WINAPI Qin_waveInGetDevCapsW(UINT_PTR deviceId, WAVEINCAPSW* caps, UINT size)
{
    if (!caps)
        return MMSYSERR_INVALPARAM;
    // The wave mapper has no caps of its own here.
    if (deviceId == WAVE_MAPPER)
        return MMSYSERR_ERROR;
    std::uint32_t hostDevice;
    if (WaveIn_HostDevice(static_cast<UINT>(deviceId), &hostDevice) != MMSYSERR_NOERROR)
        return MMSYSERR_BADDEVICEID;
    WAVEINCAPSW record{};
    record.wMid = 1;
    record.wPid = 101;
    record.vDriverVersion = 0x0601;
    // This name and the ids above remain when the host device cannot be described.
    CopyName(record.szPname, "Fail");
    host::AudioDeviceInfo info;
    if (host::AudioDevices::Describe(hostDevice, &info)) {
        CopyName(record.szPname, info.name);
        record.wChannels = static_cast<WORD>(info.inputChannels);
        // The format mask depends on the input channel count alone.
        record.dwFormats = info.inputChannels == 0 ? 0 : info.inputChannels == 1 ? 0x33333 : 0xFFFFF;
    } else {
        Qin_Log(QIN_LOG_ERROR, "Failed to get stream configuration data for input device!");
    }
    // Copies no more than the game's size, so a smaller structure gets only the leading fields.
    std::memcpy(caps, &record, std::min<UINT>(size, sizeof record));
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_waveInGetDevCapsA(UINT_PTR deviceId, WAVEINCAPSA* caps, UINT size)
{
    if (!caps)
        return MMSYSERR_INVALPARAM;
    WAVEINCAPSW wide{};
    MMRESULT result = Qin_waveInGetDevCapsW(deviceId, &wide, sizeof wide);
    if (result != MMSYSERR_NOERROR)
        return result;
    WAVEINCAPSA record{};
    record.wMid = wide.wMid;
    record.wPid = wide.wPid;
    record.vDriverVersion = wide.vDriverVersion;
    // A name too long for the narrow field is cut, and the terminator is then forced.
    Qin_WideCharToMultiByte(0, 0, wide.szPname, -1, record.szPname, sizeof record.szPname, nullptr, nullptr);
    record.szPname[sizeof record.szPname - 1] = 0;
    record.dwFormats = wide.dwFormats;
    record.wChannels = wide.wChannels;
    std::memcpy(caps, &record, std::min<UINT>(size, sizeof record));
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_waveInOpen(HWAVEIN* handle, UINT deviceId, const WAVEFORMATEX* format, DWORD_PTR callback,
                               DWORD_PTR instance, DWORD flags)
{
    // A query checks only the device and the format; it opens nothing and leaves the handle
    // untouched.
    if (flags == WAVE_FORMAT_QUERY) {
        std::uint32_t hostDevice;
        if (!format)
            return MMSYSERR_INVALPARAM;
        if (WaveIn_HostDevice(deviceId, &hostDevice) != MMSYSERR_NOERROR)
            return MMSYSERR_BADDEVICEID;
        return Wave_IsPlayableFormat(*format) ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
    }
    if (!handle)
        return MMSYSERR_INVALPARAM;
    // Only function callbacks are accepted, and a null function is refused below.
    if ((flags & CALLBACK_TYPEMASK) != CALLBACK_FUNCTION) {
        Qin_Log(QIN_LOG_WARNING, "waveInOpen() with callback kind 0x%x: only functions are supported",
                flags & CALLBACK_TYPEMASK);
        return MMSYSERR_ERROR;
    }
    if (!callback)
        return MMSYSERR_INVALPARAM;
    std::uint32_t hostDevice;
    if (WaveIn_HostDevice(deviceId, &hostDevice) != MMSYSERR_NOERROR) {
        Qin_Log(QIN_LOG_WARNING, "waveInOpen() of device %u, which does not exist", deviceId);
        return MMSYSERR_BADDEVICEID;
    }
    if (!format)
        return MMSYSERR_INVALPARAM;
    if (!Wave_IsPlayableFormat(*format)) {
        Qin_Log(QIN_LOG_WARNING, "waveInOpen() of format tag %u, %u channels, %u bits, %u Hz, block %u",
                format->wFormatTag, format->nChannels, format->wBitsPerSample, format->nSamplesPerSec,
                format->nBlockAlign);
        return WAVERR_BADFORMAT;
    }
    // If any step below fails, the device is freed on return and its destructor stops the unit.
    auto device = std::make_shared<WaveInDevice>();
    device->hostDevice = hostDevice;
    MMRESULT result = Initialize(*device, *format);
    if (result != MMSYSERR_NOERROR)
        return result;
    // Callbacks start before the device is registered, so a handle found in Devices() always has a
    // running callback thread.
    if (!device->callbacks->Start(device.get(), CALLBACK_FUNCTION, callback, instance))
        return MMSYSERR_NOMEM;
    Devices().Add(device);
    // WIM_OPEN goes out only once the device is in Devices().
    device->callbacks->Send(WIM_OPEN, 0);
    *handle = device.get();
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_waveInClose(HWAVEIN handle)
{
    std::shared_ptr<WaveInDevice> device = Devices().Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard<std::mutex> guard(device->lock);
        // Close is refused while headers are queued; waveInReset hands every one back.
        if (device->queue)
            return WAVERR_STILLPLAYING;
        device->recording = false;
    }
    // Removal decides the race between two closes; only the thread that removed the device stops
    // it.
    if (!Devices().Remove(handle))
        return MMSYSERR_INVALHANDLE; // closed meanwhile by another thread
    // The device lock is not held here, since stopping the unit waits for a capture callback in
    // progress.
    device->unit->Stop();
    device->callbacks->Stop();
    device->callbacks->Send(WIM_CLOSE, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size)
{
    return Wave_PrepareHeader(Devices().Find(handle) != nullptr, header, size);
}

MMRESULT WINAPI Qin_waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size)
{
    return Wave_UnprepareHeader(Devices().Find(handle) != nullptr, header, size);
}

MMRESULT WINAPI Qin_waveInAddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size)
{
    // Header checks come before the device lookup, so a bad header is refused even for an unknown
    // handle.
    if (Wave_HeaderTooSmall(header, size) || (!header->lpData && header->dwBufferLength))
        return MMSYSERR_INVALPARAM;
    if (!(header->dwFlags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    if (header->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    std::shared_ptr<WaveInDevice> device = Devices().Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> guard(device->lock);
    header->lpNext = nullptr;
    // Each added header starts empty, queued and not done.
    header->dwBytesRecorded = 0;
    header->dwFlags = (header->dwFlags | WHDR_INQUEUE) & ~WHDR_DONE;
    WAVEHDR** last = &device->queue;
    // Walks to the tail so the new header is filled after every earlier one.
    while (*last)
        last = &(*last)->lpNext;
    *last = header;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_waveInStart(HWAVEIN handle)
{
    std::shared_ptr<WaveInDevice> device = Devices().Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::mutex> guard(device->lock);
    if (device->recording)
        return MMSYSERR_NOERROR;
    // Started under the device lock, so a concurrent start sees `recording` already set.
    if (device->unit->Start() != host::AudioError::None) {
        Qin_Log(QIN_LOG_ERROR, "Couldn't start audio capture - out of memory?");
        return MMSYSERR_NOMEM;
    }
    device->recording = true;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_waveInStop(HWAVEIN handle)
{
    std::shared_ptr<WaveInDevice> device = Devices().Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    StopStep(*device);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_waveInReset(HWAVEIN handle)
{
    std::shared_ptr<WaveInDevice> device = Devices().Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    StopStep(*device);
    {
        std::lock_guard<std::mutex> guard(device->lock);
        // Every queued header goes back, empty ones included, each with WHDR_DONE and its own
        // WIM_DATA.
        while (device->queue)
            device->ReturnFirstLocked();
    }
    device->callbacks->Drain();
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_waveInGetPosition(HWAVEIN, MMTIME*, UINT)
{
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_waveInMessage(HWAVEIN, UINT, DWORD_PTR, DWORD_PTR)
{
    return MMSYSERR_NOERROR;
}
