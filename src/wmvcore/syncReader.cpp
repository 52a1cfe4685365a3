/*
 * Plays a game's Windows Media movie through the host movie player, as a single video stream of
 * YV12 frames, behind the sync reader, profile, stream configuration and profile manager
 * interfaces. Qin_WMCreateSyncReader makes the reader. Open finds the file on the host, and tries
 * a .mov of the same name if that fails. SetRange seeks and sets an end time. GetNextSample
 * decodes one frame into a new sample buffer that owns the pixel memory. A profile obtained
 * through QueryInterface holds a reference on its reader and takes its stream count from it. When
 * destroyed, the profile tells the reader to forget it. Methods with nothing behind them clear
 * their outputs and return E_NOTIMPL.
 */
#include "wmvcore/syncReader.h"

#include "common/guids.h"
#include "common/logging.h"
#include "host/movie.h"
#include "kernel32/files/zafsPaths.h"

#include <cstring>
#include <limits>
#include <string>

namespace {

// Marks a range with no end. GetNextSample stops only when a frame time is at or above mRangeEnd,
// so no smaller time stops there.
constexpr QWORD kNoRangeEnd = std::numeric_limits<QWORD>::max();

// Resets *out to a value-initialized T (zero or null) only when out is non-null. This lets each
// unimplemented method accept null outputs.
template <class T>
void Clear(T* out)
{
    if (out)
        *out = T{};
}

// A string output of nothing: an empty string where there is room for one,
// and a length of 0.
template <class Length>
void ClearText(WCHAR* text, Length* length)
{
    // *length is read as the buffer's room. With a null length, text is left alone even if it has
    // room, because the room cannot be known.
    if (text && length && *length > 0)
        text[0] = 0;
    Clear(length);
}

bool EndsWithWmv(const std::string& path)
{
    if (path.size() < 4)
        return false;
    const char* end = path.c_str() + path.size() - 4;
    // OR with 0x20 lowers ASCII letters, so "INTRO.WMV" and "intro.Wmv" both match. The dot is
    // compared exactly. Paths under four characters never match.
    return end[0] == '.' && (end[1] | 0x20) == 'w' && (end[2] | 0x20) == 'm' && (end[3] | 0x20) == 'v';
}

} // namespace

// --- The sample buffer ------------------------------------------------------------------------------------

HRESULT NSSBufferImp::QueryInterface(const IID* riid, void** object)
{
    if (AnswerAmong(riid, object, {&IID_INSSBuffer4, &IID_INSSBuffer3, &IID_INSSBuffer2, &IID_INSSBuffer}))
        return S_OK;
    return ComImp::QueryInterface(riid, object);
}

void NSSBufferImp::SetBufferAndLength(BYTE* data, DWORD length)
{
    // The buffer takes ownership of data and frees any buffer it held before. Length and max
    // length both become length, so SetLength can later only shrink or restore it.
    mBuffer.reset(data);
    mLength = mMaxLength = length;
}

HRESULT NSSBufferImp::GetLength(DWORD* length)
{
    if (!length)
        return E_POINTER;
    *length = mLength;
    return S_OK;
}

HRESULT NSSBufferImp::SetLength(DWORD length)
{
    // For example, with a 100-byte buffer, 60 and 100 are accepted and 101 gives E_INVALIDARG.
    if (length > mMaxLength)
        return E_INVALIDARG;
    mLength = length;
    return S_OK;
}

HRESULT NSSBufferImp::GetMaxLength(DWORD* length)
{
    if (!length)
        return E_POINTER;
    *length = mMaxLength;
    return S_OK;
}

HRESULT NSSBufferImp::GetBuffer(BYTE** buffer)
{
    if (!buffer)
        return E_POINTER;
    *buffer = mBuffer.get();
    return S_OK;
}

