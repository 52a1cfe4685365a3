/*
 * Implements the avifil32 exports on top of host::Movie. A name is mapped to a host path, then
 * opened and checked in AVIFileImp::Initialize, and frames are decoded on demand into one padded
 * 32-bit buffer that the file owns. Streams bound to a file and frame readers hold a counted
 * reference on it, so the buffer outlives the game's own file handle. GetFrameImp copies each
 * decoded frame upside down into a bitmap and returns that same bitmap on every call. Write,
 * compression and raw-data calls fail with AVIERR_UNSUPPORTED, clearing any out-parameter they
 * have first.
 */
#include "avifil32/aviFile.h"

#include "common/logging.h"
#include "host/movie.h"
#include "kernel32/files/zafsPaths.h"
#include "kernel32/strings/strings.h"

#include <algorithm>
#include <cstring>

namespace {

// Only AVIFileInit and AVIFileExit touch it; Exit warns when the count was already zero or less,
// and the count still drops.
std::int32_t gInitialized = 0; // AVIFileInit calls less AVIFileExit calls

constexpr DWORD kVideoStream = 0x73646976; // 'vids'
// Reported as the file type by Info, widened with code page 0 into the 64-character field.
constexpr char kFileType[] = "AVI Default File Handler";

// An empty result means the name maps to no host file, and OpenFile rejects it with
// AVIERR_FILEOPEN.
std::string HostPathOf(LPCWSTR name)
{
    return ZAFS_HostPathOfName(name);
}

// Narrow names are widened with code page 0 into a kZafsPathSize buffer first; a null name or a
// failed conversion gives the empty path, so both fail in OpenFile.
std::string HostPathOf(LPCSTR name)
{
    if (!name)
        return {};
    WCHAR wide[kZafsPathSize];
    if (Qin_MultiByteToWideChar(0, 0, name, -1, wide, int(kZafsPathSize)) <= 0)
        return {};
    return HostPathOf(wide);
}

// The static_cast assumes the interface was made by this file's wrapper class; null stays null.
AVIFileImp* ImpOf(IAVIFileQIN* file)
{
    return file ? &static_cast<AVIFile*>(file)->GetImplementation() : nullptr;
}

AVIStreamImp* ImpOf(IAVIStreamQIN* stream)
{
    return stream ? &static_cast<AVIStream*>(stream)->GetImplementation() : nullptr;
}

// Zeroes an out-parameter when the caller gave one, so each refused call leaves a defined value
// behind its failure.
template <class T>
void Clear(T* out)
{
    if (out)
        *out = T{};
}

// *out is nulled before any check that can fail, so callers never see a stale pointer; a file
// whose Initialize fails is released, not handed out.
HRESULT OpenFile(IAVIFileQIN** out, const std::string& hostPath)
{
    if (!out)
        return AVIERR_BADPARAM;
    *out = nullptr;
    if (hostPath.empty()) {
        Qin_Log(QIN_LOG_WARNING, "AVIFileOpen: a name that is no file");
        return AVIERR_FILEOPEN;
    }
    auto* file = new AVIFile;
    if (!file)
        return AVIERR_MEMORY;
    HRESULT result = file->GetImplementation().Initialize(hostPath);
    if (result != S_OK) {
        file->Release();
        return result;
    }
    *out = file;
    return S_OK;
}

} // namespace

// --- The file ---------------------------------------------------------------------------------------------

AVIFileImp::AVIFileImp(void* wrapper) : ComImp("AviFileImp", wrapper) {}

AVIFileImp::~AVIFileImp() = default;

