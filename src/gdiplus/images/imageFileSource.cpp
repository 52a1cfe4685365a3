/*
 * The decoder's byte source is implemented here over a file opened through the emulated
 * CreateFileA. Reads, length and position all go to the emulated ReadFile, GetFileSize and
 * SetFilePointer. Initialize must succeed first; until then mFile is null and every method answers
 * 0 or does nothing.
 */
#include "gdiplus/images/imageFileSource.h"

#include "common/logging.h"
#include "common/winfile.h"
#include "kernel32/files/filesystem.h"
#include "kernel32/threads/handles.h"

namespace {

// This is the value a failed open answers. Both it and null count as no file.
const HANDLE kNoFile = reinterpret_cast<HANDLE>(-1);

} // namespace

Qin_ReadMethod_FromFile::~Qin_ReadMethod_FromFile()
{
    if (mFile && mFile != kNoFile)
        Qin_CloseHandle(mFile);
}

int Qin_ReadMethod_FromFile::Initialize(const char* path)
{
    HANDLE file = Qin_CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == kNoFile) {
        Qin_Log(QIN_LOG_WARNING, "Failed to open texture file '%s' for reading!", path);
        return 0;
    }
    // A second Initialize closes the previous file only after the new one has opened, so a failed
    // call keeps the old file.
    if (mFile && mFile != kNoFile)
        Qin_CloseHandle(mFile);
    mFile = file;
    return 1;
}

std::uint32_t Qin_ReadMethod_FromFile::Read(char* buffer, std::uint32_t count)
{
    DWORD read = 0;
    if (!mFile || !Qin_ReadFile(mFile, buffer, count, &read, nullptr))
        return 0;
    return read;
}

std::uint32_t Qin_ReadMethod_FromFile::GetDataLength()
{
    return mFile ? Qin_GetFileSize(mFile, nullptr) : 0;
}

std::uint32_t Qin_ReadMethod_FromFile::GetPositionInData()
{
    return mFile ? Qin_SetFilePointer(mFile, 0, nullptr, FILE_CURRENT) : 0;
}

void Qin_ReadMethod_FromFile::SetPositionInData(std::uint32_t position)
{
    if (mFile)
        Qin_SetFilePointer(mFile, LONG(position), nullptr, FILE_BEGIN);
}
