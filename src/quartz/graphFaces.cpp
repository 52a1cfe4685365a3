/*
 * Implements the graph's control faces by reading and setting state on the GraphBuilderImp that
 * each face reaches through Graph(): run state, position, duration, volume, and the movie's frame
 * time and size. Each constructor hands GraphFaceImp the graph's slot for its face and the
 * interface ids it answers. Seeking works in media time only, counted in kUnitsPerSecond units per
 * second, and the seconds-based position face converts through that same constant. Getters return
 * E_POINTER when given nowhere to write. The video window and event sink answer only their own id
 * before falling back to ComImp.
 */
#include "quartz/graphFaces.h"

#include "common/guids.h"

#include <cstring>

namespace {

// The abilities GetCapabilities reports and the mask CheckCapabilities intersects with: absolute,
// forward and backward seeking, plus reading the current position, stop position and duration. Any
// other bit a caller asks about is reported as unsupported.
constexpr DWORD kSeekingCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                                       AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetCurrentPos |
                                       AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
// SetPositions: write the position reached back to the caller.
constexpr DWORD AM_SEEKING_ReturnTime = 0x8;

// Media time units in one second. 2.5 s is 25,000,000 units, and a Duration() of 90,000,000 reads
// as 9.0 s.
constexpr double kUnitsPerSecond = 10'000'000.0;

// Compares the raw GUID bytes with TIME_FORMAT_MEDIA_TIME, so the caller must have checked format
// for null first.
bool IsMediaTime(const GUID* format)
{
    return std::memcmp(format, &TIME_FORMAT_MEDIA_TIME, sizeof(GUID)) == 0;
}

} // namespace

MediaControlImp::MediaControlImp(void* wrapper, IGraphBuilderQIN* graph)
    : GraphFaceImp(wrapper, "MediaControlImp", graph, &GraphBuilderImp::mMediaControl, &IID_IMediaControl)
{
}

// The wait time is not used. The answer is the graph's run state as it stands, mapped one to one
// onto the three filter states.
HRESULT MediaControlImp::GetState(LONG, OAFilterState* state)
{
    if (!state)
        return E_POINTER;
    switch (Graph().GetRunState()) {
    case GraphBuilderImp::RunState::Running:
        *state = State_Running;
        break;
    case GraphBuilderImp::RunState::Paused:
        *state = State_Paused;
        break;
    case GraphBuilderImp::RunState::Stopped:
        *state = State_Stopped;
        break;
    }
    return S_OK;
}

// Answers both IID_IMediaEventEx and IID_IMediaEvent, so either request reaches this one face.
MediaEventExImp::MediaEventExImp(void* wrapper, IGraphBuilderQIN* graph)
    : GraphFaceImp(wrapper, "MediaEventExImp", graph, &GraphBuilderImp::mMediaEventEx, &IID_IMediaEventEx,
                   &IID_IMediaEvent)
{
}

// --- Seeking ------------------------------------------------------------------------------------------------------

MediaSeekingImp::MediaSeekingImp(void* wrapper, IGraphBuilderQIN* graph)
    : GraphFaceImp(wrapper, "MediaSeekingImp", graph, &GraphBuilderImp::mMediaSeeking, &IID_IMediaSeeking)
{
}

HRESULT MediaSeekingImp::GetCapabilities(DWORD* capabilities)
{
    if (!capabilities)
        return E_POINTER;
    *capabilities = kSeekingCapabilities;
    return S_OK;
}

// Clears each asked bit the face lacks and reports how much was kept: all bits gives S_OK, some
// gives S_FALSE, none gives E_FAIL. Asking for CanSeekAbsolute plus CanPlayBackwards leaves
// CanSeekAbsolute and returns S_FALSE. Asking for 0 keeps 0, which equals what was asked, so the
// result is S_OK.
HRESULT MediaSeekingImp::CheckCapabilities(DWORD* capabilities)
{
    if (!capabilities)
        return E_POINTER;
    DWORD asked = *capabilities;
    *capabilities = asked & kSeekingCapabilities;
    if (*capabilities == asked)
        return S_OK;
    return *capabilities ? S_FALSE : E_FAIL;
}

// Media time is both the only supported format and the only one ever in use, so any other GUID
// gets S_FALSE here and in IsUsingTimeFormat.
HRESULT MediaSeekingImp::IsFormatSupported(const GUID* format)
{
    if (!format)
        return E_POINTER;
    return IsMediaTime(format) ? S_OK : S_FALSE;
}