HRESULT NSSBufferImp::GetBufferAndLength(BYTE** buffer, DWORD* length)
{
    // Both outputs are required, unlike the getters that take one.
    if (!buffer || !length)
        return E_POINTER;
    *buffer = mBuffer.get();
    *length = mLength;
    return S_OK;
}

HRESULT WINAPI NSSBuffer::GetSampleProperties(DWORD size, BYTE* properties)
{
    // Zeroes the first size bytes of properties, then reports E_NOTIMPL.
    if (properties)
        std::memset(properties, 0, size);
    return E_NOTIMPL;
}

HRESULT WINAPI NSSBuffer::GetProperty(GUID, void*, DWORD* size)
{
    Clear(size);
    return E_NOTIMPL;
}

HRESULT WINAPI NSSBuffer::GetPropertyCount(DWORD* count)
{
    Clear(count);
    return E_NOTIMPL;
}

HRESULT WINAPI NSSBuffer::GetPropertyByIndex(DWORD, GUID* id, void*, DWORD* size)
{
    Clear(id);
    Clear(size);
    return E_NOTIMPL;
}

// --- The reader -------------------------------------------------------------------------------------------

WMSyncReaderImp::WMSyncReaderImp(void* wrapper) : ComImp("WMSyncReaderImp", wrapper) {}

WMSyncReaderImp::~WMSyncReaderImp() = default;

HRESULT WMSyncReaderImp::QueryInterface(const IID* riid, void** object)
{
    if (AnswerAmong(riid, object, {&IID_IWMSyncReader}))
        return S_OK;
    if (riid && object && *riid == IID_IWMProfile) {
        // One profile for the reader's life: made on the first request, and
        // forgotten when the game has released it.
        if (mProfile) {
            // mProfile is a plain pointer that the profile's destructor clears through
            // ForgetProfile. The reader keeps no reference of its own, so each AddRef here belongs
            // to the caller.
            mProfile->AddRef();
        } else {
            mProfile = new WMProfile(static_cast<IWMSyncReaderQIN*>(Wrapper()));
            if (!mProfile)
                return E_OUTOFMEMORY;
        }
        *object = static_cast<IWMProfileQIN*>(mProfile);
        return S_OK;
    }
    return ComImp::QueryInterface(riid, object);
}

HRESULT WMSyncReaderImp::Open(const WCHAR* fileName)
{
    if (!fileName)
        return E_POINTER;
    // A reader holds one movie for its life. Open cannot replace a movie already open.
    if (mMovie) {
        Qin_Log(QIN_LOG_WARNING, "WMSyncReader::Open: the reader has a movie open already");
        return E_UNEXPECTED;
    }
    std::string hostPath = ZAFS_HostPathOfName(fileName);
    // An empty host path means the name could not be mapped, and it is reported as a missing file.
    if (hostPath.empty())
        return WM_E_FILE_NOT_FOUND;
    Qin_Log(QIN_LOG_DEBUG, "WMSyncReaderImp::Open( '%s' )", hostPath.c_str());
    host::Movie::OpenError error = host::Movie::OpenError::None;
    std::unique_ptr<host::Movie> movie = host::Movie::Open(hostPath.c_str(), &error);
    // A game's Windows Media movie may have been shipped as a .mov of the
    // same name.
    if (!movie && EndsWithWmv(hostPath)) {
        // Replaces the last three characters, keeping the dot: "intro.WMV" becomes "intro.mov".
        // The second attempt's error replaces the first's in the log below.
        hostPath.replace(hostPath.size() - 3, 3, "mov");
        movie = host::Movie::Open(hostPath.c_str(), &error);
    }
    if (!movie) {
        Qin_Log(QIN_LOG_WARNING, "WMSyncReader::Open: '%s' could not be opened as a movie (host error %d)",
                hostPath.c_str(), int(error));
        return WM_E_FILE_NOT_FOUND;
    }
    mMovie = std::move(movie);
    // The range is reset so that a freshly opened movie reads to its end.
    mRangeEnd = kNoRangeEnd;
    return S_OK;
}

