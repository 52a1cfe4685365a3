// DxDiag's information provider: after Initialize, a tree of containers
// filled once with the DirectX and system facts (processor, memory) and
// one container per display with the OpenGL renderer's name, its version
// and the configured video memory.
#pragma once

#include "common/comobject.h"

#include <string>
#include <vector>

struct DXDIAG_INIT_PARAMS {
    DWORD dwSize;
    DWORD dwDxDiagHeaderVersion;
    BOOL bAllowWHQLChecks;
    void* pReserved;
};
static_assert(sizeof(DXDIAG_INIT_PARAMS) == 16);

// The insufficient-buffer error as an HRESULT.
constexpr HRESULT DXDIAG_E_INSUFFICIENT_BUFFER = static_cast<HRESULT>(0x8007007A);

class IDxDiagContainerQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI GetNumberOfChildContainers(DWORD* count) = 0;
    virtual HRESULT WINAPI EnumChildContainerNames(DWORD index, LPWSTR name, DWORD size) = 0;
    virtual HRESULT WINAPI GetChildContainer(LPCWSTR name, IDxDiagContainerQIN** child) = 0;
    virtual HRESULT WINAPI GetNumberOfProps(DWORD* count) = 0;
    virtual HRESULT WINAPI EnumPropNames(DWORD index, LPWSTR name, DWORD size) = 0;
    virtual HRESULT WINAPI GetProp(LPCWSTR name, VARIANT* value) = 0;

protected:
    ~IDxDiagContainerQIN() = default;
};

class IDxDiagProviderQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI Initialize(DXDIAG_INIT_PARAMS* parameters) = 0;
    virtual HRESULT WINAPI GetRootContainer(IDxDiagContainerQIN** root) = 0;

protected:
    ~IDxDiagProviderQIN() = default;
};

class DxDiagContainer;

class DxDiagContainerImp : public ComImp {
public:
    explicit DxDiagContainerImp(void* wrapper) : ComImp("DxDiagContainerImp", wrapper) {}
    ~DxDiagContainerImp() override;
    HRESULT QueryInterface(const IID* riid, void** object);

    HRESULT GetNumberOfChildContainers(DWORD* count);
    HRESULT EnumChildContainerNames(DWORD index, LPWSTR name, DWORD size);
    HRESULT GetChildContainer(LPCWSTR name, IDxDiagContainerQIN** child);
    HRESULT GetNumberOfProps(DWORD* count);
    HRESULT EnumPropNames(DWORD index, LPWSTR name, DWORD size);
    HRESULT GetProp(LPCWSTR name, VARIANT* value);

    // Filling the tree: a copy of the value; a BSTR made from 8-bit text;
    // a child, whose reference the container takes over.
    void AddProperty(const char* name, const VARIANT& value);
    void AddStringProperty(const char* name, const std::string& text);
    void AddChildContainer(const std::string& name, DxDiagContainer* child);

private:
    struct Property {
        std::u16string name;
        VARIANT value;
    };
    struct Child {
        std::u16string name;
        DxDiagContainer* container;
    };
    std::vector<Property> mProperties;
    std::vector<Child> mChildren;
};

class DxDiagContainer final : public ComWrapper<IDxDiagContainerQIN, DxDiagContainerImp> {
public:
    HRESULT WINAPI GetNumberOfChildContainers(DWORD* count) override { return mImp.GetNumberOfChildContainers(count); }
    HRESULT WINAPI EnumChildContainerNames(DWORD index, LPWSTR name, DWORD size) override
    {
        return mImp.EnumChildContainerNames(index, name, size);
    }
    HRESULT WINAPI GetChildContainer(LPCWSTR name, IDxDiagContainerQIN** child) override
    {
        return mImp.GetChildContainer(name, child);
    }
    HRESULT WINAPI GetNumberOfProps(DWORD* count) override { return mImp.GetNumberOfProps(count); }
    HRESULT WINAPI EnumPropNames(DWORD index, LPWSTR name, DWORD size) override
    {
        return mImp.EnumPropNames(index, name, size);
    }
    HRESULT WINAPI GetProp(LPCWSTR name, VARIANT* value) override { return mImp.GetProp(name, value); }
};

class DxDiagProviderImp : public ComImp {
public:
    explicit DxDiagProviderImp(void* wrapper) : ComImp("DxDiagProviderImp", wrapper) {}
    ~DxDiagProviderImp() override;
    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT Initialize(DXDIAG_INIT_PARAMS* parameters);
    HRESULT GetRootContainer(IDxDiagContainerQIN** root);

private:
    bool mInitialised = false;
    DXDIAG_INIT_PARAMS mParameters{};
    DxDiagContainer* mRoot = nullptr;
};

class DxDiagProvider final : public ComWrapper<IDxDiagProviderQIN, DxDiagProviderImp> {
public:
    HRESULT WINAPI Initialize(DXDIAG_INIT_PARAMS* parameters) override { return mImp.Initialize(parameters); }
    HRESULT WINAPI GetRootContainer(IDxDiagContainerQIN** root) override { return mImp.GetRootContainer(root); }
};

// A new provider for the class table; null when memory ran out.
IUnknownQIN* DxDiag_NewProvider();
// "Intel x86 (8 CPUs), 2.40GHz": the processor line of the system facts,
// from the processor count and clock in MHz (0: not known).
std::string DxDiag_ProcessorText(unsigned processors, unsigned megahertz);
