// Files, folders, paths and volumes: queries, single-file operations, folder
// operations built on TKRUFileSearch, and path helpers.
//
// File-system queries report failure as false or an empty text; only invalid
// arguments raise. The folder operations refuse an empty path and the root
// of the file system.
#pragma once

#include "foundation/Krufilesearch.h"
#include "foundation/kruTypes.h"
#include "rtl/DateTime.h"
#include "rtl/Lists.h"
#include "rtl/Set.h"
#include "rtl/SysUtils.h"
#include "rtl/UString.h"

#include <cstdint>

namespace Nkruaf {

// ---------------------------------------------------------------- file queries

// False for a folder, a missing file or an unreachable path; never raises.
using rtl::FileExists;
// Opens the file for reading (read and write shared) and asks its size.
// EKRUWin32Exception "Unable to determine file size" when it cannot be
// opened or sized (code 6 for a file that could not be opened).
std::int64_t FileSize(const rtl::UnicodeString& path);

bool FileIsHidden(const rtl::UnicodeString& path);
bool FileIsReadOnly(const rtl::UnicodeString& path);
// INVALID_FILE_ATTRIBUTES for a missing path.
win32::DWORD GetFileAttributesW(const rtl::UnicodeString& path);
// The set is emptied first and stays empty on failure. EKRUInvalidParameter
// for a null set.
bool GetFileAttributesW(const rtl::UnicodeString& path, TKRUFileAttributes* attributes);
// fatDirectory is not part of what is set.
bool SetFileAttributesW(const rtl::UnicodeString& path, const TKRUFileAttributes& attributes);
bool FileHasAttribute(const rtl::UnicodeString& path, TKRUFileAttribute attribute);
bool DirExists(const rtl::UnicodeString& path);

// ------------------------------------------------------------ file operations

// Deletes the file (to the trash when allowUndo). The name is taken
// literally, wildcards included; a path longer than MAX_PATH is refused.
bool DeleteFileW(const rtl::UnicodeString& path, bool allowUndo);
bool MoveFileW(const rtl::UnicodeString& source, const rtl::UnicodeString& target, bool replaceExisting,
               bool delayUntilReboot);
// On a sharing violation with a reboot flag, the source is copied to a
// temporary file whose move onto the target is scheduled for the next
// restart: the result is false and *rebootRequired true. When scheduling
// fails the temporary copy is removed.
bool CopyFileW(const rtl::UnicodeString& source, const rtl::UnicodeString& target, bool failIfExists,
               bool* rebootRequired);
// Stamps are local times; a cNullDate stamp is left unchanged.
bool SetFileTimestamp(const rtl::UnicodeString& path, rtl::TDateTime creation, rtl::TDateTime lastAccess,
                      rtl::TDateTime lastWrite);

// ---------------------------------------------------------- folder operations

// Creates the folder with every missing parent; true when it exists after.
using rtl::ForceDirectories;
// Deletes every file under path (the whole subtree when recursive) and
// removes every visited folder after its content, the root itself only when
// removeRoot. Deletion works relative to open folders and never follows a
// symbolic link: a link is removed as a link, its target survives. Read-only
// files are not deleted. On failure the lists (when given) receive the files
// and folders that could not be removed and the result is false.
bool CleanDirectory(const rtl::UnicodeString& path, bool recursive, bool removeRoot, rtl::TStrings* failedFiles,
                    rtl::TStrings* failedFolders);
// Deletes the files matching mask whose last write is earlier than olderThan.
// olderThan is compared with the files' UTC write times, so pass a UTC time.
// failed (cleared first) receives the names of files that stayed.
bool PurgeFiles(const rtl::UnicodeString& mask, const rtl::UnicodeString& folder, bool recursive,
                rtl::TDateTime olderThan, rtl::TStrings* failed);
// Copies (over existing targets) or moves (never over them) the files
// matching mask, keeping their place below the folder. False when nothing
// matched; EKRUFileFolderException at the first file or folder that fails.
// The trailing flags have no effect.
bool CopyFiles(const rtl::UnicodeString& sourceFolder, const rtl::UnicodeString& targetFolder,
               const rtl::UnicodeString& mask, bool recursive, bool, bool, bool*);
bool MoveFiles(const rtl::UnicodeString& sourceFolder, const rtl::UnicodeString& targetFolder,
               const rtl::UnicodeString& mask, bool recursive, bool, bool);

// ------------------------------------------------------------ paths and folders

rtl::UnicodeString GetWindowsDirectoryW(bool withTrailingDelimiter);
rtl::UnicodeString GetSystemDirectoryW(bool withTrailingDelimiter);
rtl::UnicodeString GetTempDirectory(bool withTrailingDelimiter);
rtl::UnicodeString GetParentDirectory(const rtl::UnicodeString& path, bool withTrailingDelimiter);
// The folder of the running program.
rtl::UnicodeString GetApplicationPath(bool withTrailingDelimiter);
// The shell's folder for csidl (the default user's with defaultUser), bound
// from Shell32.dll; empty on any failure.
rtl::UnicodeString GetSpecialFolder(int csidl, bool defaultUser);
// The path with a leading folder replaced by its environment variable
// ("%HOME%/notes"), bound from Shlwapi.dll; empty on failure.
rtl::UnicodeString PathUnexpandToEnvString(const rtl::UnicodeString& path);
// EKRUWin32Exception when the path cannot be converted.
rtl::UnicodeString GetLongPathNameW(const rtl::UnicodeString& path);
rtl::UnicodeString GetShortPathNameW(const rtl::UnicodeString& path);

// No character of cInvalidFileNameChar.
bool IsValidFileName(const rtl::UnicodeString& name);
// Every invalid character replaced by replacement.
rtl::UnicodeString MakeValidFileName(const rtl::UnicodeString& name, const rtl::UnicodeString& replacement);

// Splits fileName below baseFolder: the folders between them go in front of
// what *folders holds, shallowest first, the name into *name. With maxFolders
// above 0 the deepest folders are joined so that at most that many entries
// are added. EKRUException "Invalid base folder" when fileName does not lie
// below baseFolder (ignoring case).
void SplitFileName(const rtl::UnicodeString& baseFolder, const rtl::UnicodeString& fileName, TKRUStringList* folders,
                   rtl::UnicodeString* name, unsigned maxFolders);
// relative resolved component by component against base: ".." climbs (never
// above the root), "." stays. Exception "Invalid Path" when relative holds ':'.
rtl::UnicodeString ResolveRelativePath(const rtl::UnicodeString& base, const rtl::UnicodeString& relative,
                                       bool withTrailingDelimiter = false);

// The path of the file open under the handle, found by mapping a byte of it
// and asking which file the view belongs to (Kernel32.dll's
// GetMappedFileNameW, else Psapi.dll's). Empty on failure; EKRUException
// "Cannot map a file with a zero length" for an empty file.
rtl::UnicodeString GetFileNameFromHandle(win32::HANDLE file);

// Owns one mapped view of a file mapping and unmaps it.
class TKRUMapViewOfFileGuard {
public:
    TKRUMapViewOfFileGuard() = default;
    TKRUMapViewOfFileGuard(const TKRUMapViewOfFileGuard&) = delete;
    TKRUMapViewOfFileGuard& operator=(const TKRUMapViewOfFileGuard&) = delete;
    ~TKRUMapViewOfFileGuard() { Reset(nullptr, 0, 0, 0, 0); }

