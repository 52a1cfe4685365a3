// A movie decoded frame by frame into a game's DirectDraw surface: a
// 640 x 480, 10 s, 25 fps MPEG-4 movie pulled through a multimedia-stream
// video sample into a 32-bit system-memory surface (the packed program
// moviestream/moviestream.c run by the runtime times its own Update loop, so the
// runtime's start does not count), against the same decode and conversion
// to BGRA made directly with libavcodec and libswscale into a plain
// buffer. Prints both times and the frames per second of ours, then, last,
// mmstream_decode_vs_ffmpeg=<ours / direct>.
#include "benchSpawn.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kRuns = 5;
const char* const kMovie = QIN_MOVIE_GAME "/Resources/Data/movie.mov";

struct Decode {
    double seconds = -1;
    int frames = 0;
};

// The packed program's figures from the runtime's log; seconds < 0 when it
// did not run or report.
Decode ThroughStreams()
{
    Decode decode;
    std::string log = RunGameForLog(QIN_EMULATOR, QIN_MOVIE_GAME "/grylhold",
                                    {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"});
    double frames = 0, microseconds = 0;
    if (GameFigure(log, "frames", &frames) && GameFigure(log, "decode_us", &microseconds)) {
        decode.seconds = microseconds * 1e-6;
        decode.frames = int(frames);
        return decode;
    }
    size_t at = log.find("Game stdout/err: failed");
    if (at != std::string::npos)
        std::printf("the stream program %s\n", log.substr(at + 17, 80).c_str());
    return decode;
}

// Every frame decoded and converted to BGRA in one buffer, the way a
// program using the libraries directly would; the opening is not timed.
Decode Directly()
{
    Decode decode;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, kMovie, nullptr, nullptr) < 0)
        return decode;
    const AVCodec* decoder = nullptr;
    int stream = -1;
    AVCodecContext* codec = nullptr;
    if (avformat_find_stream_info(format, nullptr) >= 0 &&
        (stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0)) >= 0) {
        codec = avcodec_alloc_context3(decoder);
        if (codec && (avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) < 0 ||
                      avcodec_open2(codec, decoder, nullptr) < 0))
            avcodec_free_context(&codec);
    }
    if (!codec) {
        avformat_close_input(&format);
        return decode;
    }
    std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight * 4);
    std::uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
    int strides[4] = {kWidth * 4, 0, 0, 0};
    SwsContext* scaler = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto start = std::chrono::steady_clock::now();
    auto drain = [&] {
        while (avcodec_receive_frame(codec, frame) == 0) {
            bool scaled = frame->width != kWidth || frame->height != kHeight;
            scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format), kWidth,
                                          kHeight, AV_PIX_FMT_BGRA, scaled ? SWS_BILINEAR : SWS_POINT, nullptr,
                                          nullptr, nullptr);
            if (scaler && sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) > 0)
                ++decode.frames;
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream && avcodec_send_packet(codec, packet) >= 0)
            drain();
        av_packet_unref(packet);
    }
    avcodec_send_packet(codec, nullptr);
    drain();
    decode.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    av_frame_free(&frame);
    av_packet_free(&packet);
    sws_freeContext(scaler);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return decode;
}

} // namespace

int main()
{
    // The two sides take turns, so that the machine's other work falls on
    // both alike; the best run of each counts.
    Decode ours, direct;
    for (int run = 0; run < kRuns; ++run) {
        Decode one = ThroughStreams();
        if (one.seconds < 0) {
            std::printf("the multimedia-stream program did not report\n");
            return 1;
        }
        if (ours.seconds < 0 || one.seconds < ours.seconds)
            ours = one;
        one = Directly();
        if (one.seconds < 0) {
            std::printf("the movie could not be decoded directly\n");
            return 1;
        }
        if (direct.seconds < 0 || one.seconds < direct.seconds)
            direct = one;
    }
    std::printf("multimedia stream into a 32-bit surface: %d frames of %dx%d in %.1f ms (%.1f fps)\n", ours.frames,
                kWidth, kHeight, ours.seconds * 1e3, ours.frames / ours.seconds);
    std::printf("libavcodec + libswscale into a BGRA buffer: %d frames in %.1f ms (%.1f fps)\n", direct.frames,
                direct.seconds * 1e3, direct.frames / direct.seconds);
    if (ours.frames != direct.frames)
        std::printf("the frame counts differ\n");
    std::printf("mmstream_decode_vs_ffmpeg=%.3f\n", ours.seconds / direct.seconds);
    return 0;
}
