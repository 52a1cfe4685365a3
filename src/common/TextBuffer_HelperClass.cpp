/*
 * Holds one malloc'd, NUL-terminated string that grows in steps of kGrowthStep bytes. AddText
 * formats onto its end, and the replace methods edit it in place, growing it first when the new
 * text is longer.
 */
#include "common/TextBuffer_HelperClass.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

TextBuffer::~TextBuffer()
{
    Clear();
}

void TextBuffer::Clear()
{
    std::free(text);
    text = nullptr;
    length = 0;
    capacity = 0;
}

int TextBuffer::MakeSureBufferBigEnoughFor(int n)
{
    // The strict comparison keeps a byte free for the terminator.
    if (length + n < capacity)
        return capacity;
    // Whole steps, so a long piece costs one reallocation, not one per step.
    int steps = (length + n - capacity) / kGrowthStep + 1;
    // Example: for an empty buffer and n = 20000, steps = 20000 / 16384 + 1 = 2, so the capacity
    // becomes 32768.
    int grown = capacity + steps * kGrowthStep;
    char* storage = static_cast<char*>(std::realloc(text, static_cast<size_t>(grown)));
    if (!storage)
        throw std::bad_alloc();
    // A first allocation is made an empty string, so the text that follows is written after a
    // valid terminator.
    if (!text)
        storage[0] = '\0';
    text = storage;
    capacity = grown;
    return capacity;
}

void TextBuffer::AddText(const char* format, ...)
{
    char scratch[kGrowthStep];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(scratch, sizeof scratch, format, args);
    va_end(args);
    if (n < 0)
        return;
    MakeSureBufferBigEnoughFor(n);
    // vsnprintf reports the full length. Below kGrowthStep the whole text fit in the scratch copy;
    // otherwise the arguments are walked again to format straight into the buffer.
    if (n < kGrowthStep) {
        std::memcpy(text + length, scratch, static_cast<size_t>(n) + 1);
    } else {
        va_start(args, format);
        std::vsnprintf(text + length, static_cast<size_t>(n) + 1, format, args);
        va_end(args);
    }
    length += n;
}

void TextBuffer::CutLastCharacter()
{
    if (length != 0)
        text[--length] = '\0';
}

bool TextBuffer::ReplaceAt(int offset, const char* from, const char* to, int* next)
{
    // An empty pattern is refused, which also keeps ReplaceAll from looping forever.
    if (!text || !from[0])
        return false;
    const char* found = std::strstr(text + offset, from);
    if (!found)
        return false;
    // The match is kept as an offset because growing the buffer may move it.
    int at = static_cast<int>(found - text);
    int fromLength = static_cast<int>(std::strlen(from));
    int toLength = static_cast<int>(std::strlen(to));
    int delta = toLength - fromLength;
    if (delta > 0)
        MakeSureBufferBigEnoughFor(delta);
    std::memmove(text + at + toLength, text + at + fromLength,
                 static_cast<size_t>(length - at - fromLength) + 1);
    std::memcpy(text + at, to, static_cast<size_t>(toLength));
    length += delta;
    *next = at + toLength;
    return true;
}

bool TextBuffer::Replace(const char* from, const char* to)
{
    int next;
    return ReplaceAt(0, from, to, &next);
}

void TextBuffer::ReplaceAll(const char* from, const char* to)
{
    int offset = 0;
    while (ReplaceAt(offset, from, to, &offset)) {
    }
}
