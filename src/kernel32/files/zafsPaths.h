// Paths of the archive layer. The game's drive C: is the host root; every
// operation works on absolute paths: host form, '/' separated, simplified,
// under 1024 bytes. Only two host trees are ever touched: the archive folder
// (read) and the game data folder (read and write), where the archive
// folder's writes are redirected. Callers hold the archive layer's lock.
#pragma once

#include "common/wintypes.h"
#include "host/files.h"

#include <cstddef>
#include <string>

constexpr size_t kZafsPathSize = 1024;

// Normalises in place: '\' becomes '/', repeated separators and "." go,
// every ".." removes the name before it (a trailing one too) and stops at
// the root, a trailing "/" goes from paths longer than 3 characters.
void ZAFS_SimplifyPath(char* path);

// A Windows or host path made absolute against the current directory into
// `out` (kZafsPathSize bytes); the length, or 0 for an empty path or one
// too long.
int ZAFS_GetAbsolutePath(const char* path, char* out);

// The Windows view of the current directory ("C:\..."); 0 when it does not
// fit in `size` bytes with its terminator (nothing written).
BOOL ZAFS_GetCurrentDirectory(char* buffer, int size);
// Sets an absolute path the caller has checked to be a folder.
void ZAFS_Int_SetCurrentDirectoryPath(const char* absolutePath);
const char* ZAFS_Int_CurrentDirectory();

// The archive folder, set when the archive is mounted (empty before).
void ZAFS_Int_SetArchiveFolder(const char* hostFolder);
const char* ZAFS_Int_ArchiveFolder();
// The game data folder, the only tree the layer writes to.
const char* ZAFS_Int_WriteRoot();

// Redirections: registered before mount, prepared once the archive folder
// is known. Relative sources are taken below the archive folder.
void ZAFS_Config_RedirectPath(const char* sourcePath, const char* targetPath, int deleteOnVersionChange);
void ZAFS_Config_Prepare();
// Keeps the old contents of every redirection target marked for it under
// "<target>.<old version>" and leaves an empty target.
void ZAFS_Config_HandleGameVersionChange(const char* oldVersion);

// The redirected host path of an absolute path: the target folder followed
// by the caller's rest of the path. `rest` points at the first character
// below the target, or is null when the path is the redirected folder.
BOOL GetRedirectionPath(const char* absolutePath, char* out, char** rest);
// Whether the path lies in the game data folder or in the archive folder
// (the folder itself or below it: "<folder>Evil" is outside).
BOOL CheckReadPathAllowed(const char* absolutePath);
BOOL CheckWritePathAllowed(const char* absolutePath);

// The path inside the archive ("/" for the archive folder itself); its
// length, 0 when the path is outside the archive folder.
int ZAFS_PathToPathInArchive(const char* absolutePath, char* out);

void ZAFS_Hint_ContentsOfFolderWillNotChange(const char* path);
// 1: the path is a static folder or inside one; 2: its direct parent; 0.
int ZAFS_GivenFolderIsStatic(const char* path, int endsWithSlash);

// A name ending in ".exe", ".dll" or ".ax": only ever read from the archive.
bool ZAFS_IsExecutablePath(const char* path);
// Windows' device names, with any extension and in any folder: the last
// name's part before its first '.' (trailing blanks dropped) is NUL, CON,
// CONOUT$, CONIN$, PRN, AUX, COM1-COM9 or LPT1-LPT9. Never a host file.
enum class ZafsDevice { None, Null, ConsoleOutput, Other };
ZafsDevice ZAFS_DeviceName(const char* name);

// Game names become the layer's UTF-8 exactly once: wide names as given,
// ANSI names from the ANSI code page. The length, or -1 when the name
// cannot be converted or does not fit `size` bytes.
int ZAFS_NameFromWide(const WCHAR* name, char* out, size_t size);
int ZAFS_NameFromAnsi(const char* name, char* out, size_t size);

// The host path of a file the game names, for readers that open host files
// themselves (movies): made absolute, without the layer's redirections, so
// a file that exists only inside the packed archive is not found there.
// Empty for a null name or one that cannot be a path.
std::string ZAFS_HostPathOfName(const WCHAR* name);
// The code-page conversion behind ZAFS_NameFromAnsi, provided by the code
// page area; a stand-in reads the bytes as Windows-1252.
int Qin_Int_AnsiToUtf8(const char* text, char* out, size_t size);

// A host path proven to lie in one of the layer's trees: the tree's folder
// as configured, then the rest below it. Only the checks below make one,
// and only these reach the host.
class ZafsHostPath {
public:
    // Only the terminator: a path is made on every open, and clearing the
    // whole buffer each time costs more than the rest of the making.
    ZafsHostPath() { mText[0] = '\0'; }
    const char* Text() const { return mText; }
    const std::string& Root() const { return *mRoot; }
    // Below the root, without a leading '/'; "" for the root itself.
    const char* Rest() const;
    // Rewrites the rest to the case the host stores; false when a name on
    // the way is missing. `knownType` (when given) receives the last name's
    // type when the layer's listings know it, else Missing.
    bool CorrectCase(host::ObjectType* knownType = nullptr);

private:
    friend struct ZafsPathChecks; // the only maker, in zafsPaths.cpp
    friend bool ZAFS_Int_WithSuffix(const ZafsHostPath&, const char*, ZafsHostPath*);
    friend bool ZAFS_Int_Parent(const ZafsHostPath&, ZafsHostPath*);
    friend bool ZAFS_Int_Child(const ZafsHostPath&, const char*, ZafsHostPath*);
    char mText[kZafsPathSize];
    const std::string* mRoot = &kNoRoot; // one of the trees' folders, kept for the run
    static inline const std::string kNoRoot;
};

// The checked forms of an absolute path: in a read tree, its redirected
// copy, or in the write tree. False (nothing made) outside them, when the
// result is too long, or when the last name is the null device's.
bool ZAFS_Int_ReadPath(const char* absolutePath, ZafsHostPath* out);
bool ZAFS_Int_RedirectedPath(const char* absolutePath, ZafsHostPath* out);
bool ZAFS_Int_WritePath(const char* absolutePath, ZafsHostPath* out);
// A sibling of a checked path: its last name followed by `suffix` (the name
// shortened to keep within the host's 255 bytes). False for a tree's root.
bool ZAFS_Int_WithSuffix(const ZafsHostPath& path, const char* suffix, ZafsHostPath* out);
// The folder holding a checked path; false for a tree's root.
bool ZAFS_Int_Parent(const ZafsHostPath& path, ZafsHostPath* out);
// The checked path of a name inside a checked folder.
bool ZAFS_Int_Child(const ZafsHostPath& folder, const char* name, ZafsHostPath* out);

// Host access for checked paths; a symbolic link below the tree's folder is
// never followed.
host::FileError ZAFS_Int_StatHostObject(const ZafsHostPath& path, host::ObjectStatus* status);
host::File ZAFS_Int_OpenHostObject(const ZafsHostPath& path, unsigned openFlags, host::FileError* error);

// Forgets the configuration, for tests.
void ZafsPaths_Reset();
