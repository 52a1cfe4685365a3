/*
 * Implements Direct3D 9 queries over OpenGL. Issue and GetData dispatch on the type fixed in
 * Initialize. EVENT goes through a FenceManager made at its first issue, OCCLUSION through a
 * GL_SAMPLES_PASSED query object made in the calling thread's context cache, and RESOURCEMANAGER
 * answers zeros. The occlusion side is a state machine in mState (idle, begun, ended, asked) with
 * the last count kept in mResult, so GetData on an idle query repeats the previous answer. The GL
 * name and the context it was made in are held together and cleared together by ReleaseGLQuery,
 * which asks the device to delete only while DeviceAlive() holds.
 */
#include "d3d9/resources/query9.h"

#include "common/guids.h"
#include "common/logging.h"
#include "d3d9/device/deviceContexts.h"
#include "d3d9/displayServices.h"
#include "d3d9/gl/fenceManager.h"
#include "d3d9/refusal.h"

#include <cstring>

namespace {

// EVENT answers a BOOL, OCCLUSION a DWORD.
constexpr DWORD kResultBytes = 4;

// Writes the 4-byte answer only when the game passed a buffer; a null buffer is a poll that wants
// only the return code.
void WriteResult(void* data, DWORD value)
{
    if (data)
        std::memcpy(data, &value, sizeof value);
}

// Occlusion calls check this first and answer without touching OpenGL while it holds.
bool ApplicationHidden()
{
    return D3D9_Application().ApplicationIsHidden();
}

} // namespace

Direct3DQuery9Imp::Direct3DQuery9Imp(void* wrapper) : IUnknownImp("Direct3DQuery9Imp", wrapper) {}

Direct3DQuery9Imp::~Direct3DQuery9Imp()
{
    // A fence that has no live device or no context on this thread is abandoned before being
    // destroyed.
    if (mFence) {
        if (!DeviceAlive() || !CurrentCache())
            mFence->Abandon();
        mFence.reset();
    }
    // Runs after the fence is gone; with a dead device the name is only forgotten, not deleted.
    ReleaseGLQuery();
}

void Direct3DQuery9Imp::Initialize(const ResourceDevice& device, D3DQUERYTYPE type)
{
    // DeviceAlive() reads the resources back from this link, so every GL path below depends on it
    // being set here first.
    mDevice.Set(device.wrapper, device.resources);
    mContexts = device.contexts;
    mType = type;
}

HRESULT Direct3DQuery9Imp::QueryInterface(const IID* riid, void** object)
{
    return QueryInterfaceAmong(riid, object, {&IID_IDirect3DQuery9});
}

HRESULT Direct3DQuery9Imp::GetDevice(IDirect3DDevice9** ppDevice)
{
    IDirect3DDevice9* owner = mDevice.Device();
    // Refused when either the out pointer is missing or the device is gone; the log text tells
    // which.
    if (!ppDevice || !owner)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "IDirect3DQuery9::GetDevice refused: %s",
                           ppDevice ? "the query's device is gone" : "no out pointer");
    // The caller gets its own reference to the device.
    Com_AddRef(owner);
    *ppDevice = owner;
    return D3D_OK;
}

DWORD Direct3DQuery9Imp::GetDataSize() const
{
    // Example: EVENT or OCCLUSION needs 4 bytes, RESOURCEMANAGER kD3DResourceManagerInfoBytes, and
    // any other type 0, which also turns off GetData's size check.
    if (mType == D3DQUERYTYPE_EVENT || mType == D3DQUERYTYPE_OCCLUSION)
        return kResultBytes;
    if (mType == D3DQUERYTYPE_RESOURCEMANAGER)
        return kD3DResourceManagerInfoBytes;
    return 0;
}

OpenGLContextCache* Direct3DQuery9Imp::CurrentCache()
{
    if (!DeviceAlive() || !mContexts)
        return nullptr;
    // Each thread has its own cache; an occlusion query's GL name belongs to the one it was
    // created in.
    return mContexts->GetContextCacheForThisThread();
}