HRESULT MediaSeekingImp::QueryPreferredFormat(GUID* format)
{
    if (!format)
        return E_POINTER;
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT MediaSeekingImp::IsUsingTimeFormat(const GUID* format)
{
    if (!format)
        return E_POINTER;
    return IsMediaTime(format) ? S_OK : S_FALSE;
}

// Other formats are refused before the graph is touched, so the graph only ever receives media
// time.
HRESULT MediaSeekingImp::SetTimeFormat(const GUID* format)
{
    if (!format)
        return E_POINTER;
    // Positions are media times only.
    if (!IsMediaTime(format))
        return E_NOTIMPL;
    Graph().SetTimeFormat(*format);
    return S_OK;
}

HRESULT MediaSeekingImp::GetDuration(LONGLONG* duration)
{
    if (!duration)
        return E_POINTER;
    *duration = Graph().Duration();
    return S_OK;
}

HRESULT MediaSeekingImp::GetCurrentPosition(LONGLONG* current)
{
    if (!current)
        return E_POINTER;
    *current = Graph().Position();
    return S_OK;
}

// The conversion is the identity, because both sides must be media time, whether given or null. A
// refused format zeroes the target before E_NOTIMPL is returned, so the caller never reads a
// leftover value.
HRESULT MediaSeekingImp::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                           const GUID* sourceFormat)
{
    if (!target)
        return E_POINTER;
    // A null format is the one in use: media time.
    if ((targetFormat && !IsMediaTime(targetFormat)) || (sourceFormat && !IsMediaTime(sourceFormat))) {
        *target = 0;
        return E_NOTIMPL;
    }
    *target = source;
    return S_OK;
}

// Only the current position acts; the stop pointer and stop flags are never read. With absolute
// positioning, a current of 30,000,000 seeks to 3 s. With relative positioning at a position of
// 50,000,000, a current of -20,000,000 seeks to 30,000,000.
HRESULT MediaSeekingImp::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG*, DWORD)
{
    // Masking leaves only the positioning bits, so flag bits set beside them do not change which
    // case is chosen.
    DWORD positioning = currentFlags & AM_SEEKING_PositioningBitsMask;
    if (positioning != AM_SEEKING_NoPositioning) {
        // A seek needs a time, so a null current fails here before the graph is touched.
        if (!current)
            return E_POINTER;
        // Any positioning value other than absolute or relative gives E_INVALIDARG without
        // seeking.
        if (positioning == AM_SEEKING_AbsolutePositioning)
            Graph().Seek(*current);
        else if (positioning == AM_SEEKING_RelativePositioning)
            Graph().Seek(Graph().Position() + *current);
        else
            return E_INVALIDARG;
    }
    // The write-back reads the graph after any seek, so the caller gets the position the graph
    // took. It also happens with no positioning at all, as long as the flag is set.
    if (current && (currentFlags & AM_SEEKING_ReturnTime))
        *current = Graph().Position();
    // The movie always plays to its end: a stop position is taken and kept
    // nowhere.
    return S_OK;
}

// Either pointer may be null but not both. The stop reported is the duration, since no stop
// position is ever kept.
HRESULT MediaSeekingImp::GetPositions(LONGLONG* current, LONGLONG* stop)
{
    if (!current && !stop)
        return E_POINTER;
    if (current)
        *current = Graph().Position();
    if (stop)
        *stop = Graph().Duration();
    return S_OK;
}

// The seekable range is the whole movie, from 0 to its duration.
HRESULT MediaSeekingImp::GetAvailable(LONGLONG* earliest, LONGLONG* latest)
{
    if (!earliest && !latest)
        return E_POINTER;
    if (earliest)
        *earliest = 0;
    if (latest)
        *latest = Graph().Duration();
    return S_OK;
}

HRESULT MediaSeekingImp::GetRate(double* rate)
{
    if (!rate)
        return E_POINTER;
    *rate = 1.0;
    return S_OK;
}

// --- Positions in seconds -----------------------------------------------------------------------------------------

MediaPositionImp::MediaPositionImp(void* wrapper, IGraphBuilderQIN* graph)
    : GraphFaceImp(wrapper, "MediaPositionImp", graph, &GraphBuilderImp::mMediaPosition, &IID_IMediaPosition)
{
}

