// avifil32.dll: a game opens a movie and pulls its frames one by one as
// bottom-up 32-bit bitmaps. There is no AVI parser: any movie the host can
// open is read through host::Movie. Only reading exists; writing, saving and
// compression answer their fixed failures.
#pragma once

#include "common/comobject.h"
#include "common/wingdi.h"
#include "common/winrect.h"

#include <cstdint>
#include <memory>
#include <string>

namespace host {
// Only declared here: AVIFileImp's unique_ptr to it is destroyed in the destructor defined in
// aviFile.cpp, where the type is complete.
class Movie;
}

// AVIERR_ codes: FACILITY_ITF errors from 0x4000.
constexpr HRESULT AVIERR_UNSUPPORTED = static_cast<HRESULT>(0x80044065);
constexpr HRESULT AVIERR_BADFORMAT = static_cast<HRESULT>(0x80044066);
constexpr HRESULT AVIERR_MEMORY = static_cast<HRESULT>(0x80044067);
constexpr HRESULT AVIERR_BADPARAM = static_cast<HRESULT>(0x8004406A);
constexpr HRESULT AVIERR_BADSIZE = static_cast<HRESULT>(0x8004406B);
constexpr HRESULT AVIERR_FILEOPEN = static_cast<HRESULT>(0x8004406F);
constexpr HRESULT AVIERR_NODATA = static_cast<HRESULT>(0x80044070);
// GetFrameImp compares the value of the wanted-format pointer with this, since callers pass it in
// place of a BITMAPINFOHEADER pointer.
constexpr DWORD AVIGETFRAMEF_BESTDISPLAYFMT = 1;
// The only capability Info reports.
constexpr DWORD AVIFILECAPS_CANREAD = 1;

// Field order and sizes follow the record the game passes; AVIFileImp::Info accepts exactly sizeof
// this record.
struct AVIFILEINFOW {
    DWORD dwMaxBytesPerSec;
    DWORD dwFlags;
    DWORD dwCaps;
    DWORD dwStreams;
    DWORD dwSuggestedBufferSize;
    DWORD dwWidth;
    DWORD dwHeight;
    DWORD dwScale;
    DWORD dwRate;
    DWORD dwLength;
    DWORD dwEditCount;
    WCHAR szFileType[64];
};
// 11 DWORDs (44 bytes) plus 64 two-byte WCHARs (128 bytes) make 172.
static_assert(sizeof(AVIFILEINFOW) == 172);

struct AVIFILEINFOA {
    // The same 11 DWORDs as the wide record, in order; Qin_AVIFileInfoA copies them as one block
    // up to szFileType.
    DWORD fields[11];
    char szFileType[64];
};
// 44 bytes plus 64 chars make 108.
static_assert(sizeof(AVIFILEINFOA) == 108);

// Only this wide form is filled by AVIStreamImp::Info; the narrow record is derived from it.
struct AVISTREAMINFOW {
    DWORD fccType;
    DWORD fccHandler;
    DWORD dwFlags;
    DWORD dwCaps;
    WORD wPriority;
    WORD wLanguage;
    DWORD dwScale;
    DWORD dwRate;
    DWORD dwStart;
    DWORD dwLength;
    DWORD dwInitialFrames;
    DWORD dwSuggestedBufferSize;
    DWORD dwQuality;
    DWORD dwSampleSize;
    RECT rcFrame;
    DWORD dwEditCount;
    DWORD dwFormatChangeCount;
    WCHAR szName[64];
};
// Four DWORDs and two WORDs end at 20, eight more DWORDs at 52, the 16-byte RECT at 68 and two
// DWORDs at 76; then 128 bytes of name give 204.
static_assert(sizeof(AVISTREAMINFOW) == 204);
// Qin_AVIStreamInfoA relies on szName starting at 76 to copy everything before it in one block.
static_assert(offsetof(AVISTREAMINFOW, rcFrame) == 52 && offsetof(AVISTREAMINFOW, szName) == 76);

struct AVISTREAMINFOA {
    // The 76 bytes that come before szName in the wide record, copied unchanged.
    BYTE head[76];
    char szName[64];
};
// 76 plus 64 make 140.
static_assert(sizeof(AVISTREAMINFOA) == 140);


class IAVIStreamQIN;
class IGetFrameQIN;

