/*
 * Runs folder searches over small trees built in a temporary folder and compares the found names,
 * their order and the events raised on the way. A test fills the include and exclude lists of a
 * search, calls Execute and then reads Results by mask; FindFiles is checked as the one-call form
 * of the same work. Recorder plugs into the three closures, turns the walk into lines of text and
 * can ask for a skip or an abort at a chosen path. Paths are compared with the temporary root cut
 * off, so the expectations do not depend on where the tree lies.
 */
#include "foundation/Krufilesearch.h"

#include "foundation/kruCoreExceptions.h"
#include "rtl/SysUtils.h"

#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace Nkruaf;
using rtl::UnicodeString;

namespace {

rtl::UnicodeString U(const fs::path& path)
{
    return rtl::UnicodeString(path.string());
}

// Records the events of a walk as text.
struct Recorder {
    // Sets skip on each call, true on an exact match with skipFolder. Left empty, skipFolder
    // matches no folder below root, because those have a non-empty relative path. Folders arrive
    // with a trailing delimiter, so the value to skip must be written like "/r/x/".
    void Folder(TKRUFileSearch*, const UnicodeString& folder, rtl::TSearchRec*, void*, bool& skip)
    {
        events.push_back("folder " + Relative(folder));
        skip = Relative(folder) == skipFolder;
    }
    void FolderDone(TKRUFileSearch*, const UnicodeString& folder) { events.push_back("done " + Relative(folder)); }
    void File(TKRUFileSearch* search, const UnicodeString& name, rtl::TSearchRec*, void*, bool& skip)
    {
        events.push_back("file " + Relative(name));
        skip = Relative(name) == skipFile;
        // The event is stored before the abort, so the file that triggers it still shows up in
        // events.
        if (Relative(name) == abortAt)
            search->Abort();
    }
    std::string Relative(const UnicodeString& path) const
    {
        const std::string s = path.ToUtf8();
        // The cut is limited to the length of the text, since substr throws when the start lies
        // past the end; a path shorter than root becomes an empty string.
        return s.substr(std::min(s.size(), root.size()));
    }
    // The closures are bound to this recorder, so it has to stay alive and in place while the
    // search runs.
    void Bind(TKRUFileSearch& s)
    {
        s.OnFolder = TKRUFolderEvent::Bind<&Recorder::Folder>(this);
        s.OnFolderDone = TKRUFolderDoneEvent::Bind<&Recorder::FolderDone>(this);
        s.OnFile = TKRUFileEvent::Bind<&Recorder::File>(this);
    }

    std::string root;
    std::string skipFolder, skipFile, abortAt;
    std::vector<std::string> events;
};

// Keeps the order of the results, so comparing with a literal list checks the sorting as well as
// the content. Each name must be at least as long as root, or substr throws.
std::vector<std::string> Names(const TKRUSearchResults& results, const std::string& root)
{
    std::vector<std::string> names;
    for (const TKRUSearchResult& r : results)
        names.push_back(r.GetFullName().ToUtf8().substr(root.size()));
    return names;
}

} // namespace

// Subfolders are walked before the files of their parent: /a/b/c/ is done before f2.txt is
// reported, and f1.txt comes last. The expected list covers the walk for the first mask; events of
// the second mask follow it and are not compared.
TEST(FileSearch, RecursiveWalkVisitsFoldersPostOrderAndFilesResultsPerMask)
{
    const testsupport::TempFolder tree("krusearch");
    tree.File("a/f1.txt");
    tree.File("a/b/f2.txt");
    tree.File("a/b/c/f3.log");
    TKRUFileSearch search;
    search.IncludeFolders->Add(U(tree.path("a"))); // without trailing delimiter
    search.IncludeFileMask->Add(u"*.txt");
    search.IncludeFileMask->Add(u"*.*");
    Recorder rec;
    rec.root = tree.path().string();
    rec.Bind(search);
    ASSERT_TRUE(search.Execute(nullptr));

    const std::vector<std::string> firstMask = {
        "folder /a/", "folder /a/b/", "folder /a/b/c/", "done /a/b/c/", "file /a/b/f2.txt", "done /a/b/",
        "file /a/f1.txt", "done /a/"};
    // Must be fatal: the next line builds a range of firstMask.size() events and would run past
    // the end of a shorter list.
    ASSERT_GE(rec.events.size(), firstMask.size());
    EXPECT_EQ(std::vector<std::string>(rec.events.begin(), rec.events.begin() + firstMask.size()), firstMask);
    EXPECT_EQ(Names(search.Results[u"*.txt"], rec.root), (std::vector<std::string>{"/a/b/f2.txt", "/a/f1.txt"}));
    // f1.txt and f2.txt match both masks and are listed under both, while f3.log appears under the
    // second alone.
    EXPECT_EQ(Names(search.Results[u"*.*"], rec.root),
              (std::vector<std::string>{"/a/b/c/f3.log", "/a/b/f2.txt", "/a/f1.txt"}));
    EXPECT_EQ(search.Results[u"*.*"].front().Path.ToUtf8(), rec.root + "/a/b/c/");
}

