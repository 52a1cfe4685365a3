// Decoded surfaces live in the game's memory: a game locks them.
#include "common/comobject.h"
#include "gdiplus/images/imageDecoder.h"

void* ImageMemory_Allocate(std::size_t bytes)
{
    return Com_Allocate(SIZE_T(bytes), true);
}

void ImageMemory_Free(void* block)
{
    Com_Free(block);
}
