// A growable text appended to with printf-style formats; the GLSL writer
// builds whole shaders with it.
#pragma once

class TextBuffer {
public:
    static constexpr int kGrowthStep = 16384;

    TextBuffer() = default;
    ~TextBuffer();
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    void Clear();
    // Grows until length + n < capacity; returns the capacity.
    int MakeSureBufferBigEnoughFor(int n);
    void AddText(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void CutLastCharacter();
    // Replaces the first occurrence; false when there is none.
    bool Replace(const char* from, const char* to);
    // Replaces every occurrence, each searched after the previous replacement.
    void ReplaceAll(const char* from, const char* to);

    const char* Text() const { return text ? text : ""; }
    int Length() const { return length; }
    int Capacity() const { return capacity; }

private:
    bool ReplaceAt(int offset, const char* from, const char* to, int* next);

    char* text = nullptr;
    int length = 0;
    int capacity = 0;
};