void Direct3DQuery9Imp::ReleaseGLQuery()
{
    // With the device gone the name is dropped without a delete call; both fields are cleared
    // either way, so the next BEGIN makes a fresh name.
    if (mQuery && DeviceAlive() && mContexts)
        mContexts->DeleteQueryInOpenGL(mQueryContext, mQuery);
    mQuery = 0;
    mQueryContext = nullptr;
}

HRESULT Direct3DQuery9Imp::Issue(DWORD flags)
{
    switch (mType) {
    case D3DQUERYTYPE_EVENT: return IssueEvent(flags);
    case D3DQUERYTYPE_OCCLUSION: return IssueOcclusion(flags);
    case D3DQUERYTYPE_RESOURCEMANAGER:
        // RESOURCEMANAGER accepts only END, and issuing it records nothing; its answer is produced
        // at GetData.
        if (flags != D3DISSUE_END)
            return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                               "IDirect3DQuery9::Issue of a resource manager query with flags 0x%x",
                               unsigned(flags));
        return S_OK;
    // Other types accept any flags and record nothing.
    default: return S_OK;
    }
}

HRESULT Direct3DQuery9Imp::GetData(void* data, DWORD size, DWORD flags)
{
    // A buffer too small for the answer gets nothing; polling with no
    // buffer and no size is how games wait for a result.
    DWORD needed = GetDataSize();
    // Example: an OCCLUSION query (4 bytes) given a 2-byte buffer is refused; a null buffer with
    // size 0 passes through as a poll.
    if (data && needed && size < needed)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                           "IDirect3DQuery9::GetData with %u bytes, the answer needs %u", unsigned(size),
                           unsigned(needed));
    switch (mType) {
    case D3DQUERYTYPE_EVENT: return GetEventData(data, size);
    case D3DQUERYTYPE_OCCLUSION: return GetOcclusionData(data, size, flags);
    case D3DQUERYTYPE_RESOURCEMANAGER: return GetResourceManagerData(data, size);
    default: return S_OK;
    }
}

HRESULT Direct3DQuery9Imp::IssueEvent(DWORD flags)
{
    // An event has no BEGIN: only END marks a point in the command stream.
    if (flags != D3DISSUE_END)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                           "IDirect3DQuery9::Issue of an event query with flags 0x%x", unsigned(flags));
    if (!CurrentCache())
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR, "An event query issued with no OpenGL context");
    // Made on the first issue and reused afterwards; GetEventData reads its absence as an event
    // never issued.
    if (!mFence)
        mFence = std::make_unique<FenceManager>();
    mFence->SetFence(0);
    return S_OK;
}

HRESULT Direct3DQuery9Imp::GetEventData(void* data, DWORD)
{
    if (!mFence) // never issued
        return S_OK;
    // With no context on this thread the fence can't be tested, so the event is reported as
    // passed.
    if (!CurrentCache()) {
        WriteResult(data, TRUE_);
        return S_OK;
    }
    // S_FALSE tells the game to poll again; TRUE_ is written only once the fence test passes.
    if (!mFence->TestFence(0, true))
        return S_FALSE;
    WriteResult(data, TRUE_);
    return S_OK;
}