// Four reasons for a missing file meet here: its folder was skipped, the file was skipped, an
// exclude mask matched, or the walk was aborted. The mask *.tmp has to catch a.TMP, so masks
// ignore case.
TEST(FileSearch, SkipAbortAndExcludeMasksFromClosures)
{
    const testsupport::TempFolder tree("krusearch");
    tree.File("r/x/in.txt");
    tree.File("r/y/in.txt");
    tree.File("r/a.TMP");
    tree.File("r/b.txt");
    tree.File("r/c.txt");
    TKRUFileSearch search;
    search.IncludeFolders->Add(U(tree.path("r")));
    search.IncludeFileMask->Add(u"*.*");
    search.ExcludeFileMask->Add(u"*.tmp");
    Recorder rec;
    rec.root = tree.path().string();
    rec.skipFolder = "/r/x/";
    rec.skipFile = "/r/b.txt";
    rec.Bind(search);
    ASSERT_TRUE(search.Execute(nullptr));
    EXPECT_EQ(Names(search.Results[u"*.*"], rec.root), (std::vector<std::string>{"/r/y/in.txt", "/r/c.txt"}));
    // A folder skipped in OnFolder was never opened, so it gets no done event.
    EXPECT_EQ(std::count(rec.events.begin(), rec.events.end(), "done /r/x/"), 0);

    // Abort from OnFile ends the walk; every open folder still reports done.
    rec.events.clear();
    // With the skip lifted the second walk enters /r/x/ too. The abort then comes inside /r/y/,
    // before the files of /r/ get their turn, which is why c.txt is never reported.
    rec.skipFolder.clear();
    rec.abortAt = "/r/y/in.txt";
    EXPECT_FALSE(search.Execute(nullptr));
    EXPECT_EQ(rec.events.back(), "done /r/");
    EXPECT_EQ(rec.events[rec.events.size() - 2], "done /r/y/");
    EXPECT_EQ(std::count(rec.events.begin(), rec.events.end(), "file /r/c.txt"), 0);
}

TEST(FileSearch, ExcludedFoldersFollowTheirFlagAndIgnoreCase)
{
    const testsupport::TempFolder tree("krusearch");
    tree.File("d/MyLogs/deep/f.txt");
    tree.File("d/keep/f.txt");
    tree.File("d/own/f.txt");
    tree.File("d/own/sub/f.txt");
    // "logs" is a fragment found inside MyLogs and takes the whole subtree away. "/d/own/" without
    // subfolders drops own/f.txt but keeps own/sub/f.txt. The same path without its final
    // delimiter excludes nothing, so all four files remain. The order ignores case as well, with
    // keep before MyLogs.
    struct Case {
        const char* item;
        bool withSubfolders;
        std::vector<std::string> found;
    } cases[] = {
        {"logs", true, {"/d/keep/f.txt", "/d/own/sub/f.txt", "/d/own/f.txt"}},
        {"/d/own/", false, {"/d/keep/f.txt", "/d/MyLogs/deep/f.txt", "/d/own/sub/f.txt"}},
        {"/d/own", false, {"/d/keep/f.txt", "/d/MyLogs/deep/f.txt", "/d/own/sub/f.txt", "/d/own/f.txt"}},
    };
    for (const Case& c : cases) {
        TKRUFileSearch search;
        search.IncludeFolders->Add(U(tree.path("d")));
        search.IncludeFileMask->Add(u"*.txt");
        // Items starting with a slash become full paths inside the tree; others are passed on as
        // bare fragments.
        const std::string item = c.item[0] == '/' ? tree.path().string() + c.item : c.item;
        search.AddExcludeFolder(UnicodeString(item.c_str()), c.withSubfolders);
        ASSERT_TRUE(search.Execute(nullptr));
        EXPECT_EQ(Names(search.Results[u"*.txt"], tree.path().string()), c.found) << c.item;
    }
    TKRUFileSearch search;
    try {
        // This overload ties the exclusion to one mask, which must already be in IncludeFileMask.
        // The list is empty here, so the call throws.
        search.AddExcludeFolder(u"*.au", u"x", true);
        FAIL();
    } catch (const EKRUException& e) {
        EXPECT_EQ(e.Message, UnicodeString(u"'*.au' is not in the list of included masks"));
    }
}