HRESULT AVIFileImp::Initialize(const std::string& hostPath)
{
    mHostPath = hostPath;
    host::Movie::OpenError error = host::Movie::OpenError::None;
    mMovie = host::Movie::Open(hostPath.c_str(), &error);
    if (!mMovie) {
        Qin_Log(QIN_LOG_WARNING, "AVIFileOpen: '%s' could not be opened as a movie (host error %d)", hostPath.c_str(),
                int(error));
        return AVIERR_FILEOPEN;
    }
    // The host gives the rate as a fraction of frames per second, numerator over denominator; it
    // becomes the AVI rate and scale, for example 30000/1001.
    int numerator = 0, denominator = 0;
    mMovie->FrameRate(&numerator, &denominator);
    std::int64_t duration = mMovie->Duration();
    // Sizes above 16384, or any non-positive size, rate or length, are refused; the movie is
    // dropped so a refused file holds nothing open.
    if (!mMovie->HasVideo() || mMovie->Width() <= 0 || mMovie->Height() <= 0 || mMovie->Width() > 16384 ||
        mMovie->Height() > 16384 || numerator <= 0 || denominator <= 0 || duration <= 0) {
        Qin_Log(QIN_LOG_WARNING, "AVIFileOpen: '%s' has no video of a known rate and length", hostPath.c_str());
        mMovie.reset();
        return AVIERR_BADFORMAT;
    }
    mWidth = mMovie->Width();
    // Rounded up to a multiple of 8, so 641 becomes 648; the padded width is the row stride and
    // the width in every size reported to the game.
    mPaddedWidth = (mWidth + 7) / 8 * 8;
    mHeight = mMovie->Height();
    mRate = DWORD(numerator);
    mScale = DWORD(denominator);
    // Frames = seconds x rate / scale, in 64 bits.
    std::int64_t frames = (duration * numerator + std::int64_t(denominator) * host::Movie::kUnitsPerSecond / 2) /
                          (std::int64_t(denominator) * host::Movie::kUnitsPerSecond);
    // The division above rounds to nearest by adding half the divisor: 10 seconds at 30000/1001 is
    // 299.7 frames and becomes 300. The clamp keeps at least one frame and fits LONG.
    mFrameCount = LONG(std::clamp<std::int64_t>(frames, 1, 0x7FFFFFFF));
    // make_unique value-initializes the array, so the buffer is all zero until the first frame is
    // decoded.
    mPixels = std::make_unique<std::uint32_t[]>(std::size_t(mPaddedWidth) * mHeight);
    return S_OK;
}

const std::uint32_t* AVIFileImp::FrameData(LONG frame)
{
    // mFrameCount is derived from duration and rate, so a frame inside it may still lie past the
    // movie's end; the failed step below covers that.
    if (!mMovie || frame < 0 || frame >= mFrameCount)
        return nullptr;
    // The decode width is the movie's own and the stride is the padded row in bytes; pixels land
    // top row first in mPixels.
    host::Movie::FrameTarget target{reinterpret_cast<std::uint8_t*>(mPixels.get()), mPaddedWidth * 4, mWidth,
                                    mHeight, host::Movie::PixelLayout::Bgra32};
    // Asking again for the frame last decoded returns the buffer without touching the movie.
    if (frame == mShownFrame)
        return mPixels.get();
    // The next frame is the next one decoded; any other is sought, to the
    // middle of its time so that rounding cannot pick its neighbour.
    if (frame != mShownFrame + 1 || mShownFrame < 0) {
        // Frame 10 at rate 25, scale 1 seeks to 21/50 s, 0.42 s, inside the frame that spans 0.40
        // to 0.44 s. A shown frame of -1 also seeks, so a fresh reader never steps from an unknown
        // position.
        std::int64_t time = ((2 * std::int64_t(frame) + 1) * mScale * host::Movie::kUnitsPerSecond) / (2 * std::int64_t(mRate));
        mMovie->Seek(time);
    }
    if (!mMovie->StepFrame(&target)) {
        // Past the last frame the file holds: its last picture stays.
        mShownFrame = -1;
        return mPixels.get();
    }
    // Only a decoded frame is recorded, which is what lets the next call step instead of seek.
    mShownFrame = frame;
    return mPixels.get();
}