    // Unmaps the held view, then maps a new one when mapping is not null.
    // Returns the held view, null when mapping failed or none was asked for.
    void* Reset(win32::HANDLE mapping, win32::DWORD desiredAccess, win32::DWORD offsetHigh, win32::DWORD offsetLow,
                win32::SIZE_T bytes);
    void* Get() const { return view_; }

private:
    void* view_ = nullptr;
};

// ------------------------------------------------------------------- volumes

enum TKRUVolumeAttribute {
    vatCasePreservedNames, vatCaseSensitiveSearch, vatFileCompression, vatNamedStreams, vatPersistentAcls,
    vatReadOnlyVolume, vatSequentialWriteOnce, vatSupportsEncryption, vatSupportsObjectIds,
    vatSupportsReparsePoints, vatSupportsSparseFiles, vatSupportsTransactions, vatUnicodeOnDisk,
    vatVolumeIsCompressed, vatVolumeQuotas
};
using TKRUVolumeAttributes = rtl::Set<TKRUVolumeAttribute, vatCasePreservedNames, vatVolumeQuotas>;

// False (the set untouched) when the volume cannot be read;
// EKRUInvalidParameter for a null set.
bool GetVolumeAttributes(char16_t drive, TKRUVolumeAttributes* attributes);
bool VolumeHasAttribute(char16_t drive, TKRUVolumeAttribute attribute);

} // namespace Nkruaf
