// The movie's sound: decoded on demand and converted to interleaved signed
// 16-bit frames at the file's rate, pulled by the caller or by the bus of
// the movie's own audio graph.
#include "host/movie_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace host {

using namespace movie;

namespace {

// Sound rates a file may claim that are taken as they are.
constexpr int kHighestRate = 768000;
// How far the first frame after a move may start from where the move went
// and still be placed by its timestamp (the gap played as silence); a
// farther timestamp is taken for damage and the frame follows on.
constexpr double kLongestGapSeconds = 10;

} // namespace

Movie::Sound::~Sound()
{
    // The render thread stops calling Render before anything it reads goes.
    graph.reset();
    ff.av_frame_free(&frame);
    ff.swr_free(&converter);
    ff.av_channel_layout_uninit(&converterLayout);
    ff.av_channel_layout_uninit(&outputLayout);
}

std::unique_ptr<Movie::Sound> Movie::MakeSound(AVFormatContext* format, int stream)
{
    auto sound = std::make_unique<Sound>();
    if (!sound->reader.Take(format, stream))
        return nullptr;
    sound->rate = sound->reader.codec->sample_rate;
    int channels = sound->reader.codec->ch_layout.nb_channels;
    if (sound->rate <= 0 || sound->rate > kHighestRate || channels <= 0)
        return nullptr;
    sound->channels = channels == 1 ? 1 : 2;
    sound->fileRate = sound->rate;
    sound->fileChannels = sound->channels;
    ff.av_channel_layout_default(&sound->outputLayout, sound->channels);
    sound->frame = ff.av_frame_alloc();
    if (!sound->frame)
        return nullptr;
    return sound;
}

void Movie::Sound::Append(const AVFrame* decoded)
{
    if (decoded->sample_rate <= 0 || decoded->sample_rate > kHighestRate || decoded->nb_samples <= 0 ||
        decoded->ch_layout.nb_channels <= 0 || decoded->ch_layout.nb_channels > 64)
        return;
    // A decoder may change its output midway (a damaged file does): the
    // converter follows it.
    if (!converter || converterFormat != decoded->format || converterRate != decoded->sample_rate ||
        ff.av_channel_layout_compare(&converterLayout, &decoded->ch_layout) != 0) {
        ff.swr_free(&converter);
        ff.av_channel_layout_uninit(&converterLayout);
        AVChannelLayout input{};
        if (decoded->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            ff.av_channel_layout_default(&input, decoded->ch_layout.nb_channels);
        else if (ff.av_channel_layout_copy(&input, &decoded->ch_layout) < 0)
            return;
        if (ff.swr_alloc_set_opts2(&converter, &outputLayout, AV_SAMPLE_FMT_S16, rate, &input,
                                   AVSampleFormat(decoded->format), decoded->sample_rate, 0, nullptr) < 0 ||
            ff.swr_init(converter) < 0) {
            ff.swr_free(&converter);
            ff.av_channel_layout_uninit(&input);
            return;
        }
        ff.av_channel_layout_copy(&converterLayout, &decoded->ch_layout);
        ff.av_channel_layout_uninit(&input);
        converterFormat = decoded->format;
        converterRate = decoded->sample_rate;
    }
    std::int64_t room = std::int64_t(decoded->nb_samples) * rate / decoded->sample_rate + 4096;
    if (room > (1 << 22))
        return;
    // The room comes first: without it the queue is as it was, and the
    // frame is appended again once there is memory.
    std::size_t needed = (Queued() == 0 ? 0 : queue.size()) + std::size_t(room) * channels;
    if (needed > queue.capacity())
        queue.reserve(std::max(needed, 2 * queue.capacity()));
    if (Queued() == 0) {
        queue.clear();
        queueStart = 0;
        double seconds = 0;
        if (aligning && reader.TimeOf(decoded, &seconds)) {
            std::int64_t index = std::llround(seconds * rate);
            if (std::abs(index - position) <= std::int64_t(kLongestGapSeconds * rate))
                queueIndex = index;
        }
    }
    aligning = false;
    std::size_t end = queue.size();
    queue.resize(end + std::size_t(room) * channels);
    std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(queue.data() + end)};
    int converted = ff.swr_convert(converter, out, int(room), const_cast<const std::uint8_t**>(decoded->extended_data),
                                   decoded->nb_samples);
    queue.resize(end + std::size_t(std::max(converted, 0)) * channels);
}

void Movie::Sound::Fill(std::size_t frames)
{
    while (Queued() < frames && !ended) {
        if (holding || reader.Receive(frame)) {
            holding = true;
            Append(frame);
            holding = false;
            ff.av_frame_unref(frame);
            continue;
        }
        // The decoder is done: what the converter still holds comes last.
        if (converter) {
            std::size_t end = queue.size();
            queue.resize(end + 4096 * std::size_t(channels));
            std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(queue.data() + end)};
            int converted = ff.swr_convert(converter, out, 4096, nullptr, 0);
            queue.resize(end + std::size_t(std::max(converted, 0)) * channels);
            if (converted > 0)
                continue;
        }
        ended = true;
    }
    // Extracted frames are dropped once they are half the queue.
    if (queueStart > queue.size() / 2) {
        queue.erase(queue.begin(), queue.begin() + std::ptrdiff_t(queueStart));
        queueStart = 0;
    }
}

