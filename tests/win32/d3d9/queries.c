/* Queries as a game polls them: an occlusion query counts the samples of a
   quad drawn whole and half hidden behind a nearer one under the depth
   test; END without BEGIN reports visible, a query never issued 0, GetData
   between BEGIN and END is refused; an event query answers at once before
   it is issued, then is polled with D3DGETDATA_FLUSH until the GPU has
   passed it; GetDataSize and the buffer sizes GetData takes. */
#include "devicetest.h"

/* Names for the vertex format bits, primitive type, render states and cull mode that the draws
   below pass to the device as plain numbers. */
#define FVF_XYZRHW 0x004
#define FVF_DIFFUSE 0x040
#define PT_TRIANGLESTRIP 5
#define RS_ZENABLE 7
#define RS_LIGHTING 137
#define RS_CULLMODE 22
#define CULL_NONE 1

/* A pre-transformed vertex: x and y are in pixels, z is the depth the depth test compares, and
   draw_rectangle sets rhw to 1. */
typedef struct {
    float x, y, z, rhw;
    DWORD colour;
} ScreenVertex;

/* Draws the axis-aligned rectangle in white at depth z as a two-triangle strip, with corners in
   the order left-top, right-top, left-bottom, right-bottom. */
static void draw_rectangle(IDirect3DDevice9 *device, float left, float top, float right, float bottom, float z)
{
    ScreenVertex quad[4] = {{left, top, z, 1, 0xFFFFFFFF},
                            {right, top, z, 1, 0xFFFFFFFF},
                            {left, bottom, z, 1, 0xFFFFFFFF},
                            {right, bottom, z, 1, 0xFFFFFFFF}};
    CHECK_EQ(device->lpVtbl->DrawPrimitiveUP(device, PT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), S_OK, "draw");
}

/* GetData with D3DGETDATA_FLUSH until S_OK; the time bound guards a hang. */
static HRESULT poll(IDirect3DQuery9 *query, void *data, DWORD size)
{
    HRESULT answer;
    /* Loops while GetData answers S_FALSE and qintest_within allows; any other answer, or running
       out of time, ends the loop and returns the last answer, so a timeout reaches the caller's
       check as S_FALSE. */
    DWORD start = GetTickCount();
    while ((answer = query->lpVtbl->GetData(query, data, size, D3DGETDATA_FLUSH)) == S_FALSE &&
           qintest_within(start, 60000))
        Sleep(0);
    return answer;
}

static IDirect3DQuery9 *make_query(IDirect3DDevice9 *device, DWORD type, const char *name)
{
    IDirect3DQuery9 *query = NULL;
    CHECK_EQ(device->lpVtbl->CreateQuery(device, type, (void **)&query), S_OK, name);
    CHECK((ULONG_PTR)query < 0x80000000u, "query-below-2gb");
    return query;
}

