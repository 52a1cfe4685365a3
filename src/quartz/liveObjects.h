// The runtime's objects of one kind that exist now, found from the
// interface pointer a game passes back: a pointer to an object the game
// made itself finds nothing.
#pragma once

#include <mutex>
#include <unordered_map>

template <class Imp>
class LiveObjects {
public:
    void Add(Imp* imp)
    {
        std::lock_guard<std::mutex> hold(mMutex);
        mLive[imp->Wrapper()] = imp;
    }
    void Remove(Imp* imp)
    {
        std::lock_guard<std::mutex> hold(mMutex);
        mLive.erase(imp->Wrapper());
    }
    // The Imp whose wrapper is `wrapper`, or null.
    Imp* Find(const void* wrapper)
    {
        if (!wrapper)
            return nullptr;
        std::lock_guard<std::mutex> hold(mMutex);
        auto found = mLive.find(wrapper);
        return found == mLive.end() ? nullptr : found->second;
    }

private:
    std::mutex mMutex;
    std::unordered_map<const void*, Imp*> mLive;
};
