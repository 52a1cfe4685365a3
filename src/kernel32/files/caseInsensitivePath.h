// The game names files without regard to case; the host may keep case.
// Before the archive layer touches a host object it rewrites the host path
// to the case the host stores, through a cache of folder listings keyed by
// lower-case names. Read-only trees (the bundle, folders declared static)
// are never re-read on a miss; every object the layer creates, renames or
// removes updates the cached listing at once. Callers hold the archive
// layer's lock.
#pragma once

#include "host/files.h"

// `path` is an absolute host path in a writable buffer; the names from
// `firstUncertain` on are rewritten to the host's case where found. 1 when
// every name up to the end names a host object, else 0. `fullPath` is the
// whole path being resolved (it decides which ancestor folders are listed
// only on the way to the bundle or the game data folder).
// `knownType` (when given) receives the last name's type when the cache
// knew it, else Missing.
int ZAFS_MakePathCaseSensitive(char* path, char* firstUncertain, const char* fullPath,
                               host::ObjectType* knownType = nullptr);

// The layer created, removed or renamed the host object at `path`.
void ZAFS_MadeChangesAtPath(const char* path);

// Forgets every listing, for tests.
void CaseCache_Reset();