// Closures receive whole VCL records, so a search with closures lists its
// folders another way than one without; both must find the same files.
TEST(FileSearch, ClosuresDoNotChangeWhatIsFound)
{
    const testsupport::TempFolder tree("krusearch");
    tree.File("s/.hidden");
    tree.File("s/.dir/f");
    tree.File("s/sub/g");
    tree.File("s/plain");
    // With no attribute added, hidden entries and folders are all covered. Adding 0x80 narrows the
    // search to /s/plain; adding 0x10 as well lets it enter sub, while the hidden .dir stays
    // closed.
    struct Case {
        std::vector<int> attributes; // added in order to the default set
        std::vector<std::string> found;
    } cases[] = {
        {{}, {"/s/.dir/f", "/s/sub/g", "/s/.hidden", "/s/plain"}},
        {{0x80}, {"/s/plain"}},
        {{0x80, 0x10}, {"/s/sub/g", "/s/plain"}},
    };
    for (const Case& c : cases) {
        TKRUFileSearch plain, watched;
        Recorder rec;
        rec.root = tree.path().string();
        rec.Bind(watched);
        // Both searches get the same setup, which leaves the closures as their one difference.
        for (TKRUFileSearch* search : {&plain, &watched}) {
            search->IncludeFolders->Add(U(tree.path("s")));
            search->IncludeFileMask->Add(u"*");
            for (int attribute : c.attributes)
                search->AddSearchAttribute(attribute);
            ASSERT_TRUE(search->Execute(nullptr));
        }
        const TKRUSearchResults& a = plain.Results[u"*"];
        const TKRUSearchResults& b = watched.Results[u"*"];
        EXPECT_EQ(Names(a, rec.root), c.found);
        ASSERT_EQ(Names(b, rec.root), c.found);
        // Both lists hold the same names in the same order, so index i stands for the same file in
        // each.
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(FileAttributesToWord(a[i].GetAttributes()), FileAttributesToWord(b[i].GetAttributes()));
            EXPECT_EQ(a[i].GetSize(), b[i].GetSize());
            EXPECT_EQ(a[i].GetLastWriteTime().Val, b[i].GetLastWriteTime().Val);
        }
    }
}

// The link loop points back at its own parent, so following it would never end, and out leads to a
// file beyond the searched folder. Both links are listed like files, and *.* matches them although
// their names have no dot.
TEST(FileSearch, LinksAreReportedNeverDescended)
{
    const testsupport::TempFolder tree("krusearch");
    tree.File("outside/secret.txt");
    tree.File("t/f.txt");
    fs::create_directory_symlink(tree.path("t"), tree.path("t/loop"));
    fs::create_directory_symlink(tree.path("outside"), tree.path("t/out"));
    TKRUMaskedFileResults results;
    ASSERT_TRUE(FindFiles(U(tree.path("t")), u"*.*", true, &results));
    EXPECT_EQ(Names(results[u"*.*"], tree.path().string()),
              (std::vector<std::string>{"/t/f.txt", "/t/loop", "/t/out"}));
}

TEST(FileSearch, AttributesAndArguments)
{
    TKRUFileSearch search;
    // The value 3 has two bits set and is refused; 0x80 and 2 have one each and are accepted.
    EXPECT_THROW(search.AddSearchAttribute(3), EKRUInvalidParameter);
    search.AddSearchAttribute(0x80);
    search.AddSearchAttribute(2);
    EXPECT_TRUE(search.SearchAttributes.Contains(satNormal) && search.SearchAttributes.Contains(satHidden));
    EXPECT_FALSE(search.SearchAttributes.Contains(satDirectory));

    const testsupport::TempFolder tree("krusearch");
    tree.File("h/.hidden");
    tree.File("h/.dir/f");
    tree.File("h/plain");
    search.IncludeFolders->Add(U(tree.path("h")));
    search.IncludeFileMask->Add(u"*");
    search.RemoveSearchAttribute(2); // only satNormal: no hidden entries, no folders
    ASSERT_TRUE(search.Execute(nullptr));
    EXPECT_EQ(Names(search.Results[u"*"], tree.path().string()), (std::vector<std::string>{"/h/plain"}));

    TKRUMaskedFileResults results;
    // Indexing creates an entry, so the empty map afterwards proves that FindFiles drops earlier
    // content. Finding nothing still counts as success.
    results[u"old"];
    ASSERT_TRUE(FindFiles(U(tree.path("h")), u"*.none", true, &results));
    EXPECT_TRUE(results.empty());
    EXPECT_THROW(FindFiles(u"", u"*", true, &results), EKRUInvalidParameter);
    EXPECT_THROW(FindFiles(U(tree.path("h")), u"*", true, nullptr), EKRUInvalidParameter);

    // Results order by descending full name; the directory bit never counts.
    ASSERT_TRUE(FindFiles(U(tree.path("h")), u"*", false, &results));
    // Without recursion .dir/f is left out and two files remain. r[0] is /h/.hidden and r[1] is
    // /h/plain; the greater name compares as the smaller result, hence r[1] < r[0].
    const TKRUSearchResults& r = results[u"*"];
    ASSERT_EQ(r.size(), 2u);
    EXPECT_TRUE(r[1] < r[0]);
    EXPECT_FALSE(r[0] < r[1]);
    EXPECT_FALSE(r[0].GetHasAttribute(0x10));
    EXPECT_TRUE(r[0].GetHasAttribute(0x2)); // .hidden
}
