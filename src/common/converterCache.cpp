/*
 * A process-wide pool of host audio converters, keyed by source format, destination format and
 * decompression cookie. ConverterCache_Take removes and returns the first kept converter with a
 * matching key, or else makes a new one outside the lock and sets its cookie when the key has one.
 * ConverterCache_GiveBack resets a converter and appends it, dropping the front entry first once
 * kMostKept are held, so the deque runs from oldest to newest. A converter lives either in the
 * pool or with one caller, never both.
 */
#include "common/converterCache.h"

#include "common/logging.h"

#include <deque>
#include <mutex>

namespace {

// Enough for every format a game keeps playing; a game that runs through
// endless formats lets the oldest go rather than hold them all.
constexpr std::size_t kMostKept = 64;

struct Kept {
    ConverterKey key;
    std::unique_ptr<host::Converter> converter;
};

struct Cache {
    std::mutex lock;
    std::deque<Kept> entries;
};

Cache& TheCache()
{
    // Allocated and never deleted, so the mutex and deque are not destroyed at exit while other
    // threads may still take or give back.
    static Cache* cache = new Cache;
    return *cache;
}

bool SameKey(const ConverterKey& a, const ConverterKey& b)
{
    // Cookies compare byte for byte, so a key with an empty cookie matches only another empty
    // cookie.
    return host::SameAudioFormat(a.source, b.source) && host::SameAudioFormat(a.destination, b.destination) &&
           a.cookie == b.cookie;
}

} // namespace

std::unique_ptr<host::Converter> ConverterCache_Take(const ConverterKey& key, const char* user)
{
    {
        Cache& cache = TheCache();
        std::lock_guard<std::mutex> guard(cache.lock);
        // The scan starts at the front, so the oldest matching converter is handed out first.
        for (auto entry = cache.entries.begin(); entry != cache.entries.end(); ++entry) {
            if (SameKey(entry->key, key)) {
                std::unique_ptr<host::Converter> converter = std::move(entry->converter);
                cache.entries.erase(entry);
                return converter;
            }
        }
    }
    // Reached only after the guard's scope has closed, so a slow host creation does not hold up
    // other threads.
    host::AudioError error = host::AudioError::None;
    std::unique_ptr<host::Converter> converter = host::Converter::Create(key.source, key.destination, &error);
    if (!converter) {
        Qin_Log(QIN_LOG_ERROR, "ERROR!!! Audio converter for %s creation failure! (%s)", user,
                host::AudioErrorName(error));
        return nullptr;
    }
    if (!key.cookie.empty()) {
        error = converter->SetDecompressionCookie(key.cookie.data(), static_cast<std::uint32_t>(key.cookie.size()));
        if (error != host::AudioError::None) {
            Qin_Log(QIN_LOG_ERROR, "ERROR!!! Audio converter for %s didn't accept decompression magic cookie! (%s)",
                    user, host::AudioErrorName(error));
            return nullptr;
        }
    }
    return converter;
}

void ConverterCache_GiveBack(const ConverterKey& key, std::unique_ptr<host::Converter> converter)
{
    if (!converter)
        return;
    converter->Reset();
    // Declared before the guard, so an evicted converter is destroyed after the lock is released,
    // not while it is held.
    std::unique_ptr<host::Converter> dropped;
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    if (cache.entries.size() >= kMostKept) {
        dropped = std::move(cache.entries.front().converter);
        cache.entries.pop_front();
    }
    cache.entries.push_back({key, std::move(converter)});
}

std::size_t ConverterCache_Size()
{
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    return cache.entries.size();
}
