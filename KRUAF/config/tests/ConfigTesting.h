// What the configuration tests share: lists, the defaults a closed store
// reads, a store in memory and the message of an expected exception.
#pragma once

#include "config/kruConfigAdaptor.h"
#include "foundation/Krutypeconversions.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

namespace configtest {

using Nkruaf::TKRUStringList;
using rtl::UnicodeString;

// Builds a list with one entry per string, in the given order, without splitting text at blanks or
// commas.
inline TKRUStringList ListOf(std::initializer_list<const char16_t*> strings)
{
    TKRUStringList list;
    for (const char16_t* s : strings)
        list->Add(s);
    return list;
}

// Every read of a section S, key k gives its default: 7, 2.5, 3.25, true,
// "def" and the list "a b", "c" (a blank inside).
inline void ExpectDefaultsRead(Nkruaf::TKRUBaseConfigAdaptor& store)
{
    // The starting values differ from the defaults asked for below, so a read that leaves its
    // output alone fails the checks.
    int i = 0;
    double d = 0;
    rtl::TDateTime t;
    bool b = false;
    UnicodeString s;
    TKRUStringList l;
    store.ReadInteger(u"S", u"k", 7, i);
    store.ReadDouble(u"S", u"k", 2.5, d);
    store.ReadDateTime(u"S", u"k", rtl::TDateTime(3.25), t);
    store.ReadBool(u"S", u"k", true, b);
    store.ReadString(u"S", u"k", u"def", s);
    store.ReadMultiString(u"S", u"k", ListOf({u"a b", u"c"}), l);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(t.Val, 3.25);
    EXPECT_TRUE(b);
    EXPECT_EQ(s, UnicodeString(u"def"));
    EXPECT_EQ(l, ListOf({u"a b", u"c"}));
}

// The message of the E that f raises; a failure when it raises none.
template <class E, class F>
UnicodeString MessageOf(F f)
{
    // Only E and types derived from it are caught. Another exception passes through to the test
    // framework, which reports the test as failed.
    try {
        f();
    } catch (const E& e) {
        return e.Message;
    }
    // ADD_FAILURE records the failure but does not leave the function, so an empty message is
    // still returned to the caller.
    ADD_FAILURE() << "nothing raised";
    return {};
}

// A store for the store-independent parts: values kept as text, every write
// logged in order.
class MemoryStore : public Nkruaf::TKRUBaseConfigAdaptor {
public:
    using Values = std::map<std::pair<UnicodeString, UnicodeString>, UnicodeString>;

    // The assignment is also the result, so opening succeeds even when the store is open already.
    bool Open() override { return open_ = true; }
    // Returns the state from before the call: true for the first Close after an Open, false for a
    // second one.
    bool Close() override { return std::exchange(open_, false); }
    bool IsOpen() const override { return open_; }

    void ReadSectionValues(const UnicodeString& section, const TKRUStringList& defaults,
                           TKRUStringList& values) override
    {
        if (!open_)
            return;
        values = defaults;
        // The map is walked in key order, so lines come out sorted by key and not in the order
        // they were written.
        for (const auto& [where, text] : values_)
            if (where.first == section)
                values->Add(where.second + u"=" + text);
    }
    void WriteSectionValues(const UnicodeString& section, const TKRUStringList& values) override
    {
        if (!open_)
            return;
        // Removes this section's entries only. The log in writes_ keeps the earlier writes, so a
        // test can still see them.
        std::erase_if(values_, [&](const auto& entry) { return entry.first.first == section; });
        // Each value goes through WriteString and so is logged like a single write.
        ForEachSectionValue(values, [&](const UnicodeString& name, const UnicodeString& value) {
            WriteString(section, name, value);
        });
    }

    void ReadInteger(const UnicodeString& s, const UnicodeString& k, const int& d, int& v) override { read(s, k, d, v); }
    void ReadDouble(const UnicodeString& s, const UnicodeString& k, const double& d, double& v) override
    {
        read(s, k, d, v);
    }
    void ReadDateTime(const UnicodeString& s, const UnicodeString& k, const rtl::TDateTime& d,
                      rtl::TDateTime& v) override
    {
        read(s, k, d, v);
    }
    void ReadBool(const UnicodeString& s, const UnicodeString& k, const bool& d, bool& v) override { read(s, k, d, v); }
    void ReadString(const UnicodeString& s, const UnicodeString& k, const UnicodeString& d, UnicodeString& v) override
    {
        read(s, k, d, v);
    }

    void WriteInteger(const UnicodeString& s, const UnicodeString& k, const int& v) override { write(s, k, v); }
    void WriteDouble(const UnicodeString& s, const UnicodeString& k, const double& v) override { write(s, k, v); }
    void WriteDateTime(const UnicodeString& s, const UnicodeString& k, const rtl::TDateTime& v) override
    {
        write(s, k, v);
    }
    void WriteBool(const UnicodeString& s, const UnicodeString& k, const bool& v) override { write(s, k, v); }
    void WriteString(const UnicodeString& s, const UnicodeString& k, const UnicodeString& v) override
    {
        write(s, k, v);
    }

    // Public so that tests can look at the stored text directly, keyed by section and key.
    Values values_;
    // "section/key=text" for every write, in order.
    std::vector<UnicodeString> writes_;

private:
    // All single-value reads end here. The type of value selects the conversion from the stored
    // text, and a closed store or a missing key gives the default.
    template <class T>
    void read(const UnicodeString& section, const UnicodeString& key, const T& defaultValue, T& value)
    {
        auto found = values_.find({section, key});
        if (!open_ || found == values_.end())
            value = defaultValue;
        else
            Nkruaf::ConvertFromString(found->second, &value);
    }
    template <class T>
    void write(const UnicodeString& section, const UnicodeString& key, const T& value)
    {
        // A closed store neither keeps nor logs the write.
        if (!open_)
            return;
        const UnicodeString text = Nkruaf::ConvertToString(value);
        // The map keeps the last text for a key, while the log gains an entry each time: writing 1
        // and then 2 to S, k leaves "2" here but both "S/k=1" and "S/k=2" in writes_.
        values_[{section, key}] = text;
        writes_.push_back(section + u"/" + key + u"=" + text);
    }

    // A new store is closed, so a test must call Open before its writes count.
    bool open_ = false;
};

} // namespace configtest
