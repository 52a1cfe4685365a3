/*
 * The validator's three steps ignore their arguments and always return S_OK.
 */
#include "d3d9/object/shaderValidator.h"

#include "common/winerror.h"

HRESULT Direct3DShaderValidator9Imp::Begin(void*, void*, DWORD)
{
    return S_OK;
}

HRESULT Direct3DShaderValidator9Imp::Instruction(const char*, int, const DWORD*, DWORD)
{
    return S_OK;
}

HRESULT Direct3DShaderValidator9Imp::End()
{
    return S_OK;
}
