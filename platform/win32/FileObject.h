// The open file behind a file handle, for this layer's own functions (file
// mappings, for one, map views of it).
#pragma once

#include "win32/Handles.h"
#include "win32/WinTypes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace win32 {

// Identifies a file independently of its name.
struct FileKey {
    uint64_t device;
    uint64_t inode;
    bool operator==(const FileKey&) const = default;
};

class FileObject : public HandleObject {
public:
    // Takes over the descriptor. The object has already been entered in the
    // share table under the key; the destructor takes it out again, deletes
    // the file when asked to and closes the descriptor. type is what
    // GetFileType answers (FILE_TYPE_DISK...): an open file's type never
    // changes, so it is taken once, from the open's own status query.
    FileObject(int descriptor, DWORD access, FileKey key, DWORD type, std::string nativePath, bool deleteOnClose);
    ~FileObject() override;

    int Descriptor() const { return descriptor_; }
    bool CanRead() const;
    bool CanWrite() const;
    bool CanWriteAttributes() const;
    const std::string& NativePath() const { return nativePath_; }
    DWORD Type() const { return type_; }

private:
    const int descriptor_;
    const DWORD access_;
    const FileKey key_;
    const DWORD type_;
    const std::string nativePath_;
    const bool deleteOnClose_;
};

// The file object of a handle; null with ERROR_INVALID_HANDLE when the
// handle is not an open file.
std::shared_ptr<FileObject> LookupFile(HANDLE file);

// Moves the finished temporary written through `descriptor` over the native
// path `target` as MoveFileExW does with MOVEFILE_REPLACE_EXISTING (a
// read-only target, or one held open without sharing delete, is refused),
// by detail::PutTemporaryInPlace. ERROR_SUCCESS, or why not.
DWORD MoveTemporaryOver(int descriptor, const std::string& temporary, const std::string& target);

} // namespace win32
