// The overlay database: what the game changed about archived or read-only
// objects without giving them new bytes (deletions, attributes, times),
// kept as a tree of records keyed by the path inside the archive and
// written through to ZAFS_registry.zafsdb after every change. Record names
// are lower case; every comparison ignores case. Callers hold the archive
// layer's lock.
#pragma once

#include "common/wintypes.h"

#include <cstdint>
#include <string>

constexpr uint32_t ZAFSDB_FLAG_DELETED = 1;
constexpr uint32_t ZAFSDB_FLAG_ATTRIBUTES = 2;
constexpr uint32_t ZAFSDB_FLAG_MODIFICATION_TIME = 4;
constexpr uint32_t ZAFSDB_FLAG_CREATION_TIME = 8;

struct ZAFSDB_Data {
    uint32_t Flags = 0;
    uint32_t Attributes = 0;
    uint64_t ModificationTime = 0; // FILETIME
    uint64_t CreationTime = 0;     // FILETIME
};

struct ZAFSDB_Record {
    std::string Name;
    // The previous sibling, or the folder's record for its first child, or
    // null for the first top-level record.
    ZAFSDB_Record* Parent = nullptr;
    ZAFSDB_Record* FirstChild = nullptr;
    ZAFSDB_Record* NextSibling = nullptr;
    ZAFSDB_Data Data;
};

// 0: failure (nothing could be written); 1: ready; 2: the file was written
// by another game version and the database starts empty.
int ZAFSDB_Init(const char* path);
void ZAFSDB_Destroy();
// After ZAFSDB_Init gave 2: the version text the old file carried.
const std::string& ZAFSDB_PreviousGameVersion();

// Each GetObject is paired with one ReleaseObject (or Invalidate...), which
// drops records that hold nothing and writes the database when it changed.
ZAFSDB_Record* ZAFSDB_GetObject(const char* path, int create);
void ZAFSDB_ReleaseObject(ZAFSDB_Record* record);
void ZAFSDB_InvalidateDataAndReleaseObject(ZAFSDB_Record* record);

// True when the path or one of its folders is marked deleted.
BOOL ZAFSDB_ObjectIsDeleted(const char* path);
BOOL ZAFSDB_IsDeleted(const ZAFSDB_Record* record);
// Frees everything below the record; its data becomes the deletion mark.
void ZAFSDB_AddDeleted(ZAFSDB_Record* record);
// Names of the record's deleted children, each NUL-terminated, then an
// empty name. Allocated with malloc; the caller frees it.
char* ZAFSDB_GetListOfDeletedElementsInFolder(const ZAFSDB_Record* record);
BOOL ZAFSDB_IsNameOnNameList(const char* list, const char* name);

void ZAFSDB_AddAttributes(ZAFSDB_Record* record, DWORD attributes);
void ZAFSDB_AddCreationTime(ZAFSDB_Record* record, FILETIME time);
void ZAFSDB_AddModificationTime(ZAFSDB_Record* record, FILETIME time);
void ZAFSDB_RemoveAttributes(ZAFSDB_Record* record);
void ZAFSDB_RemoveCreationTime(ZAFSDB_Record* record);
void ZAFSDB_RemoveModificationTime(ZAFSDB_Record* record);
BOOL ZAFSDB_GetAttributes(const ZAFSDB_Record* record, DWORD* attributes);
BOOL ZAFSDB_GetCreationTime(const ZAFSDB_Record* record, FILETIME* time);
BOOL ZAFSDB_GetModificationTime(const ZAFSDB_Record* record, FILETIME* time);
