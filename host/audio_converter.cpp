// Format converters: decode (PCM or MS-ADPCM) to floats, resample, map the
// channels, encode to PCM. The converter pulls its input through the
// caller's procedure and keeps what it has not used yet.
//
// Resampling places output frame k at input position k x from-rate /
// to-rate, computed exactly (integer rates as a fraction), and reads there
// with a four-point cubic (Catmull-Rom) curve. Each output frame therefore
// depends only on the input stream, never on how the input or the output
// was split into calls.
#include "host/audio_internal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>

namespace host {

namespace {

constexpr std::int16_t kStandardCoefficients[7][2] = {{256, 0},   {512, -256}, {0, 0},    {192, 64},
                                                       {240, 0}, {460, -208}, {392, -232}};
constexpr int kAdaptationTable[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                      768, 614, 512, 409, 307, 230, 230, 230};
// Per request to the input procedure, so a huge fill never asks for a huge
// block at once.
constexpr std::uint32_t kMostFramesPerRequest = 16384;

std::uint32_t BigEndian32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::uint16_t Little16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// The frames one MS-ADPCM block of `blockAlign` bytes can hold.
std::uint32_t AdpcmBlockCapacity(std::uint32_t blockAlign, std::uint32_t channels)
{
    if (blockAlign < 7 * channels)
        return 0;
    return 2 + (blockAlign - 7 * channels) * 2 / channels;
}

struct AdpcmChannel {
    int coefficient1 = 0;
    int coefficient2 = 0;
    int delta = 0;
    int sample1 = 0;
    int sample2 = 0;

    // The decoder common tools follow: the prediction truncates toward zero
    // and the step never falls below 16 nor grows past what fits.
    int Expand(int nibble)
    {
        long long prediction = (static_cast<long long>(sample1) * coefficient1 +
                                static_cast<long long>(sample2) * coefficient2) / 256;
        prediction += static_cast<long long>(nibble & 8 ? nibble - 16 : nibble) * delta;
        int sample = static_cast<int>(std::clamp<long long>(prediction, -32768, 32767));
        sample2 = sample1;
        sample1 = sample;
        delta = static_cast<int>((static_cast<long long>(kAdaptationTable[nibble]) * delta) >> 8);
        if (delta < 16)
            delta = 16;
        if (delta > 0x7FFFFFFF / 768)
            delta = 0x7FFFFFFF / 768;
        return sample;
    }
};

} // namespace

struct Converter::State {
    AudioFormat from{};
    AudioFormat to{};
    std::uint32_t fromChannels = 0;
    std::uint32_t toChannels = 0;
    bool adpcm = false;
    std::vector<std::array<std::int16_t, 2>> coefficients;

    // Decoded input frames (interleaved, source channels); decoded[start]
    // is input frame `base` counted from the last reset.
    std::vector<float> decoded;
    std::size_t start = 0;
    std::uint64_t base = 0;
    bool ended = false;
    std::uint64_t produced = 0;
    std::int32_t lastStatus = 0;

    bool sameRate = false;
    // PCM to float32 that DecodeInto takes in one pass.
    bool directDecodable = false;
    bool exactRatio = false;
    std::uint64_t numerator = 1; // input frames per `denominator` output frames
    std::uint64_t denominator = 1;
    double ratio = 1.0;

    std::vector<float> frame;  // one output frame, source channels
    std::vector<float> output; // output frames, destination channels

    std::uint64_t DecodedEnd() const { return base + (decoded.size() - start) / fromChannels; }
    const float* Frame(std::uint64_t index) const { return &decoded[start + (index - base) * fromChannels]; }

