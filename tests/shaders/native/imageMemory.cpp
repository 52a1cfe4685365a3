// The decoder's surfaces on the build machine: the C heap, where
// AddressSanitizer watches every byte.
#include "gdiplus/images/imageDecoder.h"

#include <cstdlib>

void* ImageMemory_Allocate(std::size_t bytes)
{
    return std::calloc(1, bytes);
}

void ImageMemory_Free(void* block)
{
    std::free(block);
}