int Movie::Sound::Read(std::int16_t* out, int frames)
{
    int done = 0;
    while (done < frames) {
        if (Queued() == 0) {
            if (ended)
                break;
            Fill(std::size_t(std::min(frames - done, 65536)));
            continue;
        }
        std::size_t step = channels;
        if (queueIndex < position) {
            // Frames before the extraction position, left by a move.
            std::size_t drop = std::size_t(std::min<std::int64_t>(Queued(), position - queueIndex));
            queueStart += drop * step;
            queueIndex += std::int64_t(drop);
            continue;
        }
        if (queueIndex > position) {
            // The sound resumes later than the position: silence until then.
            int gap = int(std::min<std::int64_t>(queueIndex - position, frames - done));
            std::fill(out + std::size_t(done) * step, out + std::size_t(done + gap) * step, std::int16_t(0));
            position += gap;
            done += gap;
            continue;
        }
        int count = int(std::min<std::size_t>(Queued(), std::size_t(frames - done)));
        std::memcpy(out + std::size_t(done) * step, queue.data() + queueStart, std::size_t(count) * step * 2);
        queueStart += std::size_t(count) * step;
        queueIndex += count;
        position += count;
        done += count;
    }
    return done;
}

void Movie::Sound::ReadUntil(double seconds)
{
    std::int64_t until = std::int64_t(std::min(seconds, 9.0e12 / rate) * rate);
    constexpr int kPiece = 4096;
    piece.resize(std::size_t(kPiece) * channels);
    while (position < until && !(ended && Queued() == 0))
        Read(piece.data(), int(std::min<std::int64_t>(kPiece, until - position)));
}

void Movie::Sound::MoveTo(std::int64_t frames)
{
    reader.SeekTo(double(frames) / rate);
    ff.av_frame_unref(frame);
    holding = false;
    ff.swr_free(&converter);
    ff.av_channel_layout_uninit(&converterLayout);
    converterFormat = -1;
    queue.clear();
    queueStart = 0;
    queueIndex = frames;
    position = frames;
    aligning = true;
    ended = false;
}

void Movie::Sound::Use(int newRate, int newChannels)
{
    if (newRate == rate && newChannels == channels)
        return;
    std::int64_t time = PositionTime();
    rate = newRate;
    channels = newChannels;
    ff.av_channel_layout_uninit(&outputLayout);
    ff.av_channel_layout_default(&outputLayout, channels);
    // The queue and the converter's history are in the old format: the
    // sound is decoded again from where the extraction stands.
    MoveTo(std::int64_t(double(time) * rate / kUnitsPerSecond + 0.5));
}

std::int64_t Movie::Sound::PositionTime() const
{
    return std::int64_t(double(position) * kUnitsPerSecond / rate + 0.5);
}

std::int32_t Movie::Sound::Render(void* context, std::uint32_t* flags, const AudioTimeStamp*, std::uint32_t,
                                  std::uint32_t frames, AudioBufferList* data)
{
    auto* self = static_cast<Sound*>(context);
    if (!self->playing || !self->playing->load() || !data) {
        *flags |= kRenderOutputIsSilence;
        return 0;
    }
    std::lock_guard<std::mutex> guard(self->lock);
    self->scratch.resize(std::size_t(frames) * self->channels);
    int got = self->Read(self->scratch.data(), int(frames));
    if (got == 0) {
        *flags |= kRenderOutputIsSilence;
        return 0;
    }
    for (std::uint32_t c = 0; c < data->count && c < std::uint32_t(self->channels); ++c) {
        auto* target = static_cast<float*>(data->buffers[c].data);
        if (!target)
            continue;
        for (int i = 0; i < got; ++i)
            target[i] = self->scratch[std::size_t(i) * self->channels + c] * (1.0f / 32768.0f);
        std::fill(target + got, target + frames, 0.0f);
    }
    return 0;
}

bool Movie::SoundFormat(int* rate, int* channels) const
{
    if (!mSound)
        return false;
    if (rate)
        *rate = mSound->rate;
    if (channels)
        *channels = mSound->channels;
    return true;
}

int Movie::ReadSound(std::int16_t* out, int frames)
{
    if (!mSound || !out || frames <= 0)
        return 0;
    std::lock_guard<std::mutex> guard(mSound->lock);
    mSound->pulled = true;
    mSound->Use(mSound->fileRate, mSound->fileChannels);
    return mSound->Read(out, frames);
}

bool Movie::PcmFormatSupported(const PcmFormat& format)
{
    return format.rate > 0 && format.rate <= kHighestRate && (format.channels == 1 || format.channels == 2) &&
           (format.bitsPerSample == 8 || format.bitsPerSample == 16);
}

