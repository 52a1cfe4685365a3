// Movies decoded by the host (FFmpeg): video, sound, or both. A movie has
// one owner; its calls are safe from any thread, and TaskAll may service it
// from the main loop.
//
// Times are media times: 100 ns units from the start of the movie.
//
// Two ways to read a movie, not to be mixed on one movie:
// - played: Start runs the movie clock; Task (or TaskAll) shows the frame
//   due at the clock, PlaySound plays the sound beside it, IsDone says when
//   it has played to the end;
// - read piece by piece: StepFrame takes the frames one after the other and
//   ReadSound pulls the sound, neither of them minding the clock.
#pragma once

#include "host/audio.h"

#include <cstdint>
#include <functional>
#include <memory>

struct AVFormatContext;

namespace host {

class Movie {
public:
    enum class OpenError {
        None,
        Unreadable, // missing, unreadable, or not a movie the host knows
        NoVideo,    // neither video nor sound the host can decode
        NoDecoder,
        NoLibraries, // the host's movie libraries could not be loaded
    };

    static constexpr std::int64_t kUnitsPerSecond = 10'000'000;

    // A file with video, sound or both.
    static std::unique_ptr<Movie> Open(const char* path, OpenError* error = nullptr);
    ~Movie();
    Movie(const Movie&) = delete;
    Movie& operator=(const Movie&) = delete;

    bool HasVideo() const;
    bool HasSound() const;

    // The movie box: the frame size in pixels (0 x 0 without video).
    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    // Frames per second as a fraction, as the file gives it; 0/1 when it
    // gives none or there is no video.
    void FrameRate(int* numerator, int* denominator) const;
    // The length of the movie; 0 when the file does not say.
    std::int64_t Duration() const;

    // Where frames land: 32-bit pixels with the bytes blue, green, red,
    // alpha, rows from the top `rowBytes` apart, Width() x Height() at
    // least. Null stops drawing.
    void SetFrameBuffer(std::uint8_t* pixels, int rowBytes);

    // A rectangle frames are written into, scaled to its size.
    enum class PixelLayout {
        Bgra32, // bytes blue, green, red, alpha (255)
        Bgr24,  // bytes blue, green, red
        Rgb565, // 16-bit little-endian words, red in the high bits
        Yv12,   // planar 4:2:0: the Y rows, then the V plane, then the U
                // plane, each chroma plane (height + 1) / 2 rows of
                // rowBytes / 2 bytes, starting right after the plane above
    };
    struct FrameTarget {
        std::uint8_t* pixels = nullptr; // the rectangle's top left
        int rowBytes = 0;
        int width = 0;
        int height = 0;
        PixelLayout layout = PixelLayout::Bgra32;
    };
    // Bytes a target of this layout and size spans from its first byte.
    static std::int64_t TargetBytes(const FrameTarget& target);

    // The movie's clock: the time it has reached (the duration, when known,
    // once the movie is done), and a move to another (clamped to
    // 0..Duration() when the duration is known). After Seek the
    // next frame is the one showing at `position`, and the sound continues
    // from there; a movie that had ended may end again.
    std::int64_t Position() const;
    void Seek(std::int64_t position);

    void GoToBeginning();
    void Start();
    void Stop();
    bool IsStarted() const;
    // Writes the frame due at the movie's current time into the frame
    // buffer; true when a new frame was written.
    bool Task();
    // Played to the end: the last frame has been shown for its duration
    // and the sound played, or pulled, to its end. The duration the file
    // gives is waited for a second at most past them. Sound that is
    // neither played nor pulled holds no movie with video; without video
    // it is read at the clock's pace, as if played.
    bool IsDone() const;
    // Until the next frame is due: 0 when it is, -1 when the movie is
    // stopped or done.
    int MillisecondsToNextFrame() const;
    // Called once each time TaskAll finds this started movie done (again
    // after a Seek or GoToBeginning), on the thread running TaskAll. It may
    // call this movie's methods but must not open or destroy movies.
    void SetEndHandler(std::function<void()> handler);

    // The frame after the latest one shown: its time and duration. False
    // at the end of the video, or without video.
    bool NextFrame(std::int64_t* time, std::int64_t* duration) const;
    // Takes the next frame as the one shown and writes it into `target`
    // when given; writes its time and duration. False (nothing written) at
    // the end of the video.
    bool StepFrame(const FrameTarget* target, std::int64_t* time = nullptr, std::int64_t* duration = nullptr);
    // Writes the latest frame shown into `target`, with its time and
    // duration when asked; false before the first.
    bool WriteFrame(const FrameTarget& target, std::int64_t* time = nullptr, std::int64_t* duration = nullptr) const;

    // The sound as it is pulled or played: the file's rate, one channel for
    // a mono file and two for any other. False without sound.
    bool SoundFormat(int* rate, int* channels) const;
    // Up to `frames` interleaved signed 16-bit frames from the extraction
    // position, which moves past them; fewer (0 at the end) when the sound
    // ends.
    int ReadSound(std::int16_t* out, int frames);

    // Interleaved PCM of any rate the sound is resampled to: 1 or 2
    // channels, samples of 8 bits (unsigned, silence 128) or 16 bits
    // (signed).
    struct PcmFormat {
        int rate = 0; // 1 to 768,000 frames per second
        int channels = 0;
        int bitsPerSample = 16;
    };
    static bool PcmFormatSupported(const PcmFormat& format);
    // ReadSound in `format`: up to `frames` frames (channels x bits / 8
    // bytes each) into `out`, from the extraction position, which moves
    // past them; fewer (0 at the end) when the sound ends. -1, nothing
    // written, for a format outside PcmFormat's or without sound. Changing
    // the format between calls keeps the position.
    int ReadSoundAs(const PcmFormat& format, void* out, int frames);

    // The extraction position: where the next frame pulled starts.
    std::int64_t SoundPosition() const;
    void SetSoundPosition(std::int64_t position);
    // Plays the sound while the movie is started, on a bus of an audio graph
    // of the movie's own, at `SetSoundGain` decibels (0 at first). False
    // without sound or without an output device.
    bool PlaySound(AudioError* error = nullptr);
    void SetSoundGain(float decibels);

    // One Task for every started movie, and its end handler once it is done.
    static void TaskAll();

private:
    struct Decoder;
    struct Sound;
    Movie() = default;

    static std::unique_ptr<Sound> MakeSound(AVFormatContext* format, int stream);
    double CurrentTime() const;
    bool TaskLocked();
    bool IsDoneLocked() const;
    // Whether the sound lets the movie end at `now`: read to its end and
    // that end passed on the clock (`at`, in seconds), or pulled to its end
    // where no clock counts.
    struct SoundEnd {
        bool ended = false;
        bool unclocked = false;
        double at = 0;
    };
    SoundEnd SoundEndAt(double now, bool withVideo) const;

    std::unique_ptr<Decoder> mDecoder;
    std::unique_ptr<Sound> mSound;
    int mWidth = 0;
    int mHeight = 0;
};

} // namespace host