// These methods follow IUnknownQIN's in the order declared, which fixes the slot the game calls
// each one through; inserting or reordering shifts every later slot.
class IAVIFileQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI Info(AVIFILEINFOW* info, LONG size) = 0;
    virtual HRESULT WINAPI GetStream(IAVIStreamQIN** stream, DWORD type, LONG param) = 0;
    virtual HRESULT WINAPI CreateStream(IAVIStreamQIN** stream, void* info) = 0;
    virtual HRESULT WINAPI WriteData(DWORD id, void* data, LONG size) = 0;
    virtual HRESULT WINAPI ReadData(DWORD id, void* data, LONG* size) = 0;
    virtual HRESULT WINAPI EndRecord() = 0;
    virtual HRESULT WINAPI DeleteStream(DWORD type, LONG param) = 0;

protected:
    // Protected and non-virtual: objects are not deleted through the interface; their life ends
    // through Release.
    ~IAVIFileQIN() = default;
};

class IAVIStreamQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI Create(LPARAM first, LPARAM second) = 0;
    virtual HRESULT WINAPI Info(AVISTREAMINFOW* info, LONG size) = 0;
    virtual LONG WINAPI FindSample(LONG position, LONG flags) = 0;
    virtual HRESULT WINAPI ReadFormat(LONG position, void* format, LONG* size) = 0;
    virtual HRESULT WINAPI SetFormat(LONG position, void* format, LONG size) = 0;
    virtual HRESULT WINAPI Read(LONG start, LONG samples, void* buffer, LONG bytes, LONG* bytesRead,
                                LONG* samplesRead) = 0;
    virtual HRESULT WINAPI Write(LONG start, LONG samples, void* buffer, LONG bytes, DWORD flags,
                                 LONG* samplesWritten, LONG* bytesWritten) = 0;
    virtual HRESULT WINAPI Delete(LONG start, LONG samples) = 0;
    virtual HRESULT WINAPI ReadData(DWORD id, void* data, LONG* size) = 0;
    virtual HRESULT WINAPI WriteData(DWORD id, void* data, LONG size) = 0;
    virtual HRESULT WINAPI SetInfo(AVISTREAMINFOW* info, LONG size) = 0;

protected:
    ~IAVIStreamQIN() = default;
};

class IGetFrameQIN : public IUnknownQIN {
public:
    virtual void* WINAPI GetFrame(LONG position) = 0;
    virtual HRESULT WINAPI Begin(LONG start, LONG end, LONG rate) = 0;
    virtual HRESULT WINAPI End() = 0;
    virtual HRESULT WINAPI SetFormat(BITMAPINFOHEADER* format, void* buffer, int x, int y, int width,
                                     int height) = 0;

protected:
    ~IGetFrameQIN() = default;
};

// An opened movie: its frame box (width padded to 8 pixels), frame rate as
// a fraction and frame count.
class AVIFileImp : public ComImp {
public:
    explicit AVIFileImp(void* wrapper);
    ~AVIFileImp() override;

    // AVIERR_FILEOPEN for a file not on the host disk or not a movie the
    // host opens; AVIERR_BADFORMAT for one without video or length.
    HRESULT Initialize(const std::string& hostPath);
    // AVIERR_BADSIZE unless size is exactly sizeof(AVIFILEINFOW).
    HRESULT Info(AVIFILEINFOW* info, LONG size);
    // Makes a stream bound to no file, whatever type and parameter the wrapper received.
    HRESULT GetStream(IAVIStreamQIN** stream);

    // Frame `frame` as the movie shows it, rows of PaddedWidth() pixels from
    // the top; null for a frame the movie does not have.
    const std::uint32_t* FrameData(LONG frame);
    // The stride and width of every frame handed out, and of every size reported.
    int PaddedWidth() const { return mPaddedWidth; }
    int Height() const { return mHeight; }
    LONG FrameCount() const { return mFrameCount; }
    DWORD Rate() const { return mRate; }
    DWORD Scale() const { return mScale; }
    const std::string& HostPath() const { return mHostPath; }

private:
    // Kept for the stream name that AVIStreamImp::Info reports.
    std::string mHostPath;
    // Null after a failed Initialize; FrameData then returns null.
    std::unique_ptr<host::Movie> mMovie;
    // The movie's own width, used only as the decode width.
    int mWidth = 0;
    int mPaddedWidth = 0;
    int mHeight = 0;
    // Rounded from duration and rate and clamped to at least 1.
    LONG mFrameCount = 0;
    // Rate over scale is frames per second, taken straight from the host fraction; Initialize
    // makes both positive.
    DWORD mRate = 0;
    DWORD mScale = 1;
    // One padded frame, top row first, shared by every reader of this file.
    std::unique_ptr<std::uint32_t[]> mPixels;
    // The frame now in mPixels, or -1 for none, both after opening and after a failed step; either
    // way the next request seeks.
    LONG mShownFrame = -1;
};

