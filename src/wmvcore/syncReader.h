// wmvcore.dll: the Windows Media synchronous reader, enough for a game to
// pull a movie's pictures one by one. There is no Windows Media decoder of
// our own: the host movie service (FFmpeg) reads the .wmv, and a game whose
// .wmv was shipped as a .mov of the same name gets that instead. Samples are
// planar 4:2:0 pictures in Y, V, U order ("YV12") with 100 ns times; sound
// is not delivered. The profile describes the video as one stream; the
// profile manager creates nothing and there is no writer.
#pragma once

#include "common/comobject.h"

#include <cstdint>
#include <memory>

namespace host {
// Only declared here: the reader holds it through std::unique_ptr, which is why WMSyncReaderImp
// declares its destructor out of line, to be defined where host::Movie is complete.
class Movie;
}

// The static_cast turns the unsigned hexadecimal literal, too large for a signed 32-bit value,
// into a negative HRESULT, so FAILED is true for it when the game tests the result.
constexpr HRESULT NS_E_INVALID_REQUEST = static_cast<HRESULT>(0xC00D002B);
constexpr HRESULT NS_E_NO_MORE_SAMPLES = static_cast<HRESULT>(0xC00D0BCF);
// A missing file, as Win32's ERROR_FILE_NOT_FOUND.
constexpr HRESULT WM_E_FILE_NOT_FOUND = static_cast<HRESULT>(0x80070002);
// A flag bit that can appear in the DWORD that GetNextSample writes through `flags`.
constexpr DWORD WM_SF_CLEANPOINT = 1;

using QWORD = ULONGLONG;

// The sample buffer as the game sees it: one vtable covering INSSBuffer through INSSBuffer4 in
// that order, after IUnknownQIN's slots. The declaration order here is the slot order the game
// calls through, so inserting or reordering a method breaks every caller.
class INSSBufferQIN : public IUnknownQIN {
public:
    // INSSBuffer
    virtual HRESULT WINAPI GetLength(DWORD* length) = 0;
    virtual HRESULT WINAPI SetLength(DWORD length) = 0;
    virtual HRESULT WINAPI GetMaxLength(DWORD* length) = 0;
    virtual HRESULT WINAPI GetBuffer(BYTE** buffer) = 0;
    virtual HRESULT WINAPI GetBufferAndLength(BYTE** buffer, DWORD* length) = 0;
    // INSSBuffer2
    virtual HRESULT WINAPI GetSampleProperties(DWORD size, BYTE* properties) = 0;
    virtual HRESULT WINAPI SetSampleProperties(DWORD size, BYTE* properties) = 0;
    // INSSBuffer3: the property ids are passed by value.
    virtual HRESULT WINAPI SetProperty(GUID id, void* value, DWORD size) = 0;
    virtual HRESULT WINAPI GetProperty(GUID id, void* value, DWORD* size) = 0;
    // INSSBuffer4
    virtual HRESULT WINAPI GetPropertyCount(DWORD* count) = 0;
    virtual HRESULT WINAPI GetPropertyByIndex(DWORD index, GUID* id, void* value, DWORD* size) = 0;

protected:
    // Protected and not virtual, so nothing can delete an object through this interface pointer;
    // its lifetime is left to the IUnknownQIN methods.
    ~INSSBufferQIN() = default;
};