HRESULT AVIFileImp::Info(AVIFILEINFOW* info, LONG size)
{
    // Only the exact wide record size is accepted; the narrow record goes through
    // Qin_AVIFileInfoA, which passes this size.
    if (!info || size != LONG(sizeof(AVIFILEINFOW))) {
        Qin_Log(QIN_LOG_WARNING, "AVIFileInfo: unknown structure size %d or no record", int(size));
        return AVIERR_BADSIZE;
    }
    // Zeroing leaves dwFlags and dwEditCount at 0.
    std::memset(info, 0, sizeof *info);
    info->dwMaxBytesPerSec = 819200;
    info->dwCaps = AVIFILECAPS_CANREAD;
    info->dwStreams = 1;
    // One frame of 32-bit pixels at the padded width, for example 648 x 480 x 4 = 1244160 bytes.
    info->dwSuggestedBufferSize = DWORD(mPaddedWidth) * DWORD(mHeight) * 4;
    info->dwWidth = DWORD(mPaddedWidth);
    info->dwHeight = DWORD(mHeight);
    info->dwScale = mScale;
    info->dwRate = mRate;
    info->dwLength = DWORD(mFrameCount);
    Qin_MultiByteToWideChar(0, 0, kFileType, -1, info->szFileType, 64);
    return S_OK;
}

HRESULT AVIFileImp::GetStream(IAVIStreamQIN** stream)
{
    // Type and parameter never reach here, and the stream gets no file, as the AVIStreamImp
    // comment says; Qin_AVIFileGetStream is where streams are bound to a file.
    if (!stream)
        return AVIERR_BADPARAM;
    *stream = new AVIStream(nullptr);
    return *stream ? S_OK : AVIERR_MEMORY;
}

HRESULT WINAPI AVIFile::CreateStream(IAVIStreamQIN** stream, void*)
{
    Clear(stream);
    return AVIERR_UNSUPPORTED;
}

HRESULT WINAPI AVIFile::ReadData(DWORD, void*, LONG* size)
{
    Clear(size);
    return AVIERR_UNSUPPORTED;
}

// --- The stream -------------------------------------------------------------------------------------------

AVIStreamImp::AVIStreamImp(void* wrapper, IAVIFileQIN* file) : ComImp("AVIStreamImp", wrapper), mFile(file)
{
    // The counted reference keeps the file, and so its decoded buffer, alive for the stream's
    // whole life; the destructor gives it back.
    if (mFile)
        mFile->AddRef();
}

AVIStreamImp::~AVIStreamImp()
{
    if (mFile)
        mFile->Release();
}

AVIFileImp* AVIStreamImp::File() const
{
    return ImpOf(mFile);
}

HRESULT AVIStreamImp::Info(AVISTREAMINFOW* info, LONG size)
{
    AVIFileImp* file = File();
    // A stream without a file fails here with the same code as a wrong record size.
    if (!info || size != LONG(sizeof(AVISTREAMINFOW)) || !file) {
        Qin_Log(QIN_LOG_WARNING, "AVIStreamInfo: unknown structure size %d, no record or no file", int(size));
        return AVIERR_BADSIZE;
    }
    std::memset(info, 0, sizeof *info);
    info->fccType = kVideoStream;
    // Handler and quality below are fixed values, whatever the host uses to decode.
    info->fccHandler = 0x64697663; // 'cvid'
    info->dwScale = file->Scale();
    info->dwRate = file->Rate();
    info->dwLength = DWORD(file->FrameCount());
    info->dwSuggestedBufferSize = DWORD(file->PaddedWidth()) * DWORD(file->Height()) * 4;
    info->dwQuality = 10000;
    // The frame rectangle uses the padded width, matching the bitmaps that frame readers return.
    info->rcFrame = {0, 0, file->PaddedWidth(), file->Height()};
    WCHAR name[64];
    // The host path is read as UTF-8; a failed conversion leaves an empty name, and setting the
    // last slot keeps the name terminated, since all 64 characters are copied.
    if (Qin_MultiByteToWideChar(65001, 0, file->HostPath().c_str(), -1, name, 64) <= 0)
        name[0] = 0;
    name[63] = 0;
    std::memcpy(info->szName, name, sizeof name);
    return S_OK;
}

HRESULT WINAPI AVIStream::ReadFormat(LONG, void*, LONG* size)
{
    Clear(size);
    return AVIERR_UNSUPPORTED;
}

HRESULT WINAPI AVIStream::Read(LONG, LONG, void*, LONG, LONG* bytesRead, LONG* samplesRead)
{
    Clear(bytesRead);
    Clear(samplesRead);
    return AVIERR_UNSUPPORTED;
}