// A stream holds a reference on its file (none for a stream the file's own
// GetStream made, which has no file).
class AVIStreamImp : public ComImp {
public:
    AVIStreamImp(void* wrapper, IAVIFileQIN* file);
    ~AVIStreamImp() override;

    HRESULT Info(AVISTREAMINFOW* info, LONG size);
    // Null for a stream without a file; each caller checks before use.
    AVIFileImp* File() const;
    // Not AddRef'd by this call; GetFrameImp takes its own reference on what it returns.
    IAVIFileQIN* FileObject() const { return mFile; }

private:
    // The counted reference taken by the constructor, or null.
    IAVIFileQIN* mFile;
};

// A frame reader holds a reference on its stream's file; its bitmap (header
// then pixels, bottom row first) is game memory.
class GetFrameImp : public ComImp {
public:
    // Any request other than null or AVIGETFRAMEF_BESTDISPLAYFMT, a stream without a file or a
    // failed allocation leaves the reader without a bitmap.
    GetFrameImp(void* wrapper, AVIStreamImp* stream, const BITMAPINFOHEADER* wanted);
    ~GetFrameImp() override;

    // The address of the bitmap header, or null; the address is the same on every call.
    void* GetFrame(LONG position);

private:
    // Set and AddRef'd only when the bitmap was allocated.
    IAVIFileQIN* mFile = nullptr;
    // BITMAPINFOHEADER followed by PaddedWidth x Height x 4 bytes of pixels.
    ComBuffer<BYTE> mBitmap;
};

// Forwards Info and GetStream to the implementation, dropping GetStream's type and parameter;
// writing, deleting and record calls return AVIERR_UNSUPPORTED.
class AVIFile final : public ComWrapper<IAVIFileQIN, AVIFileImp> {
public:
    using ComWrapper::ComWrapper;
    HRESULT WINAPI Info(AVIFILEINFOW* info, LONG size) override { return mImp.Info(info, size); }
    HRESULT WINAPI GetStream(IAVIStreamQIN** stream, DWORD, LONG) override { return mImp.GetStream(stream); }
    HRESULT WINAPI CreateStream(IAVIStreamQIN** stream, void*) override;
    HRESULT WINAPI WriteData(DWORD, void*, LONG) override { return AVIERR_UNSUPPORTED; }
    HRESULT WINAPI ReadData(DWORD, void*, LONG* size) override;
    HRESULT WINAPI EndRecord() override { return AVIERR_UNSUPPORTED; }
    HRESULT WINAPI DeleteStream(DWORD, LONG) override { return AVIERR_UNSUPPORTED; }
};

// Only Info does work; FindSample answers -1 and the rest fail as unsupported, clearing their
// out-parameters.
class AVIStream final : public ComWrapper<IAVIStreamQIN, AVIStreamImp> {
public:
    using ComWrapper::ComWrapper;
    HRESULT WINAPI Create(LPARAM, LPARAM) override { return AVIERR_UNSUPPORTED; }
    HRESULT WINAPI Info(AVISTREAMINFOW* info, LONG size) override { return mImp.Info(info, size); }
    LONG WINAPI FindSample(LONG, LONG) override { return -1; }
    HRESULT WINAPI ReadFormat(LONG, void*, LONG* size) override;
    HRESULT WINAPI SetFormat(LONG, void*, LONG) override { return AVIERR_UNSUPPORTED; }
    HRESULT WINAPI Read(LONG, LONG, void*, LONG, LONG* bytesRead, LONG* samplesRead) override;
    HRESULT WINAPI Write(LONG, LONG, void*, LONG, DWORD, LONG* samplesWritten, LONG* bytesWritten) override;
    HRESULT WINAPI Delete(LONG, LONG) override { return AVIERR_UNSUPPORTED; }
    HRESULT WINAPI ReadData(DWORD, void*, LONG* size) override;
    HRESULT WINAPI WriteData(DWORD, void*, LONG) override { return AVIERR_UNSUPPORTED; }
    HRESULT WINAPI SetInfo(AVISTREAMINFOW*, LONG) override { return AVIERR_UNSUPPORTED; }
};

