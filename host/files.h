// Host files and folders, in host path form ("/a/b"). Files the runtime
// creates belong to the user: 0644 for files, 0755 for folders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct PathInfo {
    bool exists = false;
    bool isFolder = false;
    bool readable = false;
};

// Follows symbolic links, as opening the path would.
PathInfo QueryPath(const char* path);

// Creates one folder level; an existing folder counts as success.
bool CreateFolder(const char* path);
// Creates the folder and any missing parents.
bool CreateFolders(const char* path);

// Removes the folder's contents, never following a symbolic link: a link is
// removed as the link itself. The folder itself stays. Returns false when
// something could not be removed.
bool EmptyFolder(const char* path);

// A host file opened for writing, truncated on open. Not thread-safe:
// callers that share one serialise their writes.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool Create(const char* path);
    bool IsOpen() const { return mDescriptor >= 0; }
    // Writes all bytes unless the host refuses; returns the count written.
    long Write(const void* data, size_t size);
    void Close();

private:
    int mDescriptor = -1;
};

// Writes a whole file at once: a temporary beside it, then a rename, so
// readers never see half a file.
bool WriteFileAtomically(const char* path, const void* data, size_t size);

} // namespace host

namespace host {

// Makes `path` an empty folder: a folder is emptied, a file or a symbolic
// link in its place is removed (never followed), and the folder is created.
bool ResetFolder(const char* path);

} // namespace host

namespace host {

enum class FileRead { Done, Missing, Failed };

// The whole content of a file. Missing: there is no object at the path.
FileRead ReadWholeFile(const char* path, std::vector<uint8_t>* content);

// Writes a whole file (created or truncated, never through a symbolic
// link) and flushes it to the disk before returning. A private file is
// readable by its owner only (0600), any other 0644.
bool WriteWholeFile(const char* path, const void* data, size_t size, bool privateToUser);

// Moves a file or folder to a new name, replacing a file there.
bool RenameObject(const char* from, const char* to);
// Removes a file; a missing file counts as removed.
bool RemoveFile(const char* path);
// Whether anything is at the path, a dangling symbolic link included.
bool ObjectExists(const char* path);

} // namespace host
