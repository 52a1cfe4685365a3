#include "common/logging.h"
#include "quartz/quartz.h"

DWORD WINAPI Qin_AMGetErrorTextA(HRESULT result, char* buffer, DWORD maxLength)
{
    Qin_Log(QIN_LOG_DEBUG, "AMGetErrorTextA( hr = 0x%x, pBuffer = %p, MaxLen = %u )", static_cast<unsigned>(result),
            static_cast<void*>(buffer), maxLength);
    // A game prints the buffer whatever the count says.
    if (buffer && maxLength > 0)
        buffer[0] = 0;
    return 0;
}