HRESULT WINAPI AVIStream::Write(LONG, LONG, void*, LONG, DWORD, LONG* samplesWritten, LONG* bytesWritten)
{
    Clear(samplesWritten);
    Clear(bytesWritten);
    return AVIERR_UNSUPPORTED;
}

HRESULT WINAPI AVIStream::ReadData(DWORD, void*, LONG* size)
{
    Clear(size);
    return AVIERR_UNSUPPORTED;
}

// --- The frame reader -------------------------------------------------------------------------------------

GetFrameImp::GetFrameImp(void* wrapper, AVIStreamImp* stream, const BITMAPINFOHEADER* wanted)
    : ComImp("GetFrameImp", wrapper)
{
    // The file is reached through the stream; a stream without one leaves the reader without a
    // bitmap.
    AVIFileImp* file = stream->File();
    // Only the best display format is offered: the file's 32-bit frames.
    if (!file || (wanted && reinterpret_cast<std::uintptr_t>(wanted) != AVIGETFRAMEF_BESTDISPLAYFMT))
        return;
    // Bytes of one padded 32-bit frame; the allocation adds the header in front of them.
    std::size_t pixels = std::size_t(file->PaddedWidth()) * file->Height() * 4;
    mBitmap.reset(static_cast<BYTE*>(Com_Allocate(sizeof(BITMAPINFOHEADER) + pixels, true)));
    if (!mBitmap)
        return;
    // The file reference is taken only once the bitmap exists, so a reader whose setup failed
    // holds none and its destructor releases nothing.
    mFile = stream->FileObject();
    mFile->AddRef();
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = file->PaddedWidth();
    // A positive height marks the bitmap bottom-up, which the row flip in GetFrame produces.
    header.biHeight = file->Height();
    header.biPlanes = 1;
    header.biBitCount = 32;
    // biCompression stays 0 from the zero-initialized header, meaning uncompressed RGB.
    header.biSizeImage = DWORD(pixels);
    std::memcpy(mBitmap.get(), &header, sizeof header);
}

GetFrameImp::~GetFrameImp()
{
    mBitmap.reset();
    if (mFile)
        mFile->Release();
}

void* GetFrameImp::GetFrame(LONG position)
{
    // Frames come through the file this reader holds, not the stream, so the reader keeps working
    // after its stream is released.
    AVIFileImp* file = ImpOf(mFile);
    if (!file || !mBitmap)
        return nullptr;
    // Null for a frame out of range goes straight back to the game.
    const std::uint32_t* source = file->FrameData(position);
    if (!source)
        return nullptr;
    // Bottom-up: the picture's last row first.
    int width = file->PaddedWidth(), height = file->Height();
    BYTE* rows = mBitmap.get() + sizeof(BITMAPINFOHEADER);
    // Output row y takes source row height - 1 - y: with height 3, rows 0, 1 and 2 take source
    // rows 2, 1 and 0.
    for (int y = 0; y < height; ++y)
        std::memcpy(rows + std::size_t(y) * width * 4, source + std::size_t(height - 1 - y) * width,
                    std::size_t(width) * 4);
    // The header's address is returned with the pixels right after it, and the next call
    // overwrites them.
    return mBitmap.get();
}

// --- The exports ------------------------------------------------------------------------------------------

void WINAPI Qin_AVIFileInit()
{
    ++gInitialized;
}

void WINAPI Qin_AVIFileExit()
{
    // The post-decrement tests the count as it was before this call.
    if (gInitialized-- <= 0)
        Qin_Log(QIN_LOG_WARNING, "More AVIFileExit() calls than AVIFileInit() ones!");
}

HRESULT WINAPI Qin_AVIFileOpenA(IAVIFileQIN** file, LPCSTR name, UINT, const GUID*)
{
    // Only the narrow open logs the name; both forms ignore mode and handler.
    Qin_Log(QIN_LOG_DEBUG, "AVIFileOpenA( '%s' )", name ? name : "(null)");
    return OpenFile(file, HostPathOf(name));
}

HRESULT WINAPI Qin_AVIFileOpenW(IAVIFileQIN** file, LPCWSTR name, UINT, const GUID*)
{
    return OpenFile(file, HostPathOf(name));
}

ULONG WINAPI Qin_AVIFileRelease(IAVIFileQIN* file)
{
    return file ? file->Release() : 0;
}

