// The base of every COM implementation object: its class name, its plain
// reference count (starting at 1) and the wrapper the game holds.
#pragma once

class IUnknownImp {
public:
    explicit IUnknownImp(const char* className, void* wrapper = nullptr)
        : mClassName(className), mWrapper(wrapper) {}
    virtual ~IUnknownImp() = default;

    const char* ClassName() const { return mClassName; }
    int RefCount() const { return mRefCount; }
    void* Wrapper() const { return mWrapper; }

protected:
    const char* mClassName;
    int mRefCount = 1;
    void* mWrapper;
};
