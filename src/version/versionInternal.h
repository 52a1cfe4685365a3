// What the version functions share: reading an image file's version
// resource, and walking a version block.
#pragma once

#include "common/wintypes.h"
#include "version/versionBlock.h"

#include <vector>

// The bytes of resource 1 of type RT_VERSION of the image file at `path`,
// read through the file layer (archive or disk) without loading the image.
// False when the file cannot be read, is not a PE image or has no such
// resource.
bool VersionFile_ReadResource(const WCHAR* path, std::vector<BYTE>* resource);
