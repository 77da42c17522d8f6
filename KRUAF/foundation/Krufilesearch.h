// Walking folders for files: TKRUFileSearch, its result records and the file
// records the file utilities share with it.
//
// A search visits every file of every folder for every include mask, in list
// order, optionally descending into subfolders. Symbolic links are reported
// as entries (to OnFile and the results) and never descended, so a walk ends
// on a tree with link cycles and never leaves it through a link.
#pragma once

#include "foundation/kruTypes.h"
#include "rtl/Closure.h"
#include "rtl/DateTime.h"
#include "rtl/Format.h"
#include "rtl/SearchRec.h"
#include "rtl/Set.h"
#include "rtl/UString.h"
#include "win32/FindFile.h"

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <span>

namespace Nkruaf {

enum TKRUFileAttribute { fatDirectory, fatArchive, fatHidden, fatNormal, fatReadOnly, fatSystem, fatTemporary };
using TKRUFileAttributes = rtl::Set<TKRUFileAttribute, fatDirectory, fatTemporary>;

// Each of the seven Win32 bits present adds its member; other bits are ignored.
TKRUFileAttributes FileAttributesFromWord(win32::DWORD attributes);
// The bits of every member but fatDirectory, which is never turned back.
win32::DWORD FileAttributesToWord(const TKRUFileAttributes& attributes);

struct TKRUFileDetails {
    TKRUFileDetails() = default;
    // The record of the file; the defaults when it cannot be read.
    explicit TKRUFileDetails(const rtl::UnicodeString& path);

    void Swap(TKRUFileDetails& other);

    TKRUFileAttributes Attributes;
    rtl::TDateTime CreationTime = 0; // UTC, like the two below
    rtl::TDateTime LastAccessTime = 0;
    rtl::TDateTime LastWriteTime = 0;
    std::uint64_t Size = 0;
};

// False (the record untouched) when the path's attributes cannot be read.
bool GetFileDetails(const rtl::UnicodeString& path, TKRUFileDetails* details);
// The shell's PathMatchSpecW, bound from Shlwapi.dll for the call: letters
// ignore case, "*.*" matches every name. False when it cannot be bound.
bool FileNameMatchesMask(const rtl::UnicodeString& name, const rtl::UnicodeString& mask);
// format with text as its one string argument.
rtl::UnicodeString FormatWithArgs(const rtl::UnicodeString& format, const rtl::UnicodeString& text);
// format filled from an argument list, as rtl::Format fills it.
inline rtl::UnicodeString FormatWithArgs(const rtl::UnicodeString& format, std::span<const rtl::TVarRec> arguments)
{
    return rtl::Format(format, arguments);
}
inline rtl::UnicodeString FormatWithArgs(const rtl::UnicodeString& format,
                                         std::initializer_list<rtl::TVarRec> arguments)
{
    return rtl::Format(format, arguments);
}

enum TKRUSearchAttribute {
    satReadOnly, satHidden, satSysFile, satDirectory, satArchive, satSymLink, satNormal, satTemporary
};
using TKRUSearchAttributes = rtl::Set<TKRUSearchAttribute, satReadOnly, satTemporary>;

struct TKRUExcludedFolderItem {
    TKRUExcludedFolderItem() = default;
    TKRUExcludedFolderItem(const rtl::UnicodeString& folder, bool withSubfolders)
        : Folder(folder), WithSubfolders(withSubfolders)
    {
    }
    void Swap(TKRUExcludedFolderItem& other);

    rtl::UnicodeString Folder; // as given
    bool WithSubfolders = true;
};

// Include masks are ordered by their UTF-16 code units.
struct TKRUMaskLess {
    bool operator()(const rtl::UnicodeString& a, const rtl::UnicodeString& b) const { return a.str() < b.str(); }
};

using TKRUExcludedFolderItems = std::deque<TKRUExcludedFolderItem>;
using TKRUExcludedFolders = std::map<rtl::UnicodeString, TKRUExcludedFolderItems, TKRUMaskLess>;

class TKRUSearchResult {
public:
    TKRUSearchResult(const rtl::UnicodeString& path, const win32::WIN32_FIND_DATAW& findData);

    void Swap(TKRUSearchResult& other);

    rtl::UnicodeString GetFullName() const { return Path + Name; }
    rtl::UnicodeString GetDOSName() const;
    std::uint64_t GetSize() const { return Details.Size; }
    void SetSize(std::uint64_t value) { Details.Size = value; }
    rtl::TDateTime GetCreationTime() const { return Details.CreationTime; }
    void SetCreationTime(rtl::TDateTime value) { Details.CreationTime = value; }
    rtl::TDateTime GetLastAccessTime() const { return Details.LastAccessTime; }
    void SetLastAccessTime(rtl::TDateTime value) { Details.LastAccessTime = value; }
    rtl::TDateTime GetLastWriteTime() const { return Details.LastWriteTime; }
    void SetLastWriteTime(rtl::TDateTime value) { Details.LastWriteTime = value; }
    const TKRUFileAttributes& GetAttributes() const { return Details.Attributes; }
    void SetAttributes(const TKRUFileAttributes& value) { Details.Attributes = value; }
    // Tested against the attribute word without the directory bit.
    bool GetHasAttribute(int bits) const;

