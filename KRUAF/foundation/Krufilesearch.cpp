/*
 * Walks folders for files that match masks, and turns Win32 attribute words, times and sizes into
 * records. Execute calls SearchDirectory for each pair of folder and mask; that lists the folder
 * once, handles its subfolders, then reports matching files to the events and stores them in
 * Results under the mask. The Aborted flag is shared by all levels of the recursion, so a closure
 * can end the walk by setting it. FindFiles wraps one such search for a single folder and mask.
 */
#include "foundation/Krufilesearch.h"

#include "foundation/Kruexceptionstrings.h"
#include "foundation/Krudatetimeutils.h"
#include "foundation/Krudynshlwapi.h"
#include "foundation/Krustrutils.h"
#include "foundation/kruCoreExceptions.h"
#include "rtl/Format.h"
#include "rtl/ResString.h"
#include "rtl/SysUtils.h"
#include "win32/FileApi.h"
#include "win32/FindFile.h"

#include <utility>
#include <deque>

namespace Nkruaf {

using rtl::UnicodeString;

namespace {

struct AttributeBit {
    TKRUFileAttribute member;
    win32::DWORD bit;
};

// Both conversions between attribute words and sets walk this table, so a new attribute needs one
// row here.
constexpr AttributeBit kAttributeBits[] = {
    {fatDirectory, win32::FILE_ATTRIBUTE_DIRECTORY}, {fatArchive, win32::FILE_ATTRIBUTE_ARCHIVE},
    {fatHidden, win32::FILE_ATTRIBUTE_HIDDEN},       {fatNormal, win32::FILE_ATTRIBUTE_NORMAL},
    {fatReadOnly, win32::FILE_ATTRIBUTE_READONLY},   {fatSystem, win32::FILE_ATTRIBUTE_SYSTEM},
    {fatTemporary, win32::FILE_ATTRIBUTE_TEMPORARY},
};

// Indexed by TKRUSearchAttribute, so the order must follow that enum: satReadOnly is entry 0 and
// satTemporary entry 7.
constexpr int kSearchAttributeValues[] = {rtl::faReadOnly,  rtl::faHidden,    rtl::faSysFile, rtl::faDirectory,
                                          rtl::faArchive,   rtl::faSymLink,   rtl::faNormal,  rtl::faTemporary};

std::uint64_t SizeOf(win32::DWORD high, win32::DWORD low)
{
    // Widened before the shift, because shifting a 32-bit value by 32 is undefined. High 1 and low
    // 5 give 4294967301.
    return (std::uint64_t(high) << 32) | low;
}

bool IsLink(const rtl::TSearchRec& f)
{
    // The reparse bit also covers junctions, so they too are not descended.
    return (f.FindData.dwFileAttributes & win32::FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// These two name the folder itself and its parent; descending into them would never end.
bool IsDotEntry(const UnicodeString& name)
{
    return name == u"." || name == u"..";
}

// Closes the listing also when a closure throws.
class SearchRecGuard {
public:
    // Build it only after FindFirst has succeeded, since the destructor closes the record
    // unconditionally.
    explicit SearchRecGuard(rtl::TSearchRec& f) : f_(f) {}
    ~SearchRecGuard() { rtl::FindClose(f_); }
    // A copy would close the same listing twice.
    SearchRecGuard(const SearchRecGuard&) = delete;
    SearchRecGuard& operator=(const SearchRecGuard&) = delete;

private:
    rtl::TSearchRec& f_;
};

} // namespace

TKRUFileAttributes FileAttributesFromWord(win32::DWORD attributes)
{
    TKRUFileAttributes set;
    for (const AttributeBit& a : kAttributeBits)
        if (attributes & a.bit)
            set << a.member;
    return set;
}

win32::DWORD FileAttributesToWord(const TKRUFileAttributes& attributes)
{
    win32::DWORD word = 0;
    for (const AttributeBit& a : kAttributeBits)
        if (a.member != fatDirectory && attributes.Contains(a.member))
            word |= a.bit;
    return word;
}

TKRUFileDetails::TKRUFileDetails(const UnicodeString& path)
{
    GetFileDetails(path, this);
}

void TKRUFileDetails::Swap(TKRUFileDetails& other)
{
    // std::swap works by moving whole objects and does not call this method, so there is no
    // recursion.
    std::swap(*this, other);
}

// The details pointer must not be null; it is written without a test.
bool GetFileDetails(const UnicodeString& path, TKRUFileDetails* details)
{
    win32::WIN32_FILE_ATTRIBUTE_DATA data;
    if (!win32::GetFileAttributesExW(path.c_str(), win32::GetFileExInfoStandard, &data))
        return false;
    details->Attributes = FileAttributesFromWord(data.dwFileAttributes);
    details->CreationTime = FileTimeToDateTime(data.ftCreationTime, false);
    details->LastAccessTime = FileTimeToDateTime(data.ftLastAccessTime, false);
    details->LastWriteTime = FileTimeToDateTime(data.ftLastWriteTime, false);
    details->Size = SizeOf(data.nFileSizeHigh, data.nFileSizeLow);
    return true;
}

bool FileNameMatchesMask(const UnicodeString& name, const UnicodeString& mask)
{
    // A loader is built on each call, so a walk with exclude masks does this for every file and
    // mask it tests.
    TKRUShlwapi shlwapi;
    return shlwapi.PathMatchSpecW && shlwapi.PathMatchSpecW(name.c_str(), mask.c_str());
}

UnicodeString FormatWithArgs(const UnicodeString& format, const UnicodeString& text)
{
    return rtl::Format(format, {rtl::TVarRec(text)});
}

void TKRUExcludedFolderItem::Swap(TKRUExcludedFolderItem& other)
{
    std::swap(*this, other);
}

// ------------------------------------------------------------ search results

TKRUSearchResult::TKRUSearchResult(const UnicodeString& path, const win32::WIN32_FIND_DATAW& findData)
    : Path(path), Name(findData.cFileName)
{
    // The listing record already carries all of this, so the file is not queried again.
    Details.Attributes = FileAttributesFromWord(findData.dwFileAttributes);
    Details.CreationTime = FileTimeToDateTime(findData.ftCreationTime, false);
    Details.LastAccessTime = FileTimeToDateTime(findData.ftLastAccessTime, false);
    Details.LastWriteTime = FileTimeToDateTime(findData.ftLastWriteTime, false);
    Details.Size = SizeOf(findData.nFileSizeHigh, findData.nFileSizeLow);
}

void TKRUSearchResult::Swap(TKRUSearchResult& other)
{
    std::swap(*this, other);
}

UnicodeString TKRUSearchResult::GetDOSName() const
{
    return rtl::ExtractShortPathName(GetFullName());
}

bool TKRUSearchResult::GetHasAttribute(int bits) const
{
    // One shared bit is enough: asking for read-only or hidden is true for a file that is only
    // hidden.
    return (win32::DWORD(bits) & FileAttributesToWord(Details.Attributes)) != 0;
}

bool TKRUSearchResult::operator<(const TKRUSearchResult& other) const
{
    // The operands are exchanged, which turns the ascending comparison into a descending one.
    return KRUStringCompare(other.GetFullName(), GetFullName()) < 0;
}

bool TKRUSearchResultSortFileName::operator()(const TKRUSearchResult& a, const TKRUSearchResult& b) const
{
    return KRUStringCompare(a.GetFullName(), b.GetFullName()) < 0;
}

bool TKRUSearchResultSortCreationTime::operator()(const TKRUSearchResult& a, const TKRUSearchResult& b) const
{
    // Equal times compare false both ways, as sorting requires, and leave the order of such files
    // open.
    return a.GetCreationTime().Val < b.GetCreationTime().Val;
}

bool TKRUSearchResultSortLastAccessTime::operator()(const TKRUSearchResult& a, const TKRUSearchResult& b) const
{
    return a.GetLastAccessTime().Val < b.GetLastAccessTime().Val;
}

bool TKRUSearchResultSortLastWriteTime::operator()(const TKRUSearchResult& a, const TKRUSearchResult& b) const
{
    return a.GetLastWriteTime().Val < b.GetLastWriteTime().Val;
}

// ----------------------------------------------------------------- the search

TKRUFileSearch::TKRUFileSearch()
{
    AddSearchAttribute(rtl::faAnyFile);
}

void TKRUFileSearch::AddExcludeFolder(const UnicodeString& mask, const UnicodeString& folder, bool withSubfolders)
{
    // Exclusions are kept per mask, so the include masks have to be added before the folders to
    // exclude.
    if (IncludeFileMask->IndexOf(mask) < 0)
        throw EKRUException(FormatWithArgs(rtl::LoadResString(E_FileMaskNotIncluded), mask));
    // Creates an empty list the first time a mask is used.
    TKRUExcludedFolderItems& items = ExcludedFolders[mask];
    for (TKRUExcludedFolderItem& item : items) {
        if (KRUStringCompare(item.Folder, folder) == 0) {
            item.WithSubfolders = withSubfolders;
            return;
        }
    }
    items.emplace_back(folder, withSubfolders);
}

void TKRUFileSearch::AddExcludeFolder(const UnicodeString& folder, bool withSubfolders)
{
    // Covers only the masks present now; one added later starts without these exclusions.
    for (int i = 0; i < IncludeFileMask->Count(); ++i)
        AddExcludeFolder(IncludeFileMask->Strings(i), folder, withSubfolders);
}

void TKRUFileSearch::RemoveExcludeFolder(const UnicodeString& mask, const UnicodeString& folder)
{
    TKRUExcludedFolderItems& items = ExcludedFolders[mask];
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (KRUStringCompare(it->Folder, folder) == 0) {
            // Erasing invalidates the iterator, so the loop must not go on.
            items.erase(it);
            return;
        }
    }
}

TKRUSearchAttribute TKRUFileSearch::ConvertToSearchAttribute(int faValue)
{
    for (int n = satReadOnly; n <= satTemporary; ++n)
        if (kSearchAttributeValues[n] == faValue)
            return TKRUSearchAttribute(n);
    throw EKRUInvalidParameter();
}

void TKRUFileSearch::AddSearchAttribute(int faValue)
{
    // faNormal must be caught here, as the last branch would add it to the set instead of
    // replacing the set. faAnyFile is not in the table, and converting it would throw.
    if (faValue == rtl::faNormal) {
        SearchAttributes.Clear() << satNormal;
    } else if (faValue == rtl::faAnyFile) {
        SearchAttributes.Clear();
        for (int n = satReadOnly; n <= satTemporary; ++n)
            if (n != satNormal)
                SearchAttributes << TKRUSearchAttribute(n);
    } else {
        SearchAttributes << ConvertToSearchAttribute(faValue);
    }
}

void TKRUFileSearch::RemoveSearchAttribute(int faValue)
{
    if (faValue == rtl::faNormal || faValue == rtl::faAnyFile)
        SearchAttributes.Clear();
    else
        SearchAttributes >> ConvertToSearchAttribute(faValue);
}

int TKRUFileSearch::AttributeMask() const
{
    int mask = 0;
    for (int n = satReadOnly; n <= satTemporary; ++n)
        if (SearchAttributes.Contains(TKRUSearchAttribute(n)))
            mask |= kSearchAttributeValues[n];
    return mask;
}

bool TKRUFileSearch::Execute(void* userData)
{
    // Cleared so that a search can run again after an abort. An Abort made before Execute
    // therefore has no effect.
    Aborted = false;
    Results.clear();
    // Every folder is walked anew for each mask: two folders and three masks give six walks. After
    // an abort, Results keeps what was found so far.
    for (int f = 0; f < IncludeFolders->Count(); ++f)
        for (int m = 0; m < IncludeFileMask->Count(); ++m)
            if (!SearchDirectory(IncludeFolders->Strings(f), IncludeFileMask->Strings(m), userData))
                return false;
    return true;
}

bool TKRUFileSearch::SearchDirectory(const UnicodeString& folder, const UnicodeString& mask, void* userData)
{
    // An empty folder would otherwise become "/" and walk the whole system.
    if (folder.IsEmpty())
        throw EKRUInvalidParameter(rtl::LoadResString(E_PathCannotBeEmpty));
    const UnicodeString dir = rtl::IncludeTrailingBackslash(folder);
    if (OnFolder) {
        bool skip = false;
        // The record is null here, also for subfolders reached by recursion.
        OnFolder(this, dir, nullptr, userData, skip);
        if (skip)
            return true;
    }
    // One listing serves both walks: the subfolders first, then the files
    // the mask selects, as a second listing with the mask would give them.
    std::deque<rtl::TSearchRec> entries;
    if (!Aborted) {
        rtl::TSearchRec f;
        // Lists everything instead of the mask, because a subfolder's name need not match it.
        if (rtl::FindFirst(dir + u"*.*", AttributeMask(), f) == 0) {
            // The guard closes the listing before the loops below run, so recursion holds no
            // listing open at each level and closures may change the folder without disturbing it.
            SearchRecGuard guard(f);
            do
                entries.push_back(f);
            while (rtl::FindNext(f) == 0);
        }
    }

    for (rtl::TSearchRec& f : entries) {
        if (Aborted)
            break;
        if (!IsDotEntry(f.Name) && (f.Attr & rtl::faDirectory) && !IsLink(f)) {
            const UnicodeString sub = dir + f.Name;
            bool withSubfolders = false;
            // Only an exclusion that covers subfolders prunes the branch. Otherwise the walk still
            // descends, and the test before the file loop decides about each folder's own files.
            if (FolderIsExcluded(mask, sub, &withSubfolders) && withSubfolders)
                continue;
            if (Recursive) {
                // A skipped subfolder returns true, so its siblings are still visited.
                Aborted = !SearchDirectory(sub, mask, userData);
            } else if (OnFolder) {
                // A skipped subfolder is passed over, as in a recursive walk.
                bool skip = false;
                OnFolder(this, sub, &f, userData, skip);
            }
        }
        // Steps once per entry, plain files included; the file loop below steps again for those
        // that match the mask.
        if (OnStep)
            OnStep(this, this);
    }

    if (!Aborted && !FolderIsExcluded(mask, dir, nullptr)) {
        // Looked up on the first stored file, so a mask without stored files gets no key in
        // Results.
        TKRUSearchResults* results = nullptr;
        for (rtl::TSearchRec& f : entries) {
            if (Aborted)
                break;
            // Links to folders are reported like files; real folders are not.
            if (!win32::MatchesWildcard(f.Name.view(), mask.view()) || ((f.Attr & rtl::faDirectory) && !IsLink(f)))
                continue;
            bool skip = false;
            // Stops at the first exclude mask that matches; OnFile is then not called for the
            // file.
            for (int i = 0; !skip && i < ExcludeFileMask->Count(); ++i)
                skip = FileNameMatchesMask(f.Name, ExcludeFileMask->Strings(i));
            if (!skip) {
                if (OnFile)
                    OnFile(this, dir + f.Name, &f, userData, skip);
                // OnFile can set skip to keep a file out of the results, and it is called even
                // when nothing is stored.
                if (!skip && StoreResults) {
                    if (!results)
                        results = &Results[mask];
                    // dir ends with its delimiter, which lets GetFullName simply join Path and
                    // Name.
                    results->emplace_back(dir, f.FindData);
                }
            }
            if (OnStep)
                OnStep(this, this);
        }
    }

    // Also called after an abort, but not for a folder that OnFolder skipped.
    if (OnFolderDone)
        OnFolderDone(this, dir);
    return !Aborted;
}

bool TKRUFileSearch::FolderIsExcluded(const UnicodeString& mask, const UnicodeString& folder,
                                      bool* withSubfolders) const
{
    // Set first, so the caller reads a defined value when nothing matches.
    if (withSubfolders)
        *withSubfolders = false;
    const auto entry = ExcludedFolders.find(mask);
    if (entry == ExcludedFolders.end())
        return false;
    const UnicodeString upperFolder = rtl::UpperCase(folder);
    for (const TKRUExcludedFolderItem& item : entry->second) {
        const UnicodeString upperItem = rtl::UpperCase(item.Folder);
        // With subfolders, an item "C:\TMP" matches "C:\TMP\X" and, being a plain text test,
        // "C:\TMP2" as well. The first matching item decides the flag.
        if (KRUStringCompare(upperItem, upperFolder) == 0 || (item.WithSubfolders && upperFolder.Pos(upperItem) > 0)) {
            if (withSubfolders)
                *withSubfolders = item.WithSubfolders;
            return true;
        }
    }
    return false;
}

bool FindFiles(const UnicodeString& folder, const UnicodeString& mask, bool recursive, TKRUMaskedFileResults* results)
{
    if (!results)
        throw EKRUInvalidParameter();
    TKRUFileSearch search;
    search.IncludeFileMask->Add(mask);
    search.IncludeFolders->Add(folder);
    search.Recursive = recursive;
    search.StoreResults = true;
    // *results is assigned last, so an exception from the walk also leaves it as it was.
    if (!search.Execute(nullptr))
        return false;
    *results = std::move(search.Results);
    return true;
}

} // namespace Nkruaf