HRESULT WINAPI Qin_AVIFileGetStream(IAVIFileQIN* file, IAVIStreamQIN** stream, DWORD type, LONG param)
{
    if (!stream)
        return AVIERR_BADPARAM;
    *stream = nullptr;
    // *stream is nulled before the file check, so callers get null on every failure.
    if (!file)
        return AVIERR_BADPARAM;
    // One video stream: 0 or 'vids' and its first.
    if ((type != 0 && type != kVideoStream) || param != 0)
        return AVIERR_NODATA;
    *stream = new AVIStream(file);
    // The new stream adds its own reference to the file, so the caller may release its file
    // afterwards.
    return *stream ? S_OK : AVIERR_MEMORY;
}

HRESULT WINAPI Qin_AVIFileInfoA(IAVIFileQIN* file, AVIFILEINFOA* info, LONG size)
{
    // The narrow record's size is checked here, and the wide Info call then gets exactly the size
    // it demands.
    if (!file || !info || size != LONG(sizeof(AVIFILEINFOA)))
        return AVIERR_BADPARAM;
    AVIFILEINFOW wide;
    HRESULT result = ImpOf(file)->Info(&wide, sizeof wide);
    if (result != S_OK)
        return result;
    // The first 44 bytes, 11 DWORDs, are laid out alike in both records, so only the file-type
    // string needs narrowing, with code page 0.
    std::memcpy(info, &wide, offsetof(AVIFILEINFOA, szFileType));
    if (Qin_WideCharToMultiByte(0, 0, wide.szFileType, -1, info->szFileType, 64, nullptr, nullptr) <= 0)
        info->szFileType[0] = 0;
    return S_OK;
}

HRESULT WINAPI Qin_AVIFileInfoW(IAVIFileQIN* file, AVIFILEINFOW* info, LONG size)
{
    if (!file)
        return AVIERR_BADPARAM;
    return ImpOf(file)->Info(info, size);
}

HRESULT WINAPI Qin_AVIFileReadData(IAVIFileQIN*, DWORD, void*, LONG* size)
{
    Clear(size);
    return AVIERR_UNSUPPORTED;
}

HRESULT WINAPI Qin_AVIFileCreateStreamA(IAVIFileQIN*, IAVIStreamQIN** stream, void*)
{
    Clear(stream);
    return AVIERR_UNSUPPORTED;
}

HRESULT WINAPI Qin_AVIFileCreateStreamW(IAVIFileQIN*, IAVIStreamQIN** stream, void*)
{
    Clear(stream);
    return AVIERR_UNSUPPORTED;
}

ULONG WINAPI Qin_AVIStreamRelease(IAVIStreamQIN* stream)
{
    return stream ? stream->Release() : 0;
}

HRESULT WINAPI Qin_AVIStreamInfoA(IAVIStreamQIN* stream, AVISTREAMINFOA* info, LONG size)
{
    if (!stream || !info || size != LONG(sizeof(AVISTREAMINFOA)))
        return AVIERR_BADPARAM;
    AVISTREAMINFOW wide;
    HRESULT result = ImpOf(stream)->Info(&wide, sizeof wide);
    if (result != S_OK)
        return result;
    // The 76 bytes before szName match between the two records; only the name is narrowed, with
    // code page 0.
    std::memcpy(info, &wide, offsetof(AVISTREAMINFOA, szName));
    if (Qin_WideCharToMultiByte(0, 0, wide.szName, -1, info->szName, 64, nullptr, nullptr) <= 0)
        info->szName[0] = 0;
    return S_OK;
}

HRESULT WINAPI Qin_AVIStreamInfoW(IAVIStreamQIN* stream, AVISTREAMINFOW* info, LONG size)
{
    if (!stream)
        return AVIERR_BADPARAM;
    return ImpOf(stream)->Info(info, size);
}

IGetFrameQIN* WINAPI Qin_AVIStreamGetFrameOpen(IAVIStreamQIN* stream, BITMAPINFOHEADER* wanted)
{
    if (!stream)
        return nullptr;
    return new GetFrameQIN(ImpOf(stream), wanted);
}

