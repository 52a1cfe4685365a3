/* The movie sound through the graph, heard in the kept mix: the 2 s tone
   of the .mp3 at full volume, a silence, then again after put_Volume(-600);
   sound_check.py finds the two segments and judges them. */
#define COBJMACROS
#include "qintest.h"

#include <initguid.h>
#include <strmif.h>
#include <control.h>
#include <uuids.h>

static void play(long volume, const char *name)
{
    IGraphBuilder *graph = NULL;
    CoCreateInstance(&CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, &IID_IGraphBuilder, (void **)&graph);
    if (!graph) {
        qintest_check(0, name, "no graph", 0);
        return;
    }
    qintest_check_eq(IGraphBuilder_RenderFile(graph, L"tone.mp3", NULL), S_OK, name, "RenderFile");
    IBasicAudio *audio = NULL;
    IMediaControl *control = NULL;
    IMediaEventEx *events = NULL;
    IGraphBuilder_QueryInterface(graph, &IID_IBasicAudio, (void **)&audio);
    IGraphBuilder_QueryInterface(graph, &IID_IMediaControl, (void **)&control);
    IGraphBuilder_QueryInterface(graph, &IID_IMediaEventEx, (void **)&events);
    IBasicAudio_put_Volume(audio, volume);
    IMediaControl_Run(control);
    long code = 0;
    qintest_check_eq(IMediaEventEx_WaitForCompletion(events, 60000, &code), S_OK, name, "WaitForCompletion");
    /* The end is told by the movie's clock; on a busy machine the output
       may still be playing the last of the sound then. */
    Sleep(500);
    IMediaControl_Stop(control);
    IMediaEventEx_Release(events);
    IMediaControl_Release(control);
    IBasicAudio_Release(audio);
    qintest_check_eq(IGraphBuilder_Release(graph), 0, name, "graph not released");
}

void entry(void)
{
    CoInitialize(NULL);
    play(0, "sound-full-volume");
    Sleep(500);
    play(-600, "sound-minus-six-db");
    Sleep(300);
    qintest_finish();
}
