// Per-thread call depth of traced Direct3D 9, D3DX9 and DirectDraw calls,
// so nested calls log indented.
#pragma once

#include <mutex>

constexpr int TRACKING__MAX_THREADS_IN_SET = 64;
constexpr int TRACKING__MAX_OBJECTS_ON_STACK = 255;

struct Qin_LocalTracking {
    int set;              // 0 "D3D9LOG", 1 "D3DX9LOG", 2 "DDRAWLOG"
    const char* function;
};

class Qin_TrackingManager {
public:
    struct ThreadSlot {
        unsigned hostThread = 0; // 0: free
        const Qin_LocalTracking* stack[TRACKING__MAX_OBJECTS_ON_STACK] = {};
        int Depth() const;
    };

    static Qin_TrackingManager& Instance();

    void Create(const Qin_LocalTracking* record);
    void Delete(const Qin_LocalTracking* record);
    int GetIndent();
    const char* GetIndentString(int indent) const;
    // The caller's slot, claimed when `create` is set and one is free;
    // null when the table is full (tracking then stops for that thread).
    ThreadSlot* GetThread(unsigned hostThread, bool create);
    void ClearAllThreadsWithNoObjects();

    int deepestLoggedPosition = 0;
    int level = 5;
    bool logEntries = true;
    bool logExits = false;

private:
    Qin_TrackingManager();
    ThreadSlot* FindLocked(unsigned hostThread, bool create);

    std::mutex mRegion;
    ThreadSlot mSlots[TRACKING__MAX_THREADS_IN_SET];
    char mIndentation[4 * TRACKING__MAX_OBJECTS_ON_STACK + 2];
    bool mReportedFullTable = false;
    bool mReportedDeepStack = false;
};