// Only GetFrame works; Begin, End and SetFormat are refused, so the 32-bit format cannot be
// changed.
class GetFrameQIN final : public ComWrapper<IGetFrameQIN, GetFrameImp> {
public:
    using ComWrapper::ComWrapper;
    void* WINAPI GetFrame(LONG position) override { return mImp.GetFrame(position); }
    HRESULT WINAPI Begin(LONG, LONG, LONG) override { return AVIERR_UNSUPPORTED; }
    HRESULT WINAPI End() override { return AVIERR_UNSUPPORTED; }
    HRESULT WINAPI SetFormat(BITMAPINFOHEADER*, void*, int, int, int, int) override { return AVIERR_UNSUPPORTED; }
};

// The exports.
void WINAPI Qin_AVIFileInit();
void WINAPI Qin_AVIFileExit();
HRESULT WINAPI Qin_AVIFileOpenA(IAVIFileQIN** file, LPCSTR name, UINT mode, const GUID* handler);
HRESULT WINAPI Qin_AVIFileOpenW(IAVIFileQIN** file, LPCWSTR name, UINT mode, const GUID* handler);
ULONG WINAPI Qin_AVIFileRelease(IAVIFileQIN* file);
HRESULT WINAPI Qin_AVIFileGetStream(IAVIFileQIN* file, IAVIStreamQIN** stream, DWORD type, LONG param);
HRESULT WINAPI Qin_AVIFileInfoA(IAVIFileQIN* file, AVIFILEINFOA* info, LONG size);
HRESULT WINAPI Qin_AVIFileInfoW(IAVIFileQIN* file, AVIFILEINFOW* info, LONG size);
HRESULT WINAPI Qin_AVIFileReadData(IAVIFileQIN* file, DWORD id, void* data, LONG* size);
HRESULT WINAPI Qin_AVIFileCreateStreamA(IAVIFileQIN* file, IAVIStreamQIN** stream, void* info);
HRESULT WINAPI Qin_AVIFileCreateStreamW(IAVIFileQIN* file, IAVIStreamQIN** stream, void* info);
ULONG WINAPI Qin_AVIStreamRelease(IAVIStreamQIN* stream);
HRESULT WINAPI Qin_AVIStreamInfoA(IAVIStreamQIN* stream, AVISTREAMINFOA* info, LONG size);
HRESULT WINAPI Qin_AVIStreamInfoW(IAVIStreamQIN* stream, AVISTREAMINFOW* info, LONG size);
// Returns a reader even when it cannot deliver frames; its GetFrame then returns null.
IGetFrameQIN* WINAPI Qin_AVIStreamGetFrameOpen(IAVIStreamQIN* stream, BITMAPINFOHEADER* wanted);
void* WINAPI Qin_AVIStreamGetFrame(IGetFrameQIN* getFrame, LONG position);
HRESULT WINAPI Qin_AVIStreamGetFrameClose(IGetFrameQIN* getFrame);
LONG WINAPI Qin_AVIStreamStart(IAVIStreamQIN* stream);
// The frame count, or -1 when the stream has no file.
LONG WINAPI Qin_AVIStreamLength(IAVIStreamQIN* stream);
LONG WINAPI Qin_AVIStreamSampleToTime(IAVIStreamQIN* stream, LONG sample);
LONG WINAPI Qin_AVIStreamTimeToSample(IAVIStreamQIN* stream, LONG time);
HRESULT WINAPI Qin_AVIStreamRead(IAVIStreamQIN* stream, LONG start, LONG samples, void* buffer, LONG bytes,
                                 LONG* bytesRead, LONG* samplesRead);
HRESULT WINAPI Qin_AVIStreamReadFormat(IAVIStreamQIN* stream, LONG position, void* format, LONG* size);
HRESULT WINAPI Qin_AVIStreamSetFormat(IAVIStreamQIN* stream, LONG position, void* format, LONG size);
HRESULT WINAPI Qin_AVIStreamWrite(IAVIStreamQIN* stream, LONG start, LONG samples, void* buffer, LONG bytes,
                                  DWORD flags, LONG* samplesWritten, LONG* bytesWritten);
HRESULT WINAPI Qin_AVIMakeCompressedStream(IAVIStreamQIN** compressed, IAVIStreamQIN* source, void* options,
                                           const GUID* handler);
HRESULT WINAPI Qin_AVIStreamOpenFromFileW(IAVIStreamQIN** stream, LPCWSTR name, DWORD type, LONG param, UINT mode,
                                          const GUID* handler);
INT_PTR WINAPI Qin_AVISaveOptions(HWND window, UINT flags, int streams, IAVIStreamQIN** list, void** options);
HRESULT WINAPI Qin_AVISaveOptionsFree(int count, void** options);
