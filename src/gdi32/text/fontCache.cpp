/*
 * Keeps the process's TrueType fonts as numbered in-memory copies, all behind one recursive lock.
 * Because the lock is recursive, GetFontInMemory can call FindMatchingFont, ReadFontFile and
 * AddFontResource while already holding it. Added bytes are compared with the fonts already
 * loaded, checked as a whole SFNT, then opened by FreeType only long enough to read family and
 * style. A lookup by face name tries loaded fonts, then a file named in the face-to-file table and
 * read through the game's file functions, then loaded fonts at any weight. The lock, the cache and
 * the FreeType library are made on first use and never destroyed.
 */
#include "gdi32/text/fontCache.h"

#include "common/logging.h"
#include "common/winfile.h"
#include "common/winsync.h"
#include "kernel32/files/filesystem.h"
#include "kernel32/threads/handles.h"

#include FT_TRUETYPE_TABLES_H

#include <cstring>

namespace {

std::recursive_mutex& TheFontLock()
{
    // Allocated and never deleted, so no destructor runs for it at process exit.
    static std::recursive_mutex& lock = *new std::recursive_mutex;
    return lock;
}

struct FaceFile {
    bool italic;
    const char* face;
    const char* file;
};

// The fonts a game may ask for by name, and the file each is read from.
// Bold files are reached through their own names only.
constexpr FaceFile kFaceFiles[] = {
    {true, "Times New Roman", "timesi.ttf"},
    {true, "BlackChancery", "Black Chancery Italic.ttf"},
    {true, "Trebuchet MS", "trebucit.ttf"},
    {false, "Harrington", "HARNGTON.TTF"},
    {false, "Arial", "arial.ttf"},
    {false, "Arial Black", "ariblk.ttf"},
    {false, "Arial Bold", "arialbd.ttf"},
    {false, "Garamond", "gara.ttf"},
    {false, "Garamond Bold", "garabd.ttf"},
    {false, "Courier", "cour.ttf"},
    {false, "Courier New", "cour.ttf"},
    {false, "Times New Roman", "times.ttf"},
    {false, "Tahoma", "tahoma.ttf"},
    {false, "MS Sans Serif", "MSSansSerif.ttf"},
    {false, "Verdana", "verdana.ttf"},
    {false, "Segoe UI", "arial.ttf"},
    {false, "Marlett", "marlett.ttf"},
    {false, "Book Antiqua", "Book Antiqua.ttf"},
    {false, "Trebuchet MS", "trebuc.ttf"},
    {false, "BlackChancery", "blkchcry.ttf"},
    {false, "IslandType", "IslandType.ttf"},
};

constexpr std::size_t kMaxFamilyLength = 31;
// Anything larger is no font a game ships.
constexpr std::size_t kMaxFontFileSize = 256u << 20;

DWORD BigEndian32(const BYTE* at)
{
    return DWORD(at[0]) << 24 | DWORD(at[1]) << 16 | DWORD(at[2]) << 8 | at[3];
}

bool EndsWith(const std::string& text, const char* suffix)
{
    std::size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

bool SameNameIgnoringCase(const char* a, const char* b)
{
    // Only ASCII letters are folded; other bytes must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b))
            return false;
    // Equal only when both strings end together, so a prefix never matches.
    return *a == *b;
}

std::string WithoutSuffix(const std::string& text, const char* suffix)
{
    // Callers check EndsWith first, so the cut never goes past the start.
    return text.substr(0, text.size() - std::strlen(suffix));
}

} // namespace

FontLock::FontLock()
{
    TheFontLock().lock();
}

FontLock::~FontLock()
{
    TheFontLock().unlock();
}

FontCache& FontCache::Instance()
{
    static FontCache& cache = *new FontCache;
    return cache;
}

FT_Library FontCache::Library()
{
    FontLock lock;
    // A failed start leaves mLibrary null, so the next call tries FT_Init_FreeType again and logs
    // again.
    if (!mLibrary && FT_Init_FreeType(&mLibrary) != 0) {
        mLibrary = nullptr;
        Qin_Log(QIN_LOG_ERROR, "Error initializing freetype library!");
    }
    return mLibrary;
}

bool FontCache_IsWholeSfnt(const BYTE* data, std::size_t size)
{
    if (!data || size < 12)
        return false;
    std::size_t start = 0;
    if (BigEndian32(data) == 0x74746366) { // 'ttcf': the collection's first font
        if (size < 16)
            return false;
        // A collection header holds its first font's offset at byte 12; that font's directory must
        // then have its 12-byte header within the data.
        start = BigEndian32(data + 12);
        if (start > size || size - start < 12)
            return false;
    }
    DWORD version = BigEndian32(data + start);
    if (version != 0x00010000 && version != 0x74727565 /* 'true' */ && version != 0x4F54544F /* 'OTTO' */)
        return false;
    // The table count is the big-endian 16 bits at bytes 4 and 5; the directory is 12 bytes plus
    // 16 per table.
    std::size_t tables = std::size_t(data[start + 4]) << 8 | data[start + 5];
    if (tables == 0 || start + 12 + tables * 16 > size)
        return false;
    for (std::size_t i = 0; i < tables; ++i) {
        const BYTE* record = data + start + 12 + i * 16;
        // Each record's offset and length sit at +8 and +12. They are summed in 64 bits, so two
        // large 32-bit values cannot wrap past the size check.
        std::uint64_t offset = BigEndian32(record + 8);
        std::uint64_t length = BigEndian32(record + 12);
        if (offset + length > size)
            return false;
    }
    return true;
}

DWORD FontCache::AddFontResource(const void* data, std::size_t size)
{
    FontLock lock;
    const BYTE* bytes = static_cast<const BYTE*>(data);
    // Identical bytes return the existing number before any check, so adding the same file twice
    // creates no second resource.
    for (const auto& font : mFonts)
        if (font->bytes->size() == size && std::memcmp(font->bytes->data(), bytes, size) == 0)
            return font->number;
    FT_Library library = Library();
    if (!library)
        return 0;
    if (size > kMaxFontFileSize || !FontCache_IsWholeSfnt(bytes, size)) {
        Qin_Log(QIN_LOG_WARNING, "Font resource of %zu bytes refused: not a whole TrueType file", size);
        return 0;
    }
    // The shared copy outlives this call, because FreeType reads faces from it without copying.
    auto copy = std::make_shared<const std::vector<BYTE>>(bytes, bytes + size);
    FT_Face face = nullptr;
    if (FT_Error error = FT_New_Memory_Face(library, copy->data(), FT_Long(copy->size()), 0, &face)) {
        Qin_Log(QIN_LOG_WARNING, "Font resource refused: FreeType FT_New_Memory_Face() error: %d", error);
        return 0;
    }
    const char* why = nullptr;
    if (!FT_IS_SFNT(face))
        why = "it is no TrueType face";
    else if (!FT_Get_Sfnt_Table(face, FT_SFNT_OS2))
        why = "it has no OS/2 table";
    else if (!FT_Get_Sfnt_Table(face, FT_SFNT_HHEA))
        why = "it has no horizontal header";
    else if (!face->family_name || !*face->family_name)
        why = "it has no family name";
    else if (std::strlen(face->family_name) > kMaxFamilyLength)
        why = "its family name has 32 characters or more";
    if (why) {
        Qin_Log(QIN_LOG_WARNING, "Font resource refused: %s", why);
        // The face served only to read the metadata; a refused font leaves no trace in the cache.
        FT_Done_Face(face);
        return 0;
    }
    auto font = std::make_shared<FontResource>();
    // Numbers start at 1 and only grow, so a deleted font's number is never handed out again.
    font->number = ++mLastNumber;
    font->family = face->family_name;
    font->bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    font->italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    font->bytes = std::move(copy);
    FT_Done_Face(face);
    Qin_Log(QIN_LOG_DEBUG, "Added font resource: '%s'", font->family.c_str());
    mFonts.push_back(std::move(font));
    return mLastNumber;
}

int FontCache::FindMatchingFont(const std::string& family, bool bold, bool italic, bool ignoreBold) const
{
    FontLock lock;
    for (std::size_t i = 0; i < mFonts.size(); ++i) {
        const FontResource& font = *mFonts[i];
        // The first match in load order wins.
        if (font.family == family && font.italic == italic && (ignoreBold || font.bold == bold))
            return int(i);
    }
    return -1;
}

std::size_t FontCache::Count() const
{
    FontLock lock;
    return mFonts.size();
}

void FontCache::DeleteFontResource(DWORD number)
{
    FontLock lock;
    for (auto at = mFonts.begin(); at != mFonts.end(); ++at)
        if ((*at)->number == number) {
            // Callers still holding the shared pointer keep the resource and its bytes alive after
            // it leaves the cache.
            mFonts.erase(at);
            return;
        }
}

const char* FontCache_FileForFace(const std::string& faceName, bool italic)
{
    // Case is ignored, but the italic flag must match exactly, so the same face has separate
    // italic and upright rows.
    for (const FaceFile& row : kFaceFiles)
        if (row.italic == italic && SameNameIgnoringCase(row.face, faceName.c_str()))
            return row.file;
    return nullptr;
}

bool FontCache_ReadFile(const char* fileName, std::vector<BYTE>* bytes)
{
    HANDLE file = Qin_CreateFileA(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        Qin_Log(QIN_LOG_ERROR, "Failed to open font file: '%s'", fileName);
        return false;
    }
    DWORD high = 0;
    DWORD size = Qin_GetFileSize(file, &high);
    // Files of 4 GiB or more (high part set), an unreadable size and anything over the cap are
    // refused before any allocation.
    bool read = size != INVALID_FILE_SIZE && high == 0 && size <= kMaxFontFileSize;
    if (read) {
        bytes->resize(size);
        DWORD got = 0;
        // A short read counts as failure, so a partly read file never reaches FreeType.
        read = Qin_ReadFile(file, bytes->data(), size, &got, nullptr) && got == size;
    }
    Qin_CloseHandle(file);
    if (!read) {
        Qin_Log(QIN_LOG_ERROR, "Failed to read font file '%s'!", fileName);
        // Failure always leaves the vector empty.
        bytes->clear();
    }
    return read;
}

std::shared_ptr<const FontResource> FontCache::ReadFontFile(const char* fileName)
{
    std::vector<BYTE> bytes;
    if (!FontCache_ReadFile(fileName, &bytes))
        return nullptr;
    // AddFontResource may return the number of an earlier identical font. "Courier" and "Courier
    // New" both name cour.ttf, so the second read gets the first resource, family and all.
    DWORD number = bytes.empty() ? 0 : AddFontResource(bytes.data(), bytes.size());
    // GetFontInMemory calls this while holding the font lock, which guards this walk of mFonts.
    for (const auto& font : mFonts)
        if (number && font->number == number)
            return font;
    Qin_Log(QIN_LOG_ERROR, "Font file '%s' holds no usable font", fileName);
    return nullptr;
}

// A face name finds, in order: a loaded font of its family, italic flag and
// weight; the file the face-to-file table names for it; a loaded font of
// its family and italic flag at another weight. The family is the name
// without a trailing " Regular" or " Bold"; " Bold", or a weight of 600 and
// up, asks for the bold face. So a game's own fonts are found by their
// family whatever their weight, and a bold face already loaded does not
// stand in for the regular one the table can read.
std::shared_ptr<const FontResource> FontCache::GetFontInMemory(const std::string& faceName, bool italic,
                                                               LONG weight)
{
    FontLock lock;
    std::string name = faceName;
    // A weight of 600 or more asks for bold unless a suffix below overrides it.
    bool bold = weight >= 600;
    // Strips " Regular" only when something precedes it: "Times New Roman Regular" becomes "Times
    // New Roman" and forces a regular weight.
    if (EndsWith(name, " Regular") && name.size() > 8) {
        name = WithoutSuffix(name, " Regular");
        bold = false;
    }
    std::string family = name;
    // "Arial Bold" gives family "Arial" with bold set; the full name is still tried as a family
    // after it.
    if (EndsWith(family, " Bold") && family.size() > 5) {
        family = WithoutSuffix(family, " Bold");
        bold = true;
    }
    for (const std::string& candidate : {family, name}) {
        int index = FindMatchingFont(candidate, bold, italic, false);
        if (index >= 0)
            return mFonts[std::size_t(index)];
    }
    // The table is searched with the name as given before the name without " Regular": "Times New
    // Roman Regular" finds no row, then "Times New Roman" finds times.ttf.
    const char* file = FontCache_FileForFace(faceName, italic);
    if (!file && name != faceName)
        file = FontCache_FileForFace(name, italic);
    if (file) {
        if (auto font = ReadFontFile(file))
            return font;
    }
    // The last try ignores the weight, so a game's font of the right family and italic flag is
    // used even if its weight differs.
    for (const std::string& candidate : {family, name}) {
        int index = FindMatchingFont(candidate, bold, italic, true);
        if (index >= 0)
            return mFonts[std::size_t(index)];
    }
    // The error is logged only when no file was named; a named file that fails has already logged
    // its own error.
    if (!file)
        Qin_Log(QIN_LOG_ERROR, "Error loading font - cannot determine font file for font '%s'! Handle it.",
                faceName.c_str());
    return nullptr;
}

DWORD FontCache_AddFontResource(const void* data, std::size_t size)
{
    return FontCache::Instance().AddFontResource(data, size);
}

void FontCache_DeleteFontResource(DWORD number)
{
    FontCache::Instance().DeleteFontResource(number);
}