int Movie::ReadSoundAs(const PcmFormat& format, void* out, int frames)
{
    if (!mSound || !out || frames < 0 || !PcmFormatSupported(format))
        return -1;
    std::lock_guard<std::mutex> guard(mSound->lock);
    mSound->pulled = true;
    // A mono file asked for in stereo is copied to both sides at full
    // level; the converter's own upmix would lower it by 3 dB.
    int queueChannels = format.channels == 2 && mSound->fileChannels == 1 ? 1 : format.channels;
    mSound->Use(format.rate, queueChannels);
    if (format.bitsPerSample == 16 && queueChannels == format.channels)
        return mSound->Read(static_cast<std::int16_t*>(out), frames);
    // Narrowed or widened on the way out, in pieces so that a long request
    // needs no long scratch.
    constexpr int kPiece = 4096;
    mSound->piece.resize(std::size_t(kPiece) * queueChannels);
    auto* bytes = static_cast<std::uint8_t*>(out);
    auto* words = static_cast<std::int16_t*>(out);
    std::size_t written = 0;
    int done = 0;
    while (done < frames) {
        int want = std::min(kPiece, frames - done);
        int got = mSound->Read(mSound->piece.data(), want);
        for (int frame = 0; frame < got; ++frame) {
            for (int channel = 0; channel < format.channels; ++channel) {
                std::int16_t value = mSound->piece[std::size_t(frame * queueChannels + std::min(channel, queueChannels - 1))];
                if (format.bitsPerSample == 8)
                    bytes[written++] = std::uint8_t((value >> 8) + 128);
                else
                    words[written++] = value;
            }
        }
        done += got;
        if (got < want)
            break;
    }
    return done;
}

std::int64_t Movie::SoundPosition() const
{
    if (!mSound)
        return 0;
    std::lock_guard<std::mutex> guard(mSound->lock);
    return mSound->PositionTime();
}

void Movie::SetSoundPosition(std::int64_t position)
{
    if (!mSound)
        return;
    std::lock_guard<std::mutex> guard(mSound->lock);
    // Up to about three hundred years; no sound is longer.
    position = std::clamp<std::int64_t>(position, 0, std::int64_t(1) << 56);
    mSound->MoveTo(std::int64_t(double(position) * mSound->rate / kUnitsPerSecond + 0.5));
}

Movie::SoundEnd Movie::SoundEndAt(double now, bool withVideo) const
{
    Sound& sound = *mSound;
    std::lock_guard<std::mutex> guard(sound.lock);
    // Pulled sound goes at its puller's pace, which no clock keeps: it
    // holds no movie with video, and alone it ends where the pulls run out.
    if (sound.pulled)
        return {withVideo || (sound.ended && sound.Queued() == 0), !withVideo, 0};
    if (!sound.graph) {
        if (withVideo)
            return {true, false, 0};
        // Without the memory to decode what the clock passed, the sound
        // has not ended yet: a later check reads on from where this one
        // stopped.
        try {
            sound.ReadUntil(now);
        } catch (const std::bad_alloc&) {
            return {};
        }
    }
    // The output reads ahead of what it has played: the clock says when
    // the last frame read has had its time.
    double at = double(sound.position) / sound.rate;
    return {sound.ended && sound.Queued() == 0 && now >= at, false, at};
}

bool Movie::PlaySound(AudioError* error)
{
    auto answer = [error](AudioError why) {
        if (error)
            *error = why;
        return why == AudioError::None;
    };
    if (!mSound)
        return answer(AudioError::BadState);
    {
        std::lock_guard<std::mutex> guard(mSound->lock);
        if (mSound->graph)
            return answer(AudioError::None);
    }
    AudioError why = AudioError::None;
    std::unique_ptr<AudioGraph> graph = AudioGraph::Create(1, &why);
    if (!graph)
        return answer(why);
    if ((why = graph->SetMixerInputFormat(
             0, AudioFormat::MixerInput(mSound->fileRate, std::uint32_t(mSound->fileChannels)))) != AudioError::None)
        return answer(why);
    std::lock_guard<std::mutex> guard(mSound->lock);
    if (mSound->graph)
        return answer(AudioError::None);
    // The bus plays the file's own format, whatever was pulled before.
    mSound->Use(mSound->fileRate, mSound->fileChannels);
    // Not placed in 3D: a mono movie plays on both sides at full level.
    graph->SetParameter(0, MixerParameter::Balance, 0);
    graph->SetParameter(0, MixerParameter::Gain, mSound->gain);
    if ((why = graph->SetBusCallback(0, Sound::Render, mSound.get())) != AudioError::None ||
        (why = graph->Start()) != AudioError::None)
        return answer(why);
    mSound->graph = std::move(graph);
    return answer(AudioError::None);
}

void Movie::SetSoundGain(float decibels)
{
    if (!mSound || !std::isfinite(decibels))
        return;
    std::lock_guard<std::mutex> guard(mSound->lock);
    mSound->gain = std::min(decibels, 60.0f);
    if (mSound->graph)
        mSound->graph->SetParameter(0, MixerParameter::Gain, mSound->gain);
}

} // namespace host
