// The host movie as the graph uses it: opened from a host path, started,
// stopped, its clock in media times (100 ns units), its sound played at a
// gain, and its end told once per start.
#pragma once

#include "common/wintypes.h"

#include <functional>
#include <memory>

namespace host {
class Movie;
}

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

private:
    std::unique_ptr<host::Movie> mMovie;
    std::function<void()> mEndHandler;
    float mGain = 0.0f;
    bool mSoundPlaying = false;
};