// The synchronous reader's vtable in the game's slot order. Every method is pure, so the wrapper
// below has to answer each one, even those it ignores.
class IWMSyncReaderQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI Open(const WCHAR* fileName) = 0;
    virtual HRESULT WINAPI Close() = 0;
    virtual HRESULT WINAPI SetRange(QWORD start, LONGLONG duration) = 0;
    virtual HRESULT WINAPI SetRangeByFrame(WORD stream, QWORD frame, LONGLONG frames) = 0;
    // One call hands back one picture: the buffer through `sample`, with its time, duration,
    // flags, output number and stream number through the other pointers.
    virtual HRESULT WINAPI GetNextSample(WORD stream, INSSBufferQIN** sample, QWORD* time, QWORD* duration,
                                         DWORD* flags, DWORD* output, WORD* streamOut) = 0;
    virtual HRESULT WINAPI SetStreamsSelected(WORD count, WORD* streams, DWORD* selections) = 0;
    virtual HRESULT WINAPI GetStreamSelected(WORD stream, DWORD* selection) = 0;
    virtual HRESULT WINAPI SetReadStreamSamples(WORD stream, BOOL compressed) = 0;
    virtual HRESULT WINAPI GetReadStreamSamples(WORD stream, BOOL* compressed) = 0;
    // `length` is a WORD for both setting calls, so no setting value passed through this interface
    // can be longer than 65535 bytes.
    virtual HRESULT WINAPI GetOutputSetting(DWORD output, const WCHAR* name, DWORD* type, BYTE* value,
                                            WORD* length) = 0;
    virtual HRESULT WINAPI SetOutputSetting(DWORD output, const WCHAR* name, DWORD type, const BYTE* value,
                                            WORD length) = 0;
    virtual HRESULT WINAPI GetOutputCount(DWORD* count) = 0;
    virtual HRESULT WINAPI GetOutputProps(DWORD output, void** props) = 0;
    virtual HRESULT WINAPI SetOutputProps(DWORD output, void* props) = 0;
    virtual HRESULT WINAPI GetOutputFormatCount(DWORD output, DWORD* count) = 0;
    virtual HRESULT WINAPI GetOutputFormat(DWORD output, DWORD format, void** props) = 0;
    virtual HRESULT WINAPI GetOutputNumberForStream(WORD stream, DWORD* output) = 0;
    virtual HRESULT WINAPI GetStreamNumberForOutput(DWORD output, WORD* stream) = 0;
    virtual HRESULT WINAPI GetMaxOutputSampleSize(DWORD output, DWORD* size) = 0;
    virtual HRESULT WINAPI GetMaxStreamSampleSize(WORD stream, DWORD* size) = 0;
    // Takes the game's stream as an untyped pointer, because no stream interface is declared here.
    virtual HRESULT WINAPI OpenStream(void* stream) = 0;

protected:
    ~IWMSyncReaderQIN() = default;
};

// The stream configuration vtable: IWMStreamConfig, then IWMStreamConfig2 and IWMStreamConfig3
// appended in fixed slot order.
class IWMStreamConfigQIN : public IUnknownQIN {
public:
    // IWMStreamConfig
    virtual HRESULT WINAPI GetStreamType(GUID* type) = 0;
    virtual HRESULT WINAPI GetStreamNumber(WORD* number) = 0;
    virtual HRESULT WINAPI SetStreamNumber(WORD number) = 0;
    virtual HRESULT WINAPI GetStreamName(WCHAR* name, WORD* length) = 0;
    virtual HRESULT WINAPI SetStreamName(WCHAR* name) = 0;
    virtual HRESULT WINAPI GetConnectionName(WCHAR* name, WORD* length) = 0;
    virtual HRESULT WINAPI SetConnectionName(WCHAR* name) = 0;
    virtual HRESULT WINAPI GetBitrate(DWORD* bitrate) = 0;
    virtual HRESULT WINAPI SetBitrate(DWORD bitrate) = 0;
    virtual HRESULT WINAPI GetBufferWindow(DWORD* milliseconds) = 0;
    virtual HRESULT WINAPI SetBufferWindow(DWORD milliseconds) = 0;
    // IWMStreamConfig2: the extension id is passed by value.
    virtual HRESULT WINAPI GetTransportType(DWORD* type) = 0;
    virtual HRESULT WINAPI SetTransportType(DWORD type) = 0;
    virtual HRESULT WINAPI AddDataUnitExtension(GUID id, WORD dataSize, BYTE* info, DWORD infoSize) = 0;
    virtual HRESULT WINAPI GetDataUnitExtensionCount(WORD* count) = 0;
    virtual HRESULT WINAPI GetDataUnitExtension(WORD index, GUID* id, WORD* dataSize, BYTE* info,
                                                DWORD* infoSize) = 0;
    virtual HRESULT WINAPI RemoveAllDataUnitExtensions() = 0;
    // IWMStreamConfig3
    virtual HRESULT WINAPI GetLanguage(WCHAR* language, WORD* length) = 0;
    virtual HRESULT WINAPI SetLanguage(WCHAR* language) = 0;

protected:
    ~IWMStreamConfigQIN() = default;
};