    // Where output frame k reads: input frame and fraction.
    void Position(std::uint64_t k, std::uint64_t* index, double* fraction) const
    {
        if (sameRate) {
            *index = k;
            *fraction = 0;
        } else if (exactRatio) {
            // k x n / d without overflow: both n and d are below 2^32.
            std::uint64_t whole = k / denominator, rest = k % denominator;
            std::uint64_t scaled = rest * numerator;
            *index = whole * numerator + scaled / denominator;
            *fraction = static_cast<double>(scaled % denominator) / static_cast<double>(denominator);
        } else {
            double position = static_cast<double>(k) * ratio;
            double whole = std::floor(position);
            *index = static_cast<std::uint64_t>(whole);
            *fraction = position - whole;
        }
    }
    // Input frames past the read position the interpolation needs.
    std::uint64_t Lookahead() const { return sameRate ? 1 : 3; }

    void Forget()
    {
        decoded.clear();
        start = 0;
        base = 0;
        ended = false;
        produced = 0;
    }

    // Drops the frames no output frame will read again.
    void Trim()
    {
        std::uint64_t index;
        double fraction;
        Position(produced, &index, &fraction);
        std::uint64_t keepFrom = index > 0 ? index - 1 : 0;
        if (keepFrom > base) {
            std::uint64_t drop = std::min<std::uint64_t>(keepFrom - base, (decoded.size() - start) / fromChannels);
            start += static_cast<std::size_t>(drop) * fromChannels;
            base += drop;
        }
        if (start > 4096 && start * 2 > decoded.size()) {
            decoded.erase(decoded.begin(), decoded.begin() + static_cast<std::ptrdiff_t>(start));
            start = 0;
        }
    }

    void AppendSilence(std::uint32_t frames)
    {
        decoded.resize(decoded.size() + std::size_t{frames} * fromChannels, 0.0f);
    }

    void DecodeAdpcmBlock(const std::uint8_t* block)
    {
        std::uint32_t channels = fromChannels;
        std::uint32_t frames = from.framesPerPacket;
        AdpcmChannel state[2];
        for (std::uint32_t c = 0; c < channels; ++c) {
            std::uint32_t predictor = block[c];
            if (predictor >= coefficients.size()) {
                // A predictor the table does not have: the block is silence.
                AppendSilence(frames);
                return;
            }
            state[c].coefficient1 = coefficients[predictor][0];
            state[c].coefficient2 = coefficients[predictor][1];
        }
        const std::uint8_t* p = block + channels;
        for (std::uint32_t c = 0; c < channels; ++c, p += 2)
            state[c].delta = static_cast<std::int16_t>(Little16(p));
        for (std::uint32_t c = 0; c < channels; ++c, p += 2)
            state[c].sample1 = static_cast<std::int16_t>(Little16(p));
        for (std::uint32_t c = 0; c < channels; ++c, p += 2)
            state[c].sample2 = static_cast<std::int16_t>(Little16(p));

        std::size_t at = decoded.size();
        decoded.resize(at + std::size_t{frames} * channels);
        float* out = &decoded[at];
        constexpr float kScale = 1.0f / 32768.0f;
        for (std::uint32_t c = 0; c < channels; ++c)
            out[c] = static_cast<float>(state[c].sample2) * kScale;
        if (frames > 1)
            for (std::uint32_t c = 0; c < channels; ++c)
                out[channels + c] = static_cast<float>(state[c].sample1) * kScale;
        // Nibbles alternate between the channels (mono: two frames per
        // byte), the high nibble first.
        std::uint32_t samples = (frames > 2 ? frames - 2 : 0) * channels;
        for (std::uint32_t s = 0; s < samples; ++s) {
            int nibble = s & 1 ? p[s / 2] & 0x0F : p[s / 2] >> 4;
            std::uint32_t channel = s % channels;
            out[2 * channels + s] = static_cast<float>(state[channel].Expand(nibble)) * kScale;
        }
    }

