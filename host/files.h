// Host files and folders, in host path form ("/a/b"). Files the runtime
// creates belong to the user: 0644 for files, 0755 for folders.
#pragma once

#include <cstddef>
#include <string>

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