// The profile vtable. The mutual exclusion methods pass untyped pointers, because no exclusion
// interface is declared here.
class IWMProfileQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI GetVersion(DWORD* version) = 0;
    virtual HRESULT WINAPI GetName(WCHAR* name, DWORD* length) = 0;
    virtual HRESULT WINAPI SetName(const WCHAR* name) = 0;
    virtual HRESULT WINAPI GetDescription(WCHAR* description, DWORD* length) = 0;
    virtual HRESULT WINAPI SetDescription(const WCHAR* description) = 0;
    virtual HRESULT WINAPI GetStreamCount(DWORD* count) = 0;
    virtual HRESULT WINAPI GetStream(DWORD index, IWMStreamConfigQIN** config) = 0;
    virtual HRESULT WINAPI GetStreamByNumber(WORD number, IWMStreamConfigQIN** config) = 0;
    virtual HRESULT WINAPI RemoveStream(IWMStreamConfigQIN* config) = 0;
    virtual HRESULT WINAPI RemoveStreamByNumber(WORD number) = 0;
    virtual HRESULT WINAPI AddStream(IWMStreamConfigQIN* config) = 0;
    virtual HRESULT WINAPI ReconfigStream(IWMStreamConfigQIN* config) = 0;
    virtual HRESULT WINAPI CreateNewStream(const GUID* type, IWMStreamConfigQIN** config) = 0;
    virtual HRESULT WINAPI GetMutualExclusionCount(DWORD* count) = 0;
    virtual HRESULT WINAPI GetMutualExclusion(DWORD index, void** exclusion) = 0;
    virtual HRESULT WINAPI RemoveMutualExclusion(void* exclusion) = 0;
    virtual HRESULT WINAPI AddMutualExclusion(void* exclusion) = 0;
    virtual HRESULT WINAPI CreateNewMutualExclusion(void** exclusion) = 0;

protected:
    ~IWMProfileQIN() = default;
};

// The profile manager vtable, IWMProfileManager followed by IWMProfileManager2 in slot order.
class IWMProfileManagerQIN : public IUnknownQIN {
public:
    // IWMProfileManager
    virtual HRESULT WINAPI CreateEmptyProfile(DWORD version, IWMProfileQIN** profile) = 0;
    virtual HRESULT WINAPI LoadProfileByID(const GUID* id, IWMProfileQIN** profile) = 0;
    virtual HRESULT WINAPI LoadProfileByData(const WCHAR* data, IWMProfileQIN** profile) = 0;
    virtual HRESULT WINAPI SaveProfile(IWMProfileQIN* profile, WCHAR* text, DWORD* length) = 0;
    virtual HRESULT WINAPI GetSystemProfileCount(DWORD* count) = 0;
    virtual HRESULT WINAPI LoadSystemProfile(DWORD index, IWMProfileQIN** profile) = 0;
    // IWMProfileManager2
    virtual HRESULT WINAPI GetSystemProfileVersion(DWORD* version) = 0;
    virtual HRESULT WINAPI SetSystemProfileVersion(DWORD version) = 0;

protected:
    ~IWMProfileManagerQIN() = default;
};

// --- The sample buffer ------------------------------------------------------------------------------------

