// The process's TrueType fonts: every font file the game ships or adds is
// held here once, in memory, numbered from 1, with the family and style
// FreeType reads from it. Font files are opened by bare name through the
// game's own file functions, so they come from the archive (or the
// redirection folder) like the game's other files; no host font is used.
//
// FreeType objects are not thread-safe and games create fonts on loading
// threads while another draws, so the cache, the FreeType library and every
// face opened on the cache's bytes are used under the one FontLock.
#pragma once

#include "common/wintypes.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class FontLock {
public:
    FontLock();
    ~FontLock();
    FontLock(const FontLock&) = delete;
    FontLock& operator=(const FontLock&) = delete;
};

struct FontResource {
    DWORD number = 0;
    // FreeType's family name, at most 31 characters.
    std::string family;
    bool bold = false;
    bool italic = false;
    // Faces opened on these bytes hold them, so they outlive the resource.
    std::shared_ptr<const std::vector<BYTE>> bytes;
};

class FontCache {
public:
    static FontCache& Instance();

    // The resource number of these bytes (an existing one for bytes added
    // before); 0, with a log line, for bytes that are no usable TrueType
    // font.
    DWORD AddFontResource(const void* data, std::size_t size);
    // The resource for a face name and style (the lookup is described with
    // the implementation); null, with a log line, when there is none.
    std::shared_ptr<const FontResource> GetFontInMemory(const std::string& faceName, bool italic, LONG weight);
    void DeleteFontResource(DWORD number);
    // Index of the first resource of that family and italic flag and,
    // unless ignoreBold, that bold flag; -1 when none.
    int FindMatchingFont(const std::string& family, bool bold, bool italic, bool ignoreBold) const;
    std::size_t Count() const;

    // The library, made on first use; null when FreeType cannot start.
    FT_Library Library();

private:
    std::shared_ptr<const FontResource> ReadFontFile(const char* fileName);

    std::vector<std::shared_ptr<const FontResource>> mFonts;
    DWORD mLastNumber = 0;
    FT_Library mLibrary = nullptr;
};

// The font file the face-to-file table names for a face, or null.
const char* FontCache_FileForFace(const std::string& faceName, bool italic);

// A whole file read through the game's file functions; false (logged) when
// it cannot be opened or read.
bool FontCache_ReadFile(const char* fileName, std::vector<BYTE>* bytes);

// The checks every font file passes before FreeType opens faces on it: an
// SFNT whose table directory lies within the bytes and whose tables do.
bool FontCache_IsWholeSfnt(const BYTE* data, std::size_t size);

// Plain entry points that make the cache when needed.
DWORD FontCache_AddFontResource(const void* data, std::size_t size);
void FontCache_DeleteFontResource(DWORD number);
