#include "quartz/graphMovie.h"

#include "host/movie.h"

GraphMovie::GraphMovie() = default;
GraphMovie::~GraphMovie() = default;

bool GraphMovie::Open(const char* hostPath)
{
    std::unique_ptr<host::Movie> movie = host::Movie::Open(hostPath);
    if (!movie)
        return false;
    std::lock_guard<std::mutex> hold(mMutex);
    mMovie = std::move(movie);
    return true;
}

void GraphMovie::Close()
{
    std::unique_ptr<host::Movie> closing;
    {
        std::lock_guard<std::mutex> hold(mMutex);
        closing = std::move(mMovie);
    }
}

bool GraphMovie::IsOpen() const
{
    return mMovie != nullptr;
}

bool GraphMovie::HasVideo() const
{
    return mMovie != nullptr;
}

bool GraphMovie::HasSound() const
{
    return false;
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
    return 0;
}

LONGLONG GraphMovie::Duration() const
{
    return 0;
}

LONGLONG GraphMovie::Position() const
{
    return 0;
}

void GraphMovie::Seek(LONGLONG position)
{
    if (mMovie && position == 0)
        mMovie->GoToBeginning();
}

void GraphMovie::Start(bool)
{
    if (mMovie)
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

void GraphMovie::SetGain(float)
{
}

void GraphMovie::SetEndHandler(std::function<void()>)
{
}