HRESULT Direct3DQuery9Imp::IssueOcclusion(DWORD flags)
{
    // While the application is hidden, occlusion queries start nothing; GetOcclusionData then
    // reports visible.
    if (ApplicationHidden())
        return S_FALSE;
    if (flags == D3DISSUE_BEGIN) {
        OpenGLContextCache* cache = CurrentCache();
        if (!cache)
            return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR, "An occlusion query begun with no OpenGL context");
        // A query in flight on another context can't be restarted from this one: S_FALSE, state
        // unchanged.
        if (mState != kIdle && cache != mQueryContext)
            return S_FALSE;
        // The name is kept from round to round on its own context, as
        // games issue the same query every frame.
        if (!mQuery || cache != mQueryContext) {
            // A name from another context is released before a new one is made in this thread's
            // context, which CreateQueryInOpenGL records in mQueryContext.
            ReleaseGLQuery();
            mQuery = mContexts->CreateQueryInOpenGL(&mQueryContext);
            if (!mQuery)
                return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR, "No OpenGL query object for an occlusion query");
        } else if (mState == kIssuedBegin) {
            // BEGIN again before END: the running count starts over.
            cache->GL().EndQuery(GL_SAMPLES_PASSED);
        }
        // From kIssuedEnd or kIssuedAsked on the same context this begins the same name again,
        // discarding the pending result.
        cache->GL().BeginQuery(GL_SAMPLES_PASSED, mQuery);
        mState = kIssuedBegin;
        return S_OK;
    }
    if (flags == D3DISSUE_END) {
        if (mState == kIdle) {
            mResult = 1; // END without BEGIN: reported visible
            return S_OK;
        }
        // A second END, after END or after GetData started, changes nothing.
        if (mState != kIssuedBegin)
            return S_OK;
        OpenGLContextCache* cache = CurrentCache();
        // END must run in the context that began the query; otherwise S_FALSE and the query stays
        // begun.
        if (!cache || cache != mQueryContext)
            return S_FALSE;
        cache->GL().EndQuery(GL_SAMPLES_PASSED);
        mState = kIssuedEnd;
        return S_OK;
    }
    return S_OK;
}

HRESULT Direct3DQuery9Imp::GetOcclusionData(void* data, DWORD, DWORD flags)
{
    // Hidden: every GetData answers visible and keeps 1 as the last result.
    if (ApplicationHidden()) {
        mResult = 1;
        WriteResult(data, 1);
        return S_OK;
    }
    // Between BEGIN and END there is no count yet to give.
    if (mState == kIssuedBegin)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "IDirect3DQuery9::GetData between BEGIN and END");
    // Idle repeats mResult: 0 before any query, 1 after an END without BEGIN or a failed read,
    // otherwise the last sample count.
    if (mState == kIdle) {
        WriteResult(data, mResult);
        return S_OK;
    }
    OpenGLContextCache* cache = CurrentCache();
    if (!cache || cache != mQueryContext) {
        Qin_Log(QIN_LOG_WARNING, "Direct3D query asked for data on different thread than the one it was issued "
                                 "from! Faking reply.");
        WriteResult(data, 1);
        return S_OK;
    }
    const D3DGLFunctions& gl = cache->GL();
    // The flush happens only on the first GetData after END; kIssuedAsked keeps later polls from
    // flushing again.
    if (mState == kIssuedEnd) {
        if (flags & D3DGETDATA_FLUSH)
            gl.Flush();
        mState = kIssuedAsked;
    }
    // Older errors are drained so the GetError check below reflects only the availability read.
    D3DGL_DrainErrors(gl);
    GLuint available = 0;
    gl.GetQueryObjectuiv(mQuery, GL_QUERY_RESULT_AVAILABLE, &available);
    // A failed read reports visible, returns to idle and drops the GL name, so the next BEGIN
    // creates a new one.
    if (gl.GetError() != GL_NO_ERROR) {
        Qin_Log(QIN_LOG_WARNING, "An occlusion query's result could not be read: reported visible");
        mResult = 1;
        WriteResult(data, 1);
        mState = kIdle;
        ReleaseGLQuery();
        return S_OK;
    }
    if (!available)
        return S_FALSE;
    GLuint samples = 0;
    gl.GetQueryObjectuiv(mQuery, GL_QUERY_RESULT, &samples);
    // The count is kept and the query returns to idle, so the next BEGIN on this context reuses
    // the name.
    mResult = samples;
    WriteResult(data, mResult);
    mState = kIdle;
    return S_OK;
}

HRESULT Direct3DQuery9Imp::GetResourceManagerData(void* data, DWORD size)
{
    Qin_Log(QIN_LOG_WARNING, "Warning: returning all zeros as an answer to Direct3DQuery9Imp::GetData() of "
                             "D3DQUERYTYPE_RESOURCEMANAGER type. Make sure the game doesn't expect something else.");
    // Zeros are written only into a buffer that is big enough; a smaller one still gets S_OK with
    // nothing written.
    if (data && size >= kD3DResourceManagerInfoBytes)
        std::memset(data, 0, kD3DResourceManagerInfoBytes);
    return S_OK;
}