    // Asks the procedure for input; false when it failed (status kept).
    bool Pull(InputProc input, void* context, Converter* owner, std::uint64_t framesWanted)
    {
        std::uint32_t framesPerPacket = adpcm ? from.framesPerPacket : 1;
        std::uint64_t wanted = std::min<std::uint64_t>(framesWanted, kMostFramesPerRequest);
        auto packets = static_cast<std::uint32_t>(
            std::max<std::uint64_t>(1, (wanted + framesPerPacket - 1) / framesPerPacket));
        AudioBufferList list{};
        bool split = !adpcm && (from.flags & kAudioFlagNonInterleaved);
        list.count = split ? fromChannels : 1;
        for (std::uint32_t i = 0; i < list.count; ++i)
            list.buffers[i].channels = split ? 1 : fromChannels;
        std::int32_t status = input(owner, &packets, &list, nullptr, context);
        if (status != 0) {
            lastStatus = status;
            return false;
        }
        if (packets == 0) {
            ended = true;
            return true;
        }
        // Only whole packets that lie inside every buffer count.
        std::uint32_t usable = packets;
        for (std::uint32_t i = 0; i < list.count; ++i) {
            std::uint32_t packetBytes = adpcm ? from.bytesPerPacket : from.bytesPerFrame;
            std::uint32_t inBuffer = list.buffers[i].data ? list.buffers[i].bytes / packetBytes : 0;
            usable = std::min(usable, inBuffer);
        }
        if (usable == 0) {
            // Packets promised but no bytes to hold them: nothing more will come.
            ended = true;
            return true;
        }
        if (adpcm) {
            const auto* data = static_cast<const std::uint8_t*>(list.buffers[0].data);
            for (std::uint32_t b = 0; b < usable; ++b)
                DecodeAdpcmBlock(data + std::size_t{b} * from.bytesPerPacket);
        } else {
            std::size_t at = decoded.size();
            decoded.resize(at + std::size_t{usable} * fromChannels);
            audio::DecodePcm(from, list, 0, usable, &decoded[at]);
        }
        return true;
    }

    // Same-rate PCM with nothing decoded and waiting: the input can go
    // straight into the caller's buffers, frame for frame.
    bool DirectDecodeReady() const
    {
        return sameRate && !adpcm && !ended && directDecodable && DecodedEnd() <= produced;
    }

    // Asks the procedure for up to `frames` frames and decodes them into
    // `out` from frame `first` on; *got is how many (0 at the end of the
    // input). False when the procedure failed (status kept).
    bool PullInto(InputProc input, void* context, Converter* owner, std::uint32_t frames, AudioBufferList* out,
                  std::uint32_t first, std::uint32_t* got)
    {
        *got = 0;
        auto packets = std::min(frames, kMostFramesPerRequest);
        AudioBufferList list{};
        list.count = 1;
        list.buffers[0].channels = fromChannels;
        std::int32_t status = input(owner, &packets, &list, nullptr, context);
        if (status != 0) {
            lastStatus = status;
            return false;
        }
        std::uint32_t usable = list.buffers[0].data ? std::min(packets, list.buffers[0].bytes / from.bytesPerFrame) : 0;
        if (usable == 0) {
            ended = true;
            return true;
        }
        audio::DecodeInto(from, list, usable, to, out, first);
        produced += usable;
        decoded.clear();
        start = 0;
        base = produced;
        *got = usable;
        return true;
    }