// A picture the game owns: its bytes are game memory, freed with the buffer.
class NSSBufferImp : public ComImp {
public:
    // Passes a fixed name and the owning wrapper up to ComImp.
    explicit NSSBufferImp(void* wrapper) : ComImp("NSSBuffer4Imp", wrapper) {}
    HRESULT QueryInterface(const IID* riid, void** object);

    // Takes ownership of `data` (from Com_Allocate), `length` bytes long.
    void SetBufferAndLength(BYTE* data, DWORD length);
    HRESULT GetLength(DWORD* length);
    HRESULT SetLength(DWORD length);
    HRESULT GetMaxLength(DWORD* length);
    HRESULT GetBuffer(BYTE** buffer);
    HRESULT GetBufferAndLength(BYTE** buffer, DWORD* length);

private:
    // Empty until SetBufferAndLength hands over the game-memory block; from then on ComBuffer owns
    // it.
    ComBuffer<BYTE> mBuffer;
    // Both lengths start at 0 and stay there until SetBufferAndLength gives the buffer its data.
    DWORD mLength = 0;
    DWORD mMaxLength = 0;
};

// Joins the interface to NSSBufferImp. The five INSSBuffer calls forward to mImp, the property
// setters accept and drop their input, and the property getters are defined out of line.
class NSSBuffer final : public ComWrapper<INSSBufferQIN, NSSBufferImp> {
public:
    using ComWrapper::ComWrapper;
    HRESULT WINAPI GetLength(DWORD* length) override { return mImp.GetLength(length); }
    HRESULT WINAPI SetLength(DWORD length) override { return mImp.SetLength(length); }
    HRESULT WINAPI GetMaxLength(DWORD* length) override { return mImp.GetMaxLength(length); }
    HRESULT WINAPI GetBuffer(BYTE** buffer) override { return mImp.GetBuffer(buffer); }
    HRESULT WINAPI GetBufferAndLength(BYTE** buffer, DWORD* length) override
    {
        return mImp.GetBufferAndLength(buffer, length);
    }
    HRESULT WINAPI GetSampleProperties(DWORD size, BYTE* properties) override;
    // Returns S_OK without storing anything. The parameters are unnamed, so sample properties set
    // by the game are not kept.
    HRESULT WINAPI SetSampleProperties(DWORD, BYTE*) override { return S_OK; }
    HRESULT WINAPI SetProperty(GUID, void*, DWORD) override { return S_OK; }
    HRESULT WINAPI GetProperty(GUID, void*, DWORD* size) override;
    HRESULT WINAPI GetPropertyCount(DWORD* count) override;
    HRESULT WINAPI GetPropertyByIndex(DWORD, GUID* id, void*, DWORD* size) override;
};

// --- The reader -------------------------------------------------------------------------------------------

class WMProfile;

// The reader owns its movie. Its profile, once asked for, holds a reference
// on the reader; the reader only points at the profile, so the two go when
// the game has released both.
class WMSyncReaderImp : public ComImp {
public:
    // Defined out of line together with the destructor.
    explicit WMSyncReaderImp(void* wrapper);
    // Out of line so that std::unique_ptr<host::Movie> is destroyed where host::Movie is complete;
    // destroying the reader destroys its movie.
    ~WMSyncReaderImp() override;
    HRESULT QueryInterface(const IID* riid, void** object);

    HRESULT Open(const WCHAR* fileName);
    // Sets mRangeEnd as that field's comment describes. The start and duration are in the same 100
    // ns units as the sample times they are compared against.
    HRESULT SetRange(QWORD start, LONGLONG duration);
    HRESULT GetNextSample(WORD stream, INSSBufferQIN** sample, QWORD* time, QWORD* duration, DWORD* flags,
                          DWORD* output, WORD* streamOut);
    HRESULT GetOutputCount(DWORD* count);
    HRESULT GetOutputFormatCount(DWORD output, DWORD* count);
    HRESULT GetOutputFormat(DWORD output, DWORD format, void** props);
    HRESULT GetOutputNumberForStream(WORD stream, DWORD* output);
    HRESULT GetStreamNumberForOutput(DWORD output, WORD* stream);

