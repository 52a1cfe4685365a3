// The host movie as the graph uses it: opened from a host path, started,
// stopped, its clock in media times (100 ns units), its sound played at a
// gain, and its end told once per start.
#pragma once

#include "common/wintypes.h"
#include "host/movie.h"

#include <functional>
#include <memory>

class GraphMovie {
public:
    GraphMovie();
    ~GraphMovie();

    // False, with the open movie kept, when the file is no movie.
    bool Open(const char* hostPath);
    void Close();
    bool IsOpen() const;

    bool HasVideo() const;
    bool HasSound() const;
    int Width() const;
    int Height() const;
    // 100 ns per frame; 0 when the movie has no video or gives no rate.
    LONGLONG TimePerFrame() const;
    LONGLONG Duration() const;
    LONGLONG Position() const;
    void Seek(LONGLONG position);

    // Starts the clock, with the sound played when `withSound`.
    void Start(bool withSound);
    void Stop();
    bool IsDone() const;
    void SetGain(float decibels);
    // Called from the host's loop when a started movie has ended.
    void SetEndHandler(std::function<void()> handler);

    // Frames for the multimedia streams, times in 100 ns units. The next
    // frame, taken and written whatever the clock says; false at the end.
    bool StepFrame(const host::Movie::FrameTarget& target, LONGLONG* time, LONGLONG* duration);
    // The frame due at the clock; false before the first or without video.
    bool WriteDueFrame(const host::Movie::FrameTarget& target, LONGLONG* time, LONGLONG* duration);
    // Until the next frame is due: -1 when the movie is stopped or done.
    int MillisecondsToNextFrame() const;

    // The sound as it is pulled: the movie's rate and channels (1 or 2).
    bool SoundFormat(int* rate, int* channels) const;
    // Up to `frames` frames in `format` from the extraction position;
    // -1 without sound or for a format the host does not convert to.
    int ReadSoundAs(const host::Movie::PcmFormat& format, void* out, int frames);
    LONGLONG SoundPosition() const;

private:
    std::unique_ptr<host::Movie> mMovie;
    std::function<void()> mEndHandler;
    float mGain = 0.0f;
    bool mSoundPlaying = false;
};