DWORD WMSyncReaderImp::VideoStreams() const
{
    // Answers 0 or 1. A movie without video, or with a zero width or height, has no stream.
    // GetNextSample, the output queries and the profile all follow this count.
    return mMovie && mMovie->HasVideo() && mMovie->Width() > 0 && mMovie->Height() > 0 ? 1 : 0;
}

HRESULT WMSyncReaderImp::SetRange(QWORD start, LONGLONG duration)
{
    if (duration < 0)
        return E_INVALIDARG;
    if (!mMovie)
        return E_UNEXPECTED;
    // start is compared with Duration() and given to Seek unconverted, so both use one time unit.
    // A start beyond the int64_t range is clamped to its largest value.
    std::int64_t length = mMovie->Duration();
    constexpr QWORD kLongest = QWORD(std::numeric_limits<std::int64_t>::max());
    std::int64_t position = std::int64_t(start > kLongest ? kLongest : start);
    // A length of 0 or less skips this check, and the movie seeks to the start as given. For
    // example, with length 1000 and start 1200, it seeks to 1000 and sets the end to 0, so every
    // frame is past it.
    if (length > 0 && position >= length) {
        // At or past the end: nothing more until the range moves back.
        mMovie->Seek(length);
        mRangeEnd = 0;
        return S_OK;
    }
    mMovie->Seek(position);
    // A duration of 0 reads to the end.
    bool toTheEnd = duration == 0 || QWORD(duration) > kNoRangeEnd - QWORD(position);
    // The sum is guarded against wrapping: with position 200 and duration 300 the end is 500. A
    // duration above kNoRangeEnd - 200 is treated as no end.
    mRangeEnd = toTheEnd ? kNoRangeEnd : QWORD(position) + QWORD(duration);
    return S_OK;
}

HRESULT WMSyncReaderImp::GetNextSample(WORD stream, INSSBufferQIN** sample, QWORD* time, QWORD* duration,
                                       DWORD* flags, DWORD* output, WORD* streamOut)
{
    // time is always required. duration and flags may only be asked for along with a sample, since
    // they describe a decoded frame.
    if (!time || (!sample && (duration || flags)))
        return E_INVALIDARG;
    if (sample)
        *sample = nullptr;
    if (!mMovie)
        return NS_E_INVALID_REQUEST;
    // Only stream number 1 exists, and only when the movie has video.
    if (stream != 1 || VideoStreams() == 0)
        return E_INVALIDARG;

    HRESULT result = S_OK;
    std::int64_t frameTime = 0, frameDuration = 0;
    // The coming frame's time is checked against the range before anything is decoded. A frame
    // exactly at mRangeEnd is not returned.
    if (!mMovie->NextFrame(&frameTime, &frameDuration) || QWORD(frameTime) >= mRangeEnd) {
        result = NS_E_NO_MORE_SAMPLES;
    } else if (!sample) {
        // Only the time is asked for: nothing moves.
        *time = QWORD(frameTime);
    } else {
        host::Movie::FrameTarget target;
        target.width = mMovie->Width();
        target.height = mMovie->Height();
        // The width is rounded up to even: 175 gives a 176-byte row, and 176 stays 176.
        target.rowBytes = (target.width + 1) & ~1; // whole chroma samples per row
        target.layout = host::Movie::PixelLayout::Yv12;
        DWORD size = DWORD(host::Movie::TargetBytes(target));
        // ComBuffer frees the pixels on any early return. release() hands them to the sample only
        // when a frame was decoded into them.
        ComBuffer<BYTE> pixels(static_cast<BYTE*>(Com_Allocate(size, true)));
        auto* buffer = pixels ? new NSSBuffer : nullptr;
        if (!buffer)
            return E_OUTOFMEMORY;
        target.pixels = pixels.get();
        if (!mMovie->StepFrame(&target, &frameTime, &frameDuration)) {
            // Releasing drops the new buffer's only reference, and ComBuffer frees the pixels at
            // the end of this scope.
            buffer->Release();
            result = NS_E_NO_MORE_SAMPLES;
        } else {
            // From here the sample owns the pixels, which are freed when the game releases the
            // sample.
            buffer->GetImplementation().SetBufferAndLength(pixels.release(), size);
            *sample = buffer;
            *time = QWORD(frameTime);
            if (duration)
                *duration = QWORD(frameDuration);
            if (flags)
                *flags = WM_SF_CLEANPOINT;
        }
    }
    // output and streamOut are written on every path past the argument checks, including when
    // there are no more samples. output is always 0, the number of the only output.
    if (output)
        *output = 0;
    if (streamOut)
        *streamOut = stream;
    return result;
}

