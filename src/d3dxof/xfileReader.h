// The reading end of a .x file: the header, then one stream of tokens from
// either form (text is turned into the binary encoding's tokens), and the
// values of data objects' members.
//
// The reader holds the whole source in memory and never reads outside it:
// file contents are untrusted, and every length and count in them is
// checked against what remains before it is used.
#pragma once

#include "d3dxof/xfileFormat.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

struct XFileToken {
    std::uint16_t type = TOKEN_NONE;
    std::string_view text; // NAME and STRING (binary), NAME (text)
    std::uint32_t integer = 0;
    XFileGuid guid;
    // Binary lists: their values, left in the source.
    std::uint32_t count = 0;
    const unsigned char* values = nullptr;
};

class XFileReader {
public:
    explicit XFileReader(std::vector<char> source);
    // A copy of the `size` bytes at `data`, made once (the vector above
    // grows for its NUL unless it has room).
    XFileReader(const void* data, std::size_t size);
    XFileReader(const XFileReader&) = delete;
    XFileReader& operator=(const XFileReader&) = delete;

    // Checks the 16-byte header and leaves the reader behind it.
    XFileResult AnalyzeHeader();
    bool IsText() const { return mText; }
    bool IsDouble() const { return mDouble; }

    // The next token; in text a number is a token only where the parser
    // expects an integer (array sizes).
    XFileToken ReadToken(bool integerExpected = false);
    XFileToken PeekToken(bool integerExpected = false);
    // Whether a GUID comes next (an object's optional id), quietly.
    bool NextIsGuid();
    std::size_t Position() const { return mPosition; }
    void SetPosition(std::size_t position) { mPosition = position < mSize ? position : mSize; }
    bool AtEnd() const { return mPosition >= mSize; }
    // Set when a token read met the end of the input or a character that
    // starts no token (and stays set until a skip gets past it).
    bool AtEof() const { return mAtEof; }
    void ClearEof() { mAtEof = false; }
    // A binary count or payload ran past the end of the source: the file is
    // damaged and its load fails.
    bool Damaged() const { return mDamaged; }
    // Nothing but blanks and comments up to the end (or a NUL byte).
    bool IsEmptyTillEof() const;
    // After an opening brace: on past the brace that closes it. False at
    // the end of the input.
    bool SkipToClosingBrace();

    // Member values in order. Text values end at "," or ";"; binary values
    // come from the integer and float lists, one list serving as many
    // members as it holds values for.
    bool ReadInteger(std::uint32_t& value);
    bool ReadFloat(float& value);
    bool ReadDouble(double& value);
    bool ReadString(std::string_view& text);
    // `count` values of a FLOAT member, or of a DWORD or SDWORD member,
    // written 4 bytes each; binary lists are copied a run at a time.
    bool ReadFloats(unsigned char* out, std::uint64_t count);
    bool ReadIntegers(unsigned char* out, std::uint64_t count);
    // The separators after a member (text); false at the end of the input.
    bool EndMember() { return mText ? EatSeparators() : true; }
    // Binary: values of the current list not taken by any member.
    bool ValuesPending() const { return mListLeft != 0; }
    void DropPendingValues() { mListLeft = 0; }
    // Values taken so far, and at most how many more the source can give.
    std::uint64_t ValuesTaken() const { return mValuesTaken; }
    std::uint64_t MostValuesLeft() const { return (mSize - mPosition) + mListLeft; }

private:
    XFileToken ReadBinaryToken();
    XFileToken ReadTextToken(bool integerExpected);
    XFileToken ReadTextGuid();
    XFileToken Refuse();
    bool Take(void* out, std::size_t bytes, int place);
    bool TakeCount(std::uint32_t& count, std::uint64_t elementBytes, std::uint64_t extraBytes, int place);
    void SkipBlanks();
    bool EatSeparators();
    bool NextListValue(std::uint16_t listType);
    bool ReadRuns(unsigned char* out, std::uint64_t count, std::uint16_t listType);
    template <typename Number, typename Convert>
    bool ReadTextNumber(Number& value, Convert convert);

    std::vector<char> mSource; // the source, with a NUL after it
    const char* mBytes = nullptr;
    std::size_t mSize = 0;
    std::size_t mPosition = 0;
    bool mText = false;
    bool mDouble = false;
    bool mAtEof = false;
    bool mDamaged = false;
    // The binary list members take their values from.
    std::uint16_t mListType = TOKEN_NONE;
    std::uint32_t mListLeft = 0;
    const unsigned char* mListNext = nullptr;
    unsigned char mSingleValue[4] = {}; // a lone TOKEN_INTEGER's value
    std::uint64_t mValuesTaken = 0;
};