    // Output frame k into `out` (destination channels).
    void Produce(std::uint64_t k, float* out)
    {
        std::uint64_t index;
        double fraction;
        Position(k, &index, &fraction);
        const float* source;
        if (fraction == 0.0) {
            source = Frame(index);
        } else {
            std::uint64_t last = DecodedEnd() - 1;
            const float* p0 = Frame(index > base ? index - 1 : index);
            const float* p1 = Frame(index);
            const float* p2 = Frame(std::min(index + 1, last));
            const float* p3 = Frame(std::min(index + 2, last));
            float t = static_cast<float>(fraction);
            for (std::uint32_t c = 0; c < fromChannels; ++c) {
                float a = p0[c], b = p1[c], d = p2[c], e = p3[c];
                frame[c] = b + 0.5f * t *
                                   (d - a + t * (2.0f * a - 5.0f * b + 4.0f * d - e + t * (3.0f * (b - d) + e - a)));
            }
            source = frame.data();
        }
        audio::MapChannels(source, fromChannels, out, toChannels, 1);
    }
};

std::unique_ptr<Converter> Converter::Create(const AudioFormat& from, const AudioFormat& to, AudioError* error)
{
    auto fail = [error](AudioError reason) {
        if (error)
            *error = reason;
        return std::unique_ptr<Converter>();
    };
    bool adpcm = from.formatId == kAudioFormatMsAdpcm;
    if (adpcm) {
        if (from.channelsPerFrame < 1 || from.channelsPerFrame > 2 || !std::isfinite(from.sampleRate) ||
            from.sampleRate <= 0 || from.framesPerPacket < 2 ||
            from.framesPerPacket > AdpcmBlockCapacity(from.bytesPerPacket, from.channelsPerFrame))
            return fail(AudioError::BadFormat);
    } else if (!audio::IsSupportedPcm(from)) {
        return fail(AudioError::BadFormat);
    }
    if (!audio::IsSupportedPcm(to))
        return fail(AudioError::BadFormat);
    std::uint32_t inChannels = from.channelsPerFrame, outChannels = to.channelsPerFrame;
    if (inChannels != outChannels && !(inChannels <= 2 && outChannels <= 2))
        return fail(AudioError::BadFormat);

    std::unique_ptr<Converter> converter(new Converter);
    auto state = std::make_unique<State>();
    state->from = from;
    state->to = to;
    state->fromChannels = inChannels;
    state->toChannels = outChannels;
    state->adpcm = adpcm;
    for (const auto& pair : kStandardCoefficients)
        state->coefficients.push_back({pair[0], pair[1]});
    state->frame.resize(inChannels);
    state->sameRate = from.sampleRate == to.sampleRate;
    state->directDecodable = !adpcm && !(from.flags & kAudioFlagNonInterleaved) && inChannels <= 2 &&
                             outChannels <= 2 && (to.flags & kAudioFlagFloat) && to.bitsPerChannel == 32 &&
                             !(to.flags & kAudioFlagBigEndian) &&
                             ((from.flags & kAudioFlagFloat) ? from.bitsPerChannel == 32 && !(from.flags & kAudioFlagBigEndian)
                                                            : !(from.flags & kAudioFlagBigEndian) &&
                                                                  ((from.bitsPerChannel == 16 && (from.flags & kAudioFlagSignedInteger)) ||
                                                                   (from.bitsPerChannel == 8 && !(from.flags & kAudioFlagSignedInteger))));
    state->ratio = from.sampleRate / to.sampleRate;
    if (from.sampleRate == std::floor(from.sampleRate) && to.sampleRate == std::floor(to.sampleRate) &&
        from.sampleRate < 4.0e9 && to.sampleRate < 4.0e9) {
        std::uint64_t in = static_cast<std::uint64_t>(from.sampleRate);
        std::uint64_t out = static_cast<std::uint64_t>(to.sampleRate);
        std::uint64_t divisor = std::gcd(in, out);
        state->exactRatio = true;
        state->numerator = in / divisor;
        state->denominator = out / divisor;
    }
    converter->mState = std::move(state);
    if (error)
        *error = AudioError::None;
    return converter;
}

Converter::~Converter() = default;

const AudioFormat& Converter::Source() const
{
    return mState->from;
}

const AudioFormat& Converter::Destination() const
{
    return mState->to;
}

AudioError Converter::SetDecompressionCookie(const void* cookie, std::uint32_t size)
{
    State& s = *mState;
    if (!s.adpcm)
        return AudioError::BadState;
    const auto* p = static_cast<const std::uint8_t*>(cookie);
    // 'frma' atom naming the format, then the format's own atom.
    if (!p || size < 12 + 8 + 22 || BigEndian32(p) != 12 || BigEndian32(p + 4) != 0x66726D61 ||
        BigEndian32(p + 8) != kAudioFormatMsAdpcm)
        return AudioError::BadCookie;
    const std::uint8_t* atom = p + 12;
    std::uint32_t atomSize = BigEndian32(atom);
    if (BigEndian32(atom + 4) != kAudioFormatMsAdpcm || atomSize < 8 + 22 || atomSize > size - 12)
        return AudioError::BadCookie;
    const std::uint8_t* wave = atom + 8;
    std::uint32_t waveBytes = atomSize - 8;
    std::uint16_t tag = Little16(wave);
    std::uint16_t channels = Little16(wave + 2);
    std::uint16_t count = Little16(wave + 20);
    if (tag != 2 || channels != s.fromChannels || count == 0 || 22u + 4u * count > waveBytes)
        return AudioError::BadCookie;
    s.coefficients.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* pair = wave + 22 + 4 * i;
        s.coefficients.push_back(
            {static_cast<std::int16_t>(Little16(pair)), static_cast<std::int16_t>(Little16(pair + 2))});
    }
    return AudioError::None;
}