    // Orders by descending full name.
    bool operator<(const TKRUSearchResult& other) const;

    rtl::UnicodeString Path; // the folder, with its trailing delimiter
    rtl::UnicodeString Name;
    TKRUFileDetails Details;
};

struct TKRUSearchResultSortFileName {
    bool operator()(const TKRUSearchResult& a, const TKRUSearchResult& b) const;
};
struct TKRUSearchResultSortCreationTime {
    bool operator()(const TKRUSearchResult& a, const TKRUSearchResult& b) const;
};
struct TKRUSearchResultSortLastAccessTime {
    bool operator()(const TKRUSearchResult& a, const TKRUSearchResult& b) const;
};
struct TKRUSearchResultSortLastWriteTime {
    bool operator()(const TKRUSearchResult& a, const TKRUSearchResult& b) const;
};

using TKRUSearchResults = std::deque<TKRUSearchResult>;
using TKRUMaskedFileResults = std::map<rtl::UnicodeString, TKRUSearchResults, TKRUMaskLess>;

class TKRUFileSearch;

using TKRUFolderEvent = rtl::Closure<void(TKRUFileSearch* Sender, const rtl::UnicodeString& Folder,
                                          rtl::TSearchRec* Record, void* UserData, bool& Skip)>;
using TKRUFolderDoneEvent = rtl::Closure<void(TKRUFileSearch* Sender, const rtl::UnicodeString& Folder)>;
using TKRUFileEvent = rtl::Closure<void(TKRUFileSearch* Sender, const rtl::UnicodeString& FileName,
                                        rtl::TSearchRec* Record, void* UserData, bool& Skip)>;
using TKRUStepEvent = rtl::Closure<void(TKRUFileSearch* Sender, TKRUFileSearch* Search)>;

class TKRUFileSearch {
public:
    TKRUFileSearch();
    TKRUFileSearch(const TKRUFileSearch&) = delete;
    TKRUFileSearch& operator=(const TKRUFileSearch&) = delete;

    rtl::TStrings* GetIncludeFileMask() const { return IncludeFileMask.Get(); }
    rtl::TStrings* GetExcludeFileMask() const { return ExcludeFileMask.Get(); }
    rtl::TStrings* GetIncludeFolders() const { return IncludeFolders.Get(); }

    // EKRUException "'<mask>' is not in the list of included masks" when the
    // mask is not an include mask. An existing item gets the new flag.
    void AddExcludeFolder(const rtl::UnicodeString& mask, const rtl::UnicodeString& folder, bool withSubfolders);
    // For every include mask.
    void AddExcludeFolder(const rtl::UnicodeString& folder, bool withSubfolders);
    void RemoveExcludeFolder(const rtl::UnicodeString& mask, const rtl::UnicodeString& folder);

    // EKRUInvalidParameter for a value that is not one of the eight.
    static TKRUSearchAttribute ConvertToSearchAttribute(int faValue);
    // faNormal alone replaces the set with {satNormal}, faAnyFile with every
    // member but satNormal.
    void AddSearchAttribute(int faValue);
    // faNormal and faAnyFile empty the set.
    void RemoveSearchAttribute(int faValue);

    // False only when aborted. EKRUInvalidParameter for an empty folder.
    bool Execute(void* userData);
    bool SearchDirectory(const rtl::UnicodeString& folder, const rtl::UnicodeString& mask, void* userData);
    // Case-insensitive (ASCII); an item with subfolders also matches any
    // folder text that contains it.
    bool FolderIsExcluded(const rtl::UnicodeString& mask, const rtl::UnicodeString& folder, bool* withSubfolders) const;
    void Abort() { Aborted = true; }

    bool Aborted = false;
    bool Recursive = true;
    TKRUStringList IncludeFileMask;
    TKRUStringList ExcludeFileMask;
    TKRUStringList IncludeFolders;
    TKRUExcludedFolders ExcludedFolders;
    bool StoreResults = true;
    TKRUSearchAttributes SearchAttributes;
    TKRUMaskedFileResults Results;

    TKRUFolderEvent OnFolder;
    TKRUFolderDoneEvent OnFolderDone;
    TKRUFileEvent OnFile;
    TKRUStepEvent OnStep;

private:
    int AttributeMask() const;
};

// One folder, one mask. The results replace *results only when the search
// was not aborted. EKRUInvalidParameter for a null results pointer.
bool FindFiles(const rtl::UnicodeString& folder, const rtl::UnicodeString& mask, bool recursive,
               TKRUMaskedFileResults* results);

} // namespace Nkruaf
