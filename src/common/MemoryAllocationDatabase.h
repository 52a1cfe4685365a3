// Accounting of COM implementation objects, to report leaks at exit.
#pragma once

#include <map>
#include <mutex>

class IUnknownImp;

class MemoryAllocationDatabase {
public:
    static MemoryAllocationDatabase& Instance();

    void COMCreate(IUnknownImp* object);
    void COMAddRef(IUnknownImp* object);
    void COMRelease(IUnknownImp* object);
    void COMDestroy(IUnknownImp* object);
    void Report(int level);

private:
    std::mutex mLock;
    std::map<IUnknownImp*, int> mCounts; // by address
    bool mEverRegistered = false;
};

void MADReport(int level);