AudioError Converter::Fill(InputProc input, void* context, std::uint32_t* packets, AudioBufferList* out)
{
    State& s = *mState;
    if (!packets || !out || !input)
        return AudioError::BadParameter;
    std::uint32_t wanted = *packets;
    *packets = 0;
    // The room the caller gave, in whole frames.
    bool split = (s.to.flags & kAudioFlagNonInterleaved) != 0;
    std::uint32_t buffers = split ? s.toChannels : 1;
    if (out->count < buffers)
        return AudioError::BadParameter;
    for (std::uint32_t i = 0; i < buffers; ++i) {
        if (!out->buffers[i].data && wanted)
            return AudioError::BadParameter;
        wanted = std::min(wanted, out->buffers[i].bytes / s.to.bytesPerFrame);
    }

    AudioError result = AudioError::None;
    std::uint32_t done = 0;
    // Frames before `encoded` are in `out` already; those after it wait in
    // `s.output`.
    std::uint32_t encoded = 0;
    if (s.output.size() < std::size_t{wanted} * s.toChannels)
        s.output.resize(std::size_t{wanted} * s.toChannels);
    while (done < wanted) {
        if (s.DirectDecodeReady()) {
            if (done > encoded)
                audio::EncodePcm(s.to, &s.output[std::size_t{encoded} * s.toChannels], done - encoded, out, encoded);
            std::uint32_t got = 0;
            if (!s.PullInto(input, context, this, wanted - done, out, done, &got)) {
                result = AudioError::InputFailed;
                encoded = done;
                break;
            }
            done += got;
            encoded = done;
            if (!got)
                break;
            continue;
        }
        std::uint64_t index;
        double fraction;
        s.Position(s.produced, &index, &fraction);
        std::uint64_t end = s.DecodedEnd();
        bool ready = index + s.Lookahead() <= end || (s.ended && index < end);
        if (ready && s.sameRate) {
            // Frame for frame: all that is decoded at once.
            auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted - done, end - index));
            audio::MapChannels(s.Frame(index), s.fromChannels, &s.output[std::size_t{done} * s.toChannels],
                               s.toChannels, count);
            s.produced += count;
            done += count;
            continue;
        }
        if (ready) {
            s.Produce(s.produced, &s.output[std::size_t{done} * s.toChannels]);
            ++s.produced;
            ++done;
            continue;
        }
        if (s.ended)
            break;
        // Enough input for the rest of this fill.
        std::uint64_t lastIndex;
        s.Position(s.produced + (wanted - done) - 1, &lastIndex, &fraction);
        std::uint64_t need = lastIndex + s.Lookahead() - end;
        s.Trim();
        if (!s.Pull(input, context, this, need)) {
            result = AudioError::InputFailed;
            break;
        }
    }
    s.Trim();
    if (done > encoded)
        audio::EncodePcm(s.to, &s.output[std::size_t{encoded} * s.toChannels], done - encoded, out, encoded);
    for (std::uint32_t i = 0; i < buffers; ++i)
        out->buffers[i].bytes = done * s.to.bytesPerFrame;
    *packets = done;
    return result;
}

std::int32_t Converter::LastInputStatus() const
{
    return mState->lastStatus;
}

void Converter::Reset()
{
    mState->Forget();
}

} // namespace host