    // Whether mMovie is set is the only open state the reader keeps.
    bool IsOpen() const { return mMovie != nullptr; }
    // The video streams: 1 with video (stream number 1), else 0.
    DWORD VideoStreams() const;
    // Only clears the raw pointer. The reader holds no reference on the profile, so this has to
    // run before the profile is destroyed, or mProfile is left dangling.
    void ForgetProfile() { mProfile = nullptr; }

private:
    // Null until a movie is opened; owned by the reader alone.
    std::unique_ptr<host::Movie> mMovie;
    // Not a counted reference. Null until the profile is first asked for, and reset again by
    // ForgetProfile.
    WMProfile* mProfile = nullptr;
    // Where the next sample would start beyond the range: the movie's own
    // end, or SetRange's start plus duration.
    QWORD mRangeEnd = 0;
};

// --- The profile and its stream configurations ------------------------------------------------------------

class WMProfileImp : public ComImp {
public:
    // Receives the reader interface whose streams this profile reports; the constructor and
    // destructor are defined out of line.
    WMProfileImp(void* wrapper, IWMSyncReaderQIN* reader);
    ~WMProfileImp() override;
    HRESULT QueryInterface(const IID* riid, void** object);

    HRESULT GetStreamCount(DWORD* count);
    HRESULT GetStream(DWORD index, IWMStreamConfigQIN** config);

private:
    // The reader this profile answers stream questions from.
    IWMSyncReaderQIN* mReader;
};

class WMStreamConfigImp : public ComImp {
public:
    // The stream number is fixed here, at construction.
    WMStreamConfigImp(void* wrapper, WORD number) : ComImp("WMStreamConfig3Imp", wrapper), mNumber(number) {}
    HRESULT QueryInterface(const IID* riid, void** object);

    HRESULT GetStreamType(GUID* type);
    HRESULT GetStreamNumber(WORD* number);

private:
    // Never changes after construction. The wrapper's SetStreamNumber returns S_OK without
    // reaching the implementation, so GetStreamNumber keeps reporting this value.
    WORD mNumber;
};

class WMProfileManagerImp : public ComImp {
public:
    // Holds only QueryInterface; every manager method lives on the wrapper.
    explicit WMProfileManagerImp(void* wrapper) : ComImp("WMProfileManagerImp", wrapper) {}
    HRESULT QueryInterface(const IID* riid, void** object);
};

// --- The wrappers: what exists answers from the movie; outputs of what does not are cleared ----------------

