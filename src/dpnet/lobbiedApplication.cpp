/*
 * Keeps the game's registration with the lobbied-application object: Initialize stores its
 * handler, context and flags and publishes the instance in an atomic pointer, and Close clears
 * them and withdraws the pointer. Initialize must come first: Close before it, or Initialize
 * twice, is refused. Connection settings always report that no lobby launched the game.
 */
#include "dpnet/lobbiedApplication.h"

#include "common/guids.h"
#include "common/logging.h"

#include <atomic>

namespace {

// The lobbied application initialised last.
std::atomic<DirectPlay8LobbiedApplicationImp*> gLobbiedApplication{nullptr};

} // namespace

// Closing on destruction keeps the process-wide pointer from naming a deleted instance.
DirectPlay8LobbiedApplicationImp::~DirectPlay8LobbiedApplicationImp()
{
    if (mInitialized)
        Close(0);
}

HRESULT DirectPlay8LobbiedApplicationImp::QueryInterface(const IID* riid, void** object)
{
    if (AnswerAmong(riid, object, {&IID_IDirectPlay8LobbiedApplication}))
        return S_OK;
    return ComImp::QueryInterface(riid, object);
}

HRESULT DirectPlay8LobbiedApplicationImp::Initialize(void* context, PFNDPNMESSAGEHANDLER handler,
                                                     DPNHANDLE* connection, DWORD flags)
{
    if (mInitialized) {
        Qin_Log(QIN_LOG_WARNING,
                "DirectPlay8LobbiedApplicationImp::Initialize() - returning DPNERR_ALREADYINITIALIZED.");
        return DPNERR_ALREADYINITIALIZED;
    }
    // Only the values 0 and 1 are accepted as flags.
    if (flags >= 2) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay8LobbiedApplicationImp::Initialize() - returning DPNERR_INVALIDFLAGS.");
        return DPNERR_INVALIDFLAGS;
    }
    if (!handler) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay8LobbiedApplicationImp::Initialize() - returning DPNERR_INVALIDPARAM.");
        return E_INVALIDARG;
    }
    // A second instance is logged, but it is still accepted and becomes the one the pointer names.
    if (gLobbiedApplication.load())
        Qin_Log(QIN_LOG_ERROR,
                "Initializing second instance of DirectPlay8LobbiedApplicationImp for the same process - fix it!");
    if (flags)
        Qin_Log(QIN_LOG_WARNING,
                "DirectPlay8LobbiedApplicationImp::Initialize() - non-zero dwFlags (0x%x) - check if we support it "
                "correctly.",
                flags);
    mContext = context;
    mHandler = handler;
    mFlags = flags;
    // With no lobby, the connection handle reported to the game is 0.
    if (connection)
        *connection = 0;
    mInitialized = true;
    gLobbiedApplication.store(this);
    return S_OK;
}

HRESULT DirectPlay8LobbiedApplicationImp::Close(DWORD)
{
    if (!mInitialized) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay8LobbiedApplicationImp::Close() - returning DPNERR_UNINITIALIZED.");
        return DPNERR_UNINITIALIZED;
    }
    mContext = nullptr;
    mHandler = nullptr;
    mFlags = 0;
    DirectPlay8LobbiedApplicationImp* self = this;
    // The pointer is cleared only while it still names this instance, so closing an older instance
    // leaves a newer one registered.
    gLobbiedApplication.compare_exchange_strong(self, nullptr);
    mInitialized = false;
    return S_OK;
}

// Every handle is refused, and a requested size is reported as 0 so a caller sizing a buffer has
// nothing to fetch.
HRESULT WINAPI DirectPlay8LobbiedApplication::GetConnectionSettings(DPNHANDLE lobby, void*, DWORD* size, DWORD)
{
    if (size)
        *size = 0;
    Qin_Log(QIN_LOG_DEBUG, "DirectPlay8LobbiedApplication::GetConnectionSettings(0x%x): no lobby launched the game",
            lobby);
    return DPNERR_INVALIDHANDLE;
}

DirectPlay8LobbiedApplication* DirectPlay8LobbiedApplication_Create()
{
    return new DirectPlay8LobbiedApplication();
}