HRESULT WMSyncReaderImp::GetOutputCount(DWORD* count)
{
    if (!count)
        return E_POINTER;
    *count = VideoStreams();
    // count is written even with no movie open, as 0, although the result is E_UNEXPECTED.
    return mMovie ? S_OK : E_UNEXPECTED;
}

HRESULT WMSyncReaderImp::GetOutputFormatCount(DWORD, DWORD* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    // No output formats are listed, whether a movie is open or not.
    return mMovie ? E_NOTIMPL : E_UNEXPECTED;
}

HRESULT WMSyncReaderImp::GetOutputFormat(DWORD, DWORD, void** props)
{
    if (!props)
        return E_POINTER;
    *props = nullptr;
    return mMovie ? E_NOTIMPL : E_UNEXPECTED;
}

HRESULT WMSyncReaderImp::GetOutputNumberForStream(WORD stream, DWORD* output)
{
    if (!output)
        return E_POINTER;
    *output = 0;
    if (!mMovie)
        return E_UNEXPECTED;
    // Stream number 1 corresponds to output 0. Any other stream number is rejected.
    return stream == 1 && VideoStreams() ? S_OK : NS_E_INVALID_REQUEST;
}

HRESULT WMSyncReaderImp::GetStreamNumberForOutput(DWORD output, WORD* stream)
{
    if (!stream)
        return E_POINTER;
    *stream = 0;
    if (!mMovie)
        return E_UNEXPECTED;
    // Output 0 corresponds to stream number 1, the reverse of GetOutputNumberForStream.
    if (output != 0 || !VideoStreams())
        return NS_E_INVALID_REQUEST;
    *stream = 1;
    return S_OK;
}

HRESULT WINAPI WMSyncReader::GetStreamSelected(WORD, DWORD* selection)
{
    // The reader's unimplemented methods clear whatever outputs they are given and return
    // E_NOTIMPL.
    Clear(selection);
    return E_NOTIMPL;
}

HRESULT WINAPI WMSyncReader::GetReadStreamSamples(WORD, BOOL* compressed)
{
    Clear(compressed);
    return E_NOTIMPL;
}

HRESULT WINAPI WMSyncReader::GetOutputSetting(DWORD, const WCHAR*, DWORD* type, BYTE*, WORD* length)
{
    Clear(type);
    Clear(length);
    return E_NOTIMPL;
}

HRESULT WINAPI WMSyncReader::GetOutputProps(DWORD, void** props)
{
    Clear(props);
    return E_NOTIMPL;
}

HRESULT WINAPI WMSyncReader::GetMaxOutputSampleSize(DWORD, DWORD* size)
{
    Clear(size);
    return E_NOTIMPL;
}

HRESULT WINAPI WMSyncReader::GetMaxStreamSampleSize(WORD, DWORD* size)
{
    Clear(size);
    return E_NOTIMPL;
}

// --- The profile and its stream configurations ------------------------------------------------------------

WMProfileImp::WMProfileImp(void* wrapper, IWMSyncReaderQIN* reader) : ComImp("WMProfileImp", wrapper), mReader(reader)
{
    // The profile holds a reference on its reader, so the reader outlives every profile it handed
    // out.
    mReader->AddRef();
}

