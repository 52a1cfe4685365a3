/*
 * Wraps one host::Movie at a time for the graph, and keeps the sound gain and end handler in
 * fields so they outlive any movie and are applied to each one Open installs. Every query or
 * command checks for an open movie first; with none it returns a neutral value (false, 0 or -1) or
 * does nothing. mSoundPlaying records whether sound has started for the current movie. Open clears
 * it and a successful PlaySound in Start sets it, so the sound is started by the first Start with
 * sound that succeeds and not again for that movie.
 */
#include "quartz/graphMovie.h"

#include "common/logging.h"
#include "host/movie.h"

GraphMovie::GraphMovie() = default;

GraphMovie::~GraphMovie()
{
    Close();
}

bool GraphMovie::Open(const char* hostPath)
{
    host::Movie::OpenError error = host::Movie::OpenError::None;
    // Starts as None so the warning below always has a defined value to print.
    std::unique_ptr<host::Movie> movie = host::Movie::Open(hostPath, &error);
    if (!movie) {
        Qin_Log(QIN_LOG_WARNING, "The host could not open the movie '%s' (error %d)", hostPath, static_cast<int>(error));
        return false;
    }
    // The old movie is closed only after the new one has opened, so a failed Open leaves the old
    // one in place.
    Close();
    // A gain or end handler set while no movie was open reaches the new movie here.
    movie->SetSoundGain(mGain);
    movie->SetEndHandler(mEndHandler);
    mSoundPlaying = false;
    mMovie = std::move(movie);
    return true;
}

void GraphMovie::Close()
{
    if (!mMovie)
        return;
    // The handler is detached before the movie is destroyed, so the dropped movie no longer holds
    // it.
    mMovie->SetEndHandler(nullptr);
    mMovie.reset();
}

bool GraphMovie::IsOpen() const
{
    return mMovie != nullptr;
}

bool GraphMovie::HasVideo() const
{
    return mMovie && mMovie->HasVideo();
}

bool GraphMovie::HasSound() const
{
    return mMovie && mMovie->HasSound();
}

int GraphMovie::Width() const
{
    return mMovie ? mMovie->Width() : 0;
}

int GraphMovie::Height() const
{
    return mMovie ? mMovie->Height() : 0;
}

LONGLONG GraphMovie::TimePerFrame() const
{
    if (!HasVideo())
        return 0;
    // These defaults stand if FrameRate writes nothing, and then fail the check below.
    int numerator = 0;
    int denominator = 1;
    mMovie->FrameRate(&numerator, &denominator);
    if (numerator <= 0 || denominator <= 0)
        return 0;
    // Multiplying before dividing keeps the fraction exact. For example, 30000/1001 frames a
    // second gives kUnitsPerSecond * 1001 / 30000, and 25/1 gives a twenty-fifth of
    // kUnitsPerSecond.
    return host::Movie::kUnitsPerSecond * denominator / numerator;
}

LONGLONG GraphMovie::Duration() const
{
    return mMovie ? mMovie->Duration() : 0;
}

LONGLONG GraphMovie::Position() const
{
    return mMovie ? mMovie->Position() : 0;
}

void GraphMovie::Seek(LONGLONG position)
{
    if (mMovie)
        mMovie->Seek(position);
}

void GraphMovie::Start(bool withSound)
{
    if (!mMovie)
        return;
    // The sound plays beside the clock from the first start on.
    if (withSound && !mSoundPlaying && mMovie->HasSound()) {
        host::AudioError error{};
        mSoundPlaying = mMovie->PlaySound(&error);
        // A failure leaves mSoundPlaying false, so the next Start with sound tries again.
        if (!mSoundPlaying)
            Qin_Log(QIN_LOG_WARNING, "The movie's sound cannot be played: %s", host::AudioErrorName(error));
    }
    mMovie->Start();
}

void GraphMovie::Stop()
{
    if (mMovie)
        mMovie->Stop();
}

bool GraphMovie::IsDone() const
{
    return mMovie && mMovie->IsDone();
}

void GraphMovie::SetGain(float decibels)
{
    // Kept so that a movie opened later gets the same gain.
    mGain = decibels;
    if (mMovie)
        mMovie->SetSoundGain(decibels);
}

void GraphMovie::SetEndHandler(std::function<void()> handler)
{
    mEndHandler = std::move(handler);
    if (mMovie)
        mMovie->SetEndHandler(mEndHandler);
}

bool GraphMovie::StepFrame(const host::Movie::FrameTarget& target, LONGLONG* time, LONGLONG* duration)
{
    return mMovie && mMovie->StepFrame(&target, time, duration);
}

bool GraphMovie::WriteDueFrame(const host::Movie::FrameTarget& target, LONGLONG* time, LONGLONG* duration)
{
    if (!mMovie)
        return false;
    // The main loop moves a started movie on too; this only catches up.
    mMovie->Task();
    // WriteFrame runs after Task, so the frame it picks matches the clock just advanced rather
    // than where the loop last left it.
    return mMovie->WriteFrame(target, time, duration);
}

int GraphMovie::MillisecondsToNextFrame() const
{
    // Also -1 when no movie is open, the same as the stopped case.
    return mMovie ? mMovie->MillisecondsToNextFrame() : -1;
}

bool GraphMovie::SoundFormat(int* rate, int* channels) const
{
    return mMovie && mMovie->SoundFormat(rate, channels);
}

LONGLONG GraphMovie::SoundPosition() const
{
    return mMovie ? mMovie->SoundPosition() : 0;
}

int GraphMovie::ReadSoundAs(const host::Movie::PcmFormat& format, void* out, int frames)
{
    return mMovie ? mMovie->ReadSoundAs(format, out, frames) : -1;
}
