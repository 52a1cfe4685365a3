// What the version functions share: reading an image file's version
// resource, and walking a version block.
#pragma once

#include "common/wintypes.h"

#include <string>
#include <vector>

// The bytes of resource 1 of type RT_VERSION of the image file at `path`,
// read through the file layer (archive or disk) without loading the image.
// False when the file cannot be read, is not a PE image or has no such
// resource.
bool VersionFile_ReadResource(const WCHAR* path, std::vector<BYTE>* resource);

// One node of a version block (VS_VERSIONINFO layout), as offsets from the
// block's start.
struct VersionNode {
    DWORD offset;
    WORD length;
    WORD valueLength;
    WORD type; // 1 text, 0 binary
    DWORD valueOffset;
    DWORD valueBytes;
};

enum class VersionLookup { Found, NotFound, Damaged };

// Follows the backslash-separated path (empty components skipped, keys
// compared without regard to ASCII case) from the block's root. Every node
// on the way is checked to lie inside its parent and the block, whose
// length is the root's wLength.
VersionLookup VersionBlock_Find(const BYTE* block, std::u16string_view path, VersionNode* found);