WMProfileImp::~WMProfileImp()
{
    // ForgetProfile comes before Release because that Release may destroy the reader. Afterwards
    // the reader makes a new profile rather than handing out this destroyed one.
    static_cast<WMSyncReader*>(mReader)->GetImplementation().ForgetProfile();
    mReader->Release();
}

HRESULT WMProfileImp::QueryInterface(const IID* riid, void** object)
{
    if (AnswerAmong(riid, object, {&IID_IWMProfile}))
        return S_OK;
    return ComImp::QueryInterface(riid, object);
}

HRESULT WMProfileImp::GetStreamCount(DWORD* count)
{
    // A null count gives E_INVALIDARG here, not E_POINTER. With the reader closed, count is
    // written as 0 and E_UNEXPECTED returned.
    if (!count)
        return E_INVALIDARG;
    const WMSyncReaderImp& reader = static_cast<WMSyncReader*>(mReader)->GetImplementation();
    *count = reader.VideoStreams();
    return reader.IsOpen() ? S_OK : E_UNEXPECTED;
}

HRESULT WMProfileImp::GetStream(DWORD index, IWMStreamConfigQIN** config)
{
    if (!config)
        return E_INVALIDARG;
    *config = nullptr;
    const WMSyncReaderImp& reader = static_cast<WMSyncReader*>(mReader)->GetImplementation();
    if (!reader.IsOpen())
        return E_UNEXPECTED;
    if (index >= reader.VideoStreams())
        return E_INVALIDARG;
    *config = new WMStreamConfig(WORD(index + 1));
    return *config ? S_OK : E_OUTOFMEMORY;
}

HRESULT WINAPI WMProfile::GetVersion(DWORD* version)
{
    // The profile's other methods clear their outputs and answer E_NOTIMPL.
    Clear(version);
    return E_NOTIMPL;
}

HRESULT WINAPI WMProfile::GetName(WCHAR* name, DWORD* length)
{
    ClearText(name, length);
    return E_NOTIMPL;
}

HRESULT WINAPI WMProfile::GetDescription(WCHAR* description, DWORD* length)
{
    ClearText(description, length);
    return E_NOTIMPL;
}

HRESULT WINAPI WMProfile::GetStreamByNumber(WORD, IWMStreamConfigQIN** config)
{
    Clear(config);
    return E_NOTIMPL;
}

HRESULT WINAPI WMProfile::CreateNewStream(const GUID*, IWMStreamConfigQIN** config)
{
    Clear(config);
    return E_NOTIMPL;
}

HRESULT WINAPI WMProfile::GetMutualExclusionCount(DWORD* count)
{
    Clear(count);
    return E_NOTIMPL;
}

HRESULT WINAPI WMProfile::GetMutualExclusion(DWORD, void** exclusion)
{
    Clear(exclusion);
    return E_NOTIMPL;
}

HRESULT WINAPI WMProfile::CreateNewMutualExclusion(void** exclusion)
{
    Clear(exclusion);
    return E_NOTIMPL;
}

HRESULT WMStreamConfigImp::QueryInterface(const IID* riid, void** object)
{
    if (AnswerAmong(riid, object, {&IID_IWMStreamConfig3, &IID_IWMStreamConfig2, &IID_IWMStreamConfig}))
        return S_OK;
    return ComImp::QueryInterface(riid, object);
}

HRESULT WMStreamConfigImp::GetStreamType(GUID* type)
{
    if (!type)
        return E_POINTER;
    *type = WMMEDIATYPE_Video;
    return S_OK;
}

HRESULT WMStreamConfigImp::GetStreamNumber(WORD* number)
{
    if (!number)
        return E_POINTER;
    *number = mNumber;
    return S_OK;
}

HRESULT WINAPI WMStreamConfig::GetStreamName(WCHAR* name, WORD* length)
{
    ClearText(name, length);
    return E_NOTIMPL;
}