class WMSyncReader final : public ComWrapper<IWMSyncReaderQIN, WMSyncReaderImp> {
public:
    using ComWrapper::ComWrapper;
    HRESULT WINAPI Open(const WCHAR* fileName) override { return mImp.Open(fileName); }
    // Close never reaches mImp, so the movie stays held and IsOpen stays true until the reader
    // object itself is destroyed.
    HRESULT WINAPI Close() override { return S_OK; }
    // SetRange is the one range call that takes effect.
    HRESULT WINAPI SetRange(QWORD start, LONGLONG duration) override { return mImp.SetRange(start, duration); }
    // Frame-based ranges are accepted and ignored: the arguments are unnamed and mRangeEnd is left
    // as it was.
    HRESULT WINAPI SetRangeByFrame(WORD, QWORD, LONGLONG) override { return S_OK; }
    HRESULT WINAPI GetNextSample(WORD stream, INSSBufferQIN** sample, QWORD* time, QWORD* duration, DWORD* flags,
                                 DWORD* output, WORD* streamOut) override
    {
        return mImp.GetNextSample(stream, sample, time, duration, flags, output, streamOut);
    }
    // Stream selection and the choice to read compressed samples are accepted and ignored; the
    // matching getters are answered out of line.
    HRESULT WINAPI SetStreamsSelected(WORD, WORD*, DWORD*) override { return S_OK; }
    HRESULT WINAPI GetStreamSelected(WORD, DWORD* selection) override;
    HRESULT WINAPI SetReadStreamSamples(WORD, BOOL) override { return S_OK; }
    HRESULT WINAPI GetReadStreamSamples(WORD, BOOL* compressed) override;
    HRESULT WINAPI GetOutputSetting(DWORD, const WCHAR*, DWORD* type, BYTE*, WORD* length) override;
    HRESULT WINAPI SetOutputSetting(DWORD, const WCHAR*, DWORD, const BYTE*, WORD) override { return S_OK; }
    // The output queries forward to mImp, which answers them from the opened movie.
    HRESULT WINAPI GetOutputCount(DWORD* count) override { return mImp.GetOutputCount(count); }
    HRESULT WINAPI GetOutputProps(DWORD, void** props) override;
    HRESULT WINAPI SetOutputProps(DWORD, void*) override { return S_OK; }
    HRESULT WINAPI GetOutputFormatCount(DWORD output, DWORD* count) override
    {
        return mImp.GetOutputFormatCount(output, count);
    }
    HRESULT WINAPI GetOutputFormat(DWORD output, DWORD format, void** props) override
    {
        return mImp.GetOutputFormat(output, format, props);
    }
    HRESULT WINAPI GetOutputNumberForStream(WORD stream, DWORD* output) override
    {
        return mImp.GetOutputNumberForStream(stream, output);
    }
    HRESULT WINAPI GetStreamNumberForOutput(DWORD output, WORD* stream) override
    {
        return mImp.GetStreamNumberForOutput(output, stream);
    }
    // Defined out of line. The output and stream arguments are unnamed, so the size reported
    // cannot depend on which one is asked about.
    HRESULT WINAPI GetMaxOutputSampleSize(DWORD, DWORD* size) override;
    HRESULT WINAPI GetMaxStreamSampleSize(WORD, DWORD* size) override;
    // Reading from a game's IStream is not offered; like the other calls
    // without outputs it answers S_OK, and the reader stays unopened (its
    // next call answers as before Open).
    HRESULT WINAPI OpenStream(void*) override { return S_OK; }
};

// The profile wrapper. Stream count and lookup by index reach WMProfileImp, and every editing call
// returns S_OK and changes nothing.
class WMProfile final : public ComWrapper<IWMProfileQIN, WMProfileImp> {
public:
    using ComWrapper::ComWrapper;
    HRESULT WINAPI GetVersion(DWORD* version) override;
    HRESULT WINAPI GetName(WCHAR* name, DWORD* length) override;
    HRESULT WINAPI SetName(const WCHAR*) override { return S_OK; }
    HRESULT WINAPI GetDescription(WCHAR* description, DWORD* length) override;
    HRESULT WINAPI SetDescription(const WCHAR*) override { return S_OK; }
    HRESULT WINAPI GetStreamCount(DWORD* count) override { return mImp.GetStreamCount(count); }
    HRESULT WINAPI GetStream(DWORD index, IWMStreamConfigQIN** config) override
    {
        return mImp.GetStream(index, config);
    }
    // Defined out of line. The stream number is unnamed, so the answer is the same for every
    // number.
    HRESULT WINAPI GetStreamByNumber(WORD, IWMStreamConfigQIN** config) override;
    HRESULT WINAPI RemoveStream(IWMStreamConfigQIN*) override { return S_OK; }
    HRESULT WINAPI RemoveStreamByNumber(WORD) override { return S_OK; }
    HRESULT WINAPI AddStream(IWMStreamConfigQIN*) override { return S_OK; }
    HRESULT WINAPI ReconfigStream(IWMStreamConfigQIN*) override { return S_OK; }
    HRESULT WINAPI CreateNewStream(const GUID*, IWMStreamConfigQIN** config) override;
    HRESULT WINAPI GetMutualExclusionCount(DWORD* count) override;
    HRESULT WINAPI GetMutualExclusion(DWORD, void** exclusion) override;
    HRESULT WINAPI RemoveMutualExclusion(void*) override { return S_OK; }
    HRESULT WINAPI AddMutualExclusion(void*) override { return S_OK; }
    HRESULT WINAPI CreateNewMutualExclusion(void** exclusion) override;
};