void* WINAPI Qin_AVIStreamGetFrame(IGetFrameQIN* getFrame, LONG position)
{
    return getFrame ? getFrame->GetFrame(position) : nullptr;
}

HRESULT WINAPI Qin_AVIStreamGetFrameClose(IGetFrameQIN* getFrame)
{
    if (getFrame)
        getFrame->Release();
    // S_OK even for a null reader.
    return S_OK;
}

LONG WINAPI Qin_AVIStreamStart(IAVIStreamQIN*)
{
    // Frames always start at 0.
    return 0;
}

LONG WINAPI Qin_AVIStreamLength(IAVIStreamQIN* stream)
{
    AVIFileImp* file = stream ? ImpOf(stream)->File() : nullptr;
    return file ? file->FrameCount() : -1;
}

LONG WINAPI Qin_AVIStreamSampleToTime(IAVIStreamQIN* stream, LONG sample)
{
    AVIFileImp* file = stream ? ImpOf(stream)->File() : nullptr;
    // Rate is positive for any file that was handed out, since Initialize refuses others. The
    // result truncates: sample 30 at rate 30000, scale 1001 gives 30 x 1000 x 1001 / 30000 = 1001
    // ms.
    if (!file || sample < 0)
        return -1;
    // Milliseconds at the frame's start, in 64 bits.
    return LONG(std::int64_t(sample) * 1000 * file->Scale() / file->Rate());
}

LONG WINAPI Qin_AVIStreamTimeToSample(IAVIStreamQIN* stream, LONG time)
{
    AVIFileImp* file = stream ? ImpOf(stream)->File() : nullptr;
    if (!file || time < 0)
        return -1;
    // The inverse, also truncated: 1001 ms at 30000/1001 gives 1001 x 30000 / (1000 x 1001) = 30.
    return LONG(std::int64_t(time) * file->Rate() / (std::int64_t(1000) * file->Scale()));
}

HRESULT WINAPI Qin_AVIStreamRead(IAVIStreamQIN*, LONG, LONG, void*, LONG, LONG* bytesRead, LONG* samplesRead)
{
    Clear(bytesRead);
    Clear(samplesRead);
    return AVIERR_UNSUPPORTED;
}

HRESULT WINAPI Qin_AVIStreamReadFormat(IAVIStreamQIN*, LONG, void*, LONG* size)
{
    Clear(size);
    return AVIERR_UNSUPPORTED;
}

HRESULT WINAPI Qin_AVIStreamSetFormat(IAVIStreamQIN*, LONG, void*, LONG)
{
    return AVIERR_UNSUPPORTED;
}

HRESULT WINAPI Qin_AVIStreamWrite(IAVIStreamQIN*, LONG, LONG, void*, LONG, DWORD, LONG* samplesWritten,
                                  LONG* bytesWritten)
{
    Clear(samplesWritten);
    Clear(bytesWritten);
    return AVIERR_UNSUPPORTED;
}

HRESULT WINAPI Qin_AVIMakeCompressedStream(IAVIStreamQIN** compressed, IAVIStreamQIN*, void*, const GUID*)
{
    Clear(compressed);
    return AVIERR_UNSUPPORTED;
}

HRESULT WINAPI Qin_AVIStreamOpenFromFileW(IAVIStreamQIN** stream, LPCWSTR name, DWORD type, LONG param, UINT mode,
                                          const GUID* handler)
{
    if (!stream)
        return AVIERR_BADPARAM;
    *stream = nullptr;
    IAVIFileQIN* file = nullptr;
    // On failure *stream stays null, as set above.
    HRESULT result = Qin_AVIFileOpenW(&file, name, mode, handler);
    if (result != S_OK)
        return result;
    // The stream keeps the file.
    result = Qin_AVIFileGetStream(file, stream, type, param);
    // A stream made above holds its own reference, so this release leaves the file alive with it;
    // if the stream was refused, this gives back the reference the open handed out.
    file->Release();
    return result;
}

// Returns 0 and shows nothing.
INT_PTR WINAPI Qin_AVISaveOptions(HWND, UINT, int, IAVIStreamQIN**, void**)
{
    return 0;
}

HRESULT WINAPI Qin_AVISaveOptionsFree(int, void**)
{
    return S_OK;
}
