/* Tones for the sound test programs, without a C runtime. */
#ifndef QINTONE_H
#define QINTONE_H

#include <windows.h>
#include <mmsystem.h>

/* `frames` frames of a sine of `frequency` at `amplitude` (of full scale),
   16-bit, the same on each of `channels` channels. */
__attribute__((unused)) static void qintone_sine16(short *out, DWORD frames, WORD channels, double frequency, double rate, double amplitude)
{
    /* cos and sin of the step by their series: the steps are small. */
    double w = 2 * 3.14159265358979323846 * frequency / rate;
    double w2 = w * w;
    double c = 1 - w2 / 2 + w2 * w2 / 24 - w2 * w2 * w2 / 720 + w2 * w2 * w2 * w2 / 40320;
    double s = w * (1 - w2 / 6 + w2 * w2 / 120 - w2 * w2 * w2 / 5040 + w2 * w2 * w2 * w2 / 362880);
    double k = 2 * c, previous = -s, current = 0;
    for (DWORD i = 0; i < frames; ++i) {
        short v = (short)(32767 * amplitude * current);
        for (WORD ch = 0; ch < channels; ++ch)
            out[i * channels + ch] = v;
        double next = k * current - previous;
        previous = current;
        current = next;
    }
}

/* A plain WAVEFORMATEX: block and byte rate from the other fields. */
__attribute__((unused)) static WAVEFORMATEX qintone_format(WORD tag, WORD channels, DWORD rate, WORD bits)
{
    WAVEFORMATEX format;
    format.wFormatTag = tag;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = bits;
    format.nBlockAlign = (WORD)(channels * bits / 8);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    format.cbSize = 0;
    return format;
}

#endif
