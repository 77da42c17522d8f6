// A recordings folder written by recgen in a temporary folder, a call table,
// and a search host that records what the search shows.
#pragma once

#include "catalogue/CallTable.h"
#include "catalogue/SearchDisk.h"

#include "recgen/TreeBuilder.h"
#include "testsupport/FixedClock.h"
#include "testsupport/RecordingTree.h"

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace testing_support {

// Stands in for the search's window: nothing opens or waits, and what the search would show is
// kept as UTF-8 text, so a test can compare it with plain literals.
class RecordingHost : public TSearchHost {
public:
    // The count goes up before the hook runs, so onPump reads 1 during the first pump. An empty
    // hook is skipped, because calling an empty std::function throws.
    void ProcessMessages() override
    {
        ++pumped;
        if (onPump)
            onPump();
    }
    // Only the text is kept. The answer is 1 (OK) whatever buttons the flags ask for.
    int MessageBox(const rtl::UnicodeString& text, const rtl::UnicodeString&, win32::UINT) override
    {
        boxes.push_back(text.ToUtf8());
        return 1;
    }
    void Trace(const rtl::UnicodeString& text) override { traces.push_back(text.ToUtf8()); }

    int pumped = 0;
    std::function<void()> onPump;
    std::vector<std::string> boxes;
    std::vector<std::string> traces;
};

class TextTarget : public TSearchText {
public:
    rtl::UnicodeString Text() const override { return text; }
    void SetText(const rtl::UnicodeString& t) override { text = t; }
    rtl::UnicodeString text;
};

inline rtl::UnicodeString u(const std::filesystem::path& path)
{
    return rtl::UnicodeString(path.string().c_str());
}

// The values of some fields over the rows of a cursor, in its order.
inline std::vector<std::string> column(memtable::TkbmMemTable& table, const char* field)
{
    // Walking the rows moves the table's cursor and leaves it at the end, so a test must
    // reposition before it calls field(). An empty table gives an empty vector.
    std::vector<std::string> values;
    for (table.First(); !table.Eof(); table.Next())
        values.push_back(table.FieldByName(field)->AsString().ToUtf8());
    return values;
}

class SearchFixture {
protected:
    SearchFixture() { calls.SetupCallIndexes(); }

    // The defaults span 2000 to 2099 and the whole day, so a test narrows only what it is about.
    // The search keeps pointers to this fixture's table and host and must not outlive it.
    std::unique_ptr<TSearchDisk> makeSearch(const char* first = "20000101", const char* last = "20991231",
                                            const char* start = "000000", const char* end = "235959",
                                            bool continuous = false, bool refresh = false)
    {
        auto search = std::make_unique<TSearchDisk>(u(tree.root()), &calls.MTblCallSearch, first, last, start, end,
                                                    continuous, refresh);
        search->Host = &host;
        return search;
    }

    // Reads the row the cursor is on, unlike column(), which walks them all.
    std::string field(const char* name) { return calls.MTblCallSearch.FieldByName(name)->AsString().ToUtf8(); }

    // "Now" is 16 December 2026, 12:00, for every part of the search.
    testsupport::FixedClock clock{rtl::EncodeDate(2026, 12, 16) + rtl::EncodeTime(12, 0, 0, 0)};
    // Must stay above dir and tree: they are references taken from it, and members are initialised
    // in the order of their declaration.
    testsupport::RecordingTree recordings{"catalogue"};
    const testsupport::TempFolder& dir = recordings.folder();
    recgen::TreeBuilder& tree = recordings.builder();
    TCallTable calls;
    RecordingHost host;
};

} // namespace testing_support