static void occlusion_counts(IDirect3DDevice9 *device)
{
    IDirect3DQuery9 *query = make_query(device, D3DQUERYTYPE_OCCLUSION, "create-occlusion");
    if (!query)
        return;
    device->lpVtbl->SetFVF(device, FVF_XYZRHW | FVF_DIFFUSE);
    device->lpVtbl->SetRenderState(device, RS_LIGHTING, FALSE);
    device->lpVtbl->SetRenderState(device, RS_ZENABLE, TRUE);
    device->lpVtbl->SetRenderState(device, RS_CULLMODE, CULL_NONE);
    device->lpVtbl->BeginScene(device);
    static const struct {
        const char *name;
        int occluder;
        DWORD samples;
    } cases[] = {{"occlusion-visible-800", 0, 800}, {"occlusion-half-hidden-400", 1, 400}};
    for (int i = 0; i < 2; ++i) {
        /* Colour and depth are cleared to 1.0 for each case, so the previous case's quads leave no
           depth behind. */
        device->lpVtbl->Clear(device, 0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        /* The occluder covers 10..30 x 10..30 at depth 0.2, nearer than the tested quad's 0.5, and
           is drawn before BEGIN so its own samples are not counted. */
        if (cases[i].occluder)
            draw_rectangle(device, 10, 10, 30, 30, 0.2f);
        CHECK_EQ(query->lpVtbl->Issue(query, D3DISSUE_BEGIN), S_OK, "occlusion-begin");
        /* The tested quad is 40 x 20 = 800 pixels; with the occluder in place its left 20 x 20 =
           400 fail the depth test, leaving 400. */
        draw_rectangle(device, 10, 10, 50, 30, 0.5f);
        CHECK_EQ(query->lpVtbl->Issue(query, D3DISSUE_END), S_OK, "occlusion-end");
        /* Starts as a pattern equal to neither expected count, so a poll that writes nothing fails
           the check. */
        DWORD samples = 0xCDCDCDCD;
        CHECK_EQ(poll(query, &samples, sizeof samples), S_OK, "occlusion-poll");
        CHECK_EQ(samples, cases[i].samples, cases[i].name);
    }
    device->lpVtbl->EndScene(device);
    CHECK_EQ(query->lpVtbl->Release(query), 0, "occlusion-release");
}

static void occlusion_states(IDirect3DDevice9 *device)
{
    IDirect3DQuery9 *query = make_query(device, D3DQUERYTYPE_OCCLUSION, "create-occlusion-states");
    if (!query)
        return;
    DWORD value = 0xCDCDCDCD;
    CHECK_EQ(query->lpVtbl->GetDataSize(query), 4, "occlusion-data-size");
    CHECK_EQ(query->lpVtbl->GetData(query, &value, 4, 0), S_OK, "never-issued-answers");
    CHECK_EQ(value, 0, "never-issued-0");
    CHECK_EQ(query->lpVtbl->Issue(query, D3DISSUE_END), S_OK, "end-without-begin");
    CHECK_EQ(query->lpVtbl->GetData(query, &value, 4, 0), S_OK, "end-without-begin-answers");
    CHECK_EQ(value, 1, "end-without-begin-1");
    CHECK_EQ(query->lpVtbl->Issue(query, D3DISSUE_BEGIN), S_OK, "begin");
    /* Between BEGIN and END the result is refused outright rather than reported as not ready. */
    CHECK_EQ(query->lpVtbl->GetData(query, &value, 4, 0), D3DERR_INVALIDCALL, "getdata-between-begin-and-end");
    CHECK_EQ(query->lpVtbl->Issue(query, D3DISSUE_END), S_OK, "end");
    /* A NULL buffer of size 0 only asks whether the result is ready; the loop ends once the END
       issued above has completed. */
    CHECK_EQ(poll(query, NULL, 0), S_OK, "poll-null-buffer-size-0");
    BYTE bytes[4] = {0xAB, 0xAB, 0xAB, 0xAB};
    /* Two bytes is less than the size GetDataSize reported, so the call must fail and the bytes
       checked next must keep their 0xAB fill. */
    CHECK_EQ(query->lpVtbl->GetData(query, bytes, 2, 0), D3DERR_INVALIDCALL, "size-2-refused");
    CHECK(bytes[0] == 0xAB && bytes[1] == 0xAB && bytes[2] == 0xAB, "size-2-writes-nothing");
    CHECK_EQ(query->lpVtbl->Release(query), 0, "occlusion-states-release");
}

static void event_query(IDirect3DDevice9 *device)
{
    /* With a NULL output pointer, CreateQuery is checked only for reporting that event queries are
       available. */
    CHECK_EQ(device->lpVtbl->CreateQuery(device, D3DQUERYTYPE_EVENT, NULL), S_OK, "event-available");
    IDirect3DQuery9 *query = make_query(device, D3DQUERYTYPE_EVENT, "create-event");
    if (!query)
        return;
    CHECK_EQ(query->lpVtbl->GetDataSize(query), 4, "event-data-size");
    /* An event that was never issued counts as already passed. */
    CHECK_EQ(query->lpVtbl->GetData(query, NULL, 0, 0), S_OK, "event-before-issue");
    /* The Clear gives the GPU work for the event issued next to wait behind. */
    device->lpVtbl->Clear(device, 0, NULL, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0);
    CHECK_EQ(query->lpVtbl->Issue(query, D3DISSUE_END), S_OK, "event-issue");
    BOOL passed = FALSE;
    CHECK_EQ(poll(query, &passed, sizeof passed), S_OK, "event-passes");
    CHECK_EQ(passed, TRUE, "event-writes-true");
    BYTE bytes[4] = {0xAB, 0xAB, 0xAB, 0xAB};
    CHECK_EQ(query->lpVtbl->GetData(query, bytes, 2, 0), D3DERR_INVALIDCALL, "event-size-2-refused");
    CHECK(bytes[0] == 0xAB && bytes[1] == 0xAB, "event-size-2-writes-nothing");
    CHECK_EQ(query->lpVtbl->Release(query), 0, "event-release");
}

static void body(IDirect3DDevice9 *device)
{
    occlusion_counts(device);
    occlusion_states(device);
    event_query(device);
}

void entry(void)
{
    run_device_program(body);
}
