// The shader validator Direct3DShaderValidatorCreate9 hands out: games and
// D3DX feed it their shaders' tokens; it accepts every one.
#pragma once

#include "common/comobject.h"

// The methods follow IUnknownQIN's in this order. Each declaration's position fixes its slot in
// the virtual table that callers index.
class IDirect3DShaderValidator9QIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI Begin(void* callback, void* userData, DWORD flags) = 0;
    virtual HRESULT WINAPI Instruction(const char* file, int line, const DWORD* tokens, DWORD count) = 0;
    virtual HRESULT WINAPI End() = 0;

protected:
    // Protected and non-virtual, so nothing can delete the object through this interface; its
    // lifetime goes through reference counting.
    ~IDirect3DShaderValidator9QIN() = default;
};

class Direct3DShaderValidator9Imp : public IUnknownImp {
public:
    // Passes its class name and the wrapping object to IUnknownImp.
    explicit Direct3DShaderValidator9Imp(void* wrapper) : IUnknownImp("Direct3DShaderValidator9Imp", wrapper) {}

    HRESULT Begin(void* callback, void* userData, DWORD flags);
    HRESULT Instruction(const char* file, int line, const DWORD* tokens, DWORD count);
    HRESULT End();
};

// Its methods carry the WINAPI convention on the outside and forward unchanged to the embedded
// implementation, mImp.
class Direct3DShaderValidator9 final
    : public ComWrapper<IDirect3DShaderValidator9QIN, Direct3DShaderValidator9Imp> {
public:
    HRESULT WINAPI Begin(void* callback, void* userData, DWORD flags) override
    {
        return mImp.Begin(callback, userData, flags);
    }
    HRESULT WINAPI Instruction(const char* file, int line, const DWORD* tokens, DWORD count) override
    {
        return mImp.Instruction(file, line, tokens, count);
    }
    HRESULT WINAPI End() override { return mImp.End(); }
};
