// A recordings folder written by recgen in a temporary folder, a call table,
// and a search host that records what the search shows.
#pragma once

#include "catalogue/CallTable.h"
#include "catalogue/SearchDisk.h"

#include "recgen/TreeBuilder.h"
#include "rtl/DateTime.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace testing_support {

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "catalogue-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::filesystem::filesystem_error("mkdtemp", std::make_error_code(std::errc::io_error));
        path_ = pattern;
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

class RecordingHost : public TSearchHost {
public:
    void ProcessMessages() override
    {
        ++pumped;
        if (onPump)
            onPump();
    }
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
    std::vector<std::string> values;
    for (table.First(); !table.Eof(); table.Next())
        values.push_back(table.FieldByName(field)->AsString().ToUtf8());
    return values;
}

class SearchFixture {
protected:
    // "Now" is 16 December 2026, 12:00, for every part of the search.
    SearchFixture() : tree(dir.path() / "rec", false)
    {
        rtl::SetDateTimeClock([] { return rtl::EncodeDate(2026, 12, 16) + rtl::EncodeTime(12, 0, 0, 0); });
        calls.SetupCallIndexes();
    }
    ~SearchFixture() { rtl::SetDateTimeClock({}); }

    std::unique_ptr<TSearchDisk> makeSearch(const char* first = "20000101", const char* last = "20991231",
                                            const char* start = "000000", const char* end = "235959",
                                            bool continuous = false, bool refresh = false)
    {
        auto search = std::make_unique<TSearchDisk>(u(tree.root()), &calls.MTblCallSearch, first, last, start, end,
                                                    continuous, refresh);
        search->Host = &host;
        return search;
    }

    std::string field(const char* name) { return calls.MTblCallSearch.FieldByName(name)->AsString().ToUtf8(); }

    TempDir dir;
    recgen::TreeBuilder tree;
    TCallTable calls;
    RecordingHost host;
};

} // namespace testing_support
