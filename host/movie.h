// Movies decoded by the host (FFmpeg). A movie has one owner; its calls are
// safe from any thread, and TaskAll may service it from the main loop.
#pragma once

#include <cstdint>
#include <memory>

namespace host {

class Movie {
public:
    enum class OpenError {
        None,
        Unreadable, // missing, unreadable, or not a movie the host knows
        NoVideo,
        NoDecoder,
        NoLibraries, // the host's movie libraries could not be loaded
    };

    static std::unique_ptr<Movie> Open(const char* path, OpenError* error = nullptr);
    ~Movie();
    Movie(const Movie&) = delete;
    Movie& operator=(const Movie&) = delete;

    // The movie box: the frame size in pixels.
    int Width() const { return mWidth; }
    int Height() const { return mHeight; }

    // Where frames land: 32-bit pixels with the bytes blue, green, red,
    // alpha, rows from the top `rowBytes` apart, Width() x Height() at
    // least. Null stops drawing.
    void SetFrameBuffer(std::uint8_t* pixels, int rowBytes);

    void GoToBeginning();
    void Start();
    void Stop();
    // Writes the frame due at the movie's current time into the frame
    // buffer; true when a new frame was written.
    bool Task();
    // Played to the end: the last frame has been shown for its duration.
    bool IsDone() const;
    // Until the next frame is due: 0 when it is, -1 when the movie is
    // stopped or done.
    int MillisecondsToNextFrame() const;

    // One Task for every started movie.
    static void TaskAll();

private:
    struct Decoder;
    Movie() = default;

    double CurrentTime() const;
    bool TaskLocked();

    std::unique_ptr<Decoder> mDecoder;
    int mWidth = 0;
    int mHeight = 0;
};

} // namespace host