// The stream configuration wrapper. Type and number come from WMStreamConfigImp, every setter
// returns S_OK without effect, and the remaining getters are defined out of line.
class WMStreamConfig final : public ComWrapper<IWMStreamConfigQIN, WMStreamConfigImp> {
public:
    using ComWrapper::ComWrapper;
    HRESULT WINAPI GetStreamType(GUID* type) override { return mImp.GetStreamType(type); }
    HRESULT WINAPI GetStreamNumber(WORD* number) override { return mImp.GetStreamNumber(number); }
    HRESULT WINAPI SetStreamNumber(WORD) override { return S_OK; }
    HRESULT WINAPI GetStreamName(WCHAR* name, WORD* length) override;
    HRESULT WINAPI SetStreamName(WCHAR*) override { return S_OK; }
    HRESULT WINAPI GetConnectionName(WCHAR* name, WORD* length) override;
    HRESULT WINAPI SetConnectionName(WCHAR*) override { return S_OK; }
    HRESULT WINAPI GetBitrate(DWORD* bitrate) override;
    HRESULT WINAPI SetBitrate(DWORD) override { return S_OK; }
    HRESULT WINAPI GetBufferWindow(DWORD* milliseconds) override;
    HRESULT WINAPI SetBufferWindow(DWORD) override { return S_OK; }
    HRESULT WINAPI GetTransportType(DWORD* type) override;
    HRESULT WINAPI SetTransportType(DWORD) override { return S_OK; }
    HRESULT WINAPI AddDataUnitExtension(GUID, WORD, BYTE*, DWORD) override { return S_OK; }
    HRESULT WINAPI GetDataUnitExtensionCount(WORD* count) override;
    HRESULT WINAPI GetDataUnitExtension(WORD, GUID* id, WORD* dataSize, BYTE*, DWORD* infoSize) override;
    HRESULT WINAPI RemoveAllDataUnitExtensions() override { return S_OK; }
    HRESULT WINAPI GetLanguage(WCHAR* language, WORD* length) override;
    HRESULT WINAPI SetLanguage(WCHAR*) override { return S_OK; }
};

// The manager wrapper. Every call except SetSystemProfileVersion is defined out of line, and that
// setter drops its version.
class WMProfileManager final : public ComWrapper<IWMProfileManagerQIN, WMProfileManagerImp> {
public:
    using ComWrapper::ComWrapper;
    HRESULT WINAPI CreateEmptyProfile(DWORD, IWMProfileQIN** profile) override;
    HRESULT WINAPI LoadProfileByID(const GUID*, IWMProfileQIN** profile) override;
    HRESULT WINAPI LoadProfileByData(const WCHAR*, IWMProfileQIN** profile) override;
    HRESULT WINAPI SaveProfile(IWMProfileQIN*, WCHAR* text, DWORD* length) override;
    HRESULT WINAPI GetSystemProfileCount(DWORD* count) override;
    HRESULT WINAPI LoadSystemProfile(DWORD, IWMProfileQIN** profile) override;
    HRESULT WINAPI GetSystemProfileVersion(DWORD* version) override;
    HRESULT WINAPI SetSystemProfileVersion(DWORD) override { return S_OK; }
};

// The exports.
HRESULT WINAPI Qin_WMCreateSyncReader(IUnknownQIN* certificate, DWORD rights, IWMSyncReaderQIN** reader);
// The export that creates the profile manager object and returns it through `manager`.
HRESULT WINAPI Qin_WMCreateProfileManager(IWMProfileManagerQIN** manager);
// Takes the game's certificate and an untyped out pointer, because no writer interface is declared
// here.
HRESULT WINAPI Qin_WMCreateWriter(IUnknownQIN* certificate, void** writer);