// Divides media time by kUnitsPerSecond, so a duration of 25,000,000 gives 2.5.
HRESULT MediaPositionImp::get_Duration(REFTIME* length)
{
    if (!length)
        return E_POINTER;
    *length = static_cast<double>(Graph().Duration()) / kUnitsPerSecond;
    return S_OK;
}

// Written as !(time >= 0.0) so that NaN is refused along with negative times. The cast truncates
// toward zero: 1.23456789 s becomes 12,345,678 units.
HRESULT MediaPositionImp::put_CurrentPosition(REFTIME time)
{
    if (!(time >= 0.0))
        return E_INVALIDARG;
    Graph().Seek(static_cast<LONGLONG>(time * kUnitsPerSecond));
    return S_OK;
}

HRESULT MediaPositionImp::get_CurrentPosition(REFTIME* time)
{
    if (!time)
        return E_POINTER;
    *time = static_cast<double>(Graph().Position()) / kUnitsPerSecond;
    return S_OK;
}

HRESULT MediaPositionImp::get_Rate(double* rate)
{
    if (!rate)
        return E_POINTER;
    *rate = 1.0;
    return S_OK;
}

// Seeking is reported possible in both directions; CanSeekForward and CanSeekBackward both land
// here.
HRESULT MediaPositionImp::CanSeek(LONG* can)
{
    if (!can)
        return E_POINTER;
    *can = OATRUE;
    return S_OK;
}

// --- Sound and picture --------------------------------------------------------------------------------------------

BasicAudioImp::BasicAudioImp(void* wrapper, IGraphBuilderQIN* graph)
    : GraphFaceImp(wrapper, "BasicAudioImp", graph, &GraphBuilderImp::mBasicAudio, &IID_IBasicAudio)
{
}

HRESULT BasicAudioImp::get_Volume(LONG* volume)
{
    if (!volume)
        return E_POINTER;
    *volume = Graph().Volume();
    return S_OK;
}

BasicVideo2Imp::BasicVideo2Imp(void* wrapper, IGraphBuilderQIN* graph)
    : GraphFaceImp(wrapper, "BasicVideo2Imp", graph, &GraphBuilderImp::mBasicVideo2, &IID_IBasicVideo,
                   &IID_IBasicVideo2)
{
}

// Without video the time is 0 and the result is VFW_E_NOT_CONNECTED. With video but a frame time
// of 0, the 0 is still written and the result is E_NOTIMPL. A frame time of 400,000 units gives
// 0.04 s and S_OK.
HRESULT BasicVideo2Imp::get_AvgTimePerFrame(REFTIME* time)
{
    if (!time)
        return E_POINTER;
    LONGLONG perFrame = Graph().HasVideo() ? Graph().Movie().TimePerFrame() : 0;
    *time = static_cast<double>(perFrame) / kUnitsPerSecond;
    if (!perFrame)
        return Graph().HasVideo() ? E_NOTIMPL : VFW_E_NOT_CONNECTED;
    return S_OK;
}

// Fills the outputs the caller passed and skips the null ones, so single-value getters reuse it
// with one pointer set. All four null is the only E_POINTER case.
HRESULT BasicVideo2Imp::Rectangle(LONG* left, LONG* top, LONG* width, LONG* height)
{
    if (!left && !top && !width && !height)
        return E_POINTER;
    bool video = Graph().HasVideo();
    // Left and top are always 0. Width and height come from the movie only when there is video,
    // and are written as 0 otherwise.
    LONG values[4] = {0, 0, video ? Graph().Movie().Width() : 0, video ? Graph().Movie().Height() : 0};
    LONG* outputs[4] = {left, top, width, height};
    for (int i = 0; i < 4; ++i) {
        if (outputs[i])
            *outputs[i] = values[i];
    }
    // Without a picture there is no video renderer to ask.
    return video ? S_OK : VFW_E_NOT_CONNECTED;
}

// Only IID_IVideoWindow is answered here; every other id goes to ComImp's QueryInterface.
HRESULT VideoWindowImp::QueryInterface(const IID* riid, void** object)
{
    if (AnswerAmong(riid, object, {&IID_IVideoWindow}))
        return S_OK;
    return ComImp::QueryInterface(riid, object);
}

// Only IID_IMediaEventSink is answered here; every other id goes to ComImp's QueryInterface.
HRESULT MediaEventSinkImp::QueryInterface(const IID* riid, void** object)
{
    if (AnswerAmong(riid, object, {&IID_IMediaEventSink}))
        return S_OK;
    return ComImp::QueryInterface(riid, object);
}