HRESULT WINAPI WMStreamConfig::GetConnectionName(WCHAR* name, WORD* length)
{
    ClearText(name, length);
    return E_NOTIMPL;
}

HRESULT WINAPI WMStreamConfig::GetBitrate(DWORD* bitrate)
{
    Clear(bitrate);
    return E_NOTIMPL;
}

HRESULT WINAPI WMStreamConfig::GetBufferWindow(DWORD* milliseconds)
{
    Clear(milliseconds);
    return E_NOTIMPL;
}

HRESULT WINAPI WMStreamConfig::GetTransportType(DWORD* type)
{
    Clear(type);
    return E_NOTIMPL;
}

HRESULT WINAPI WMStreamConfig::GetDataUnitExtensionCount(WORD* count)
{
    Clear(count);
    return E_NOTIMPL;
}

HRESULT WINAPI WMStreamConfig::GetDataUnitExtension(WORD, GUID* id, WORD* dataSize, BYTE*, DWORD* infoSize)
{
    Clear(id);
    Clear(dataSize);
    Clear(infoSize);
    return E_NOTIMPL;
}

HRESULT WINAPI WMStreamConfig::GetLanguage(WCHAR* language, WORD* length)
{
    ClearText(language, length);
    return E_NOTIMPL;
}

// --- The profile manager ----------------------------------------------------------------------------------

HRESULT WMProfileManagerImp::QueryInterface(const IID* riid, void** object)
{
    // The manager answers both interfaces, but every one of its profile methods below only clears
    // outputs and returns E_NOTIMPL.
    if (AnswerAmong(riid, object, {&IID_IWMProfileManager2, &IID_IWMProfileManager}))
        return S_OK;
    return ComImp::QueryInterface(riid, object);
}

HRESULT WINAPI WMProfileManager::CreateEmptyProfile(DWORD, IWMProfileQIN** profile)
{
    Clear(profile);
    return E_NOTIMPL;
}

HRESULT WINAPI WMProfileManager::LoadProfileByID(const GUID*, IWMProfileQIN** profile)
{
    Clear(profile);
    return E_NOTIMPL;
}

HRESULT WINAPI WMProfileManager::LoadProfileByData(const WCHAR*, IWMProfileQIN** profile)
{
    Clear(profile);
    return E_NOTIMPL;
}

HRESULT WINAPI WMProfileManager::SaveProfile(IWMProfileQIN*, WCHAR* text, DWORD* length)
{
    ClearText(text, length);
    return E_NOTIMPL;
}

HRESULT WINAPI WMProfileManager::GetSystemProfileCount(DWORD* count)
{
    Clear(count);
    return E_NOTIMPL;
}

HRESULT WINAPI WMProfileManager::LoadSystemProfile(DWORD, IWMProfileQIN** profile)
{
    Clear(profile);
    return E_NOTIMPL;
}

HRESULT WINAPI WMProfileManager::GetSystemProfileVersion(DWORD* version)
{
    Clear(version);
    return E_NOTIMPL;
}

// --- The exports ------------------------------------------------------------------------------------------

HRESULT WINAPI Qin_WMCreateSyncReader(IUnknownQIN*, DWORD, IWMSyncReaderQIN** reader)
{
    // The factories ignore their first two arguments, and each call makes a separate object.
    if (!reader)
        return E_POINTER;
    *reader = new WMSyncReader;
    return *reader ? S_OK : E_OUTOFMEMORY;
}

HRESULT WINAPI Qin_WMCreateProfileManager(IWMProfileManagerQIN** manager)
{
    if (!manager)
        return E_POINTER;
    *manager = new WMProfileManager;
    return *manager ? S_OK : E_OUTOFMEMORY;
}

HRESULT WINAPI Qin_WMCreateWriter(IUnknownQIN*, void** writer)
{
    // There is no writer.
    Clear(writer);
    return E_NOTIMPL;
}
