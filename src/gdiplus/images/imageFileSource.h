// The image decoder's source over a file of the game's drive, read through
// the emulated file functions (so archive and redirected files alike).
#pragma once

#include "common/wintypes.h"
#include "gdiplus/images/imageDecoder.h"

class Qin_ReadMethod_FromFile final : public Qin_ReadMethod {
public:
    ~Qin_ReadMethod_FromFile() override;
    // 1 when the file opened, else 0 (logged, nothing kept).
    int Initialize(const char* path);

    std::uint32_t Read(char* buffer, std::uint32_t count) override;
    std::uint32_t GetDataLength() override;
    std::uint32_t GetPositionInData() override;
    void SetPositionInData(std::uint32_t position) override;

private:
    HANDLE mFile = nullptr;
};
