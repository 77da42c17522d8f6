/*
 * Tests what the configuration base classes do whatever the store, using the in-memory store. The
 * first tests call the store directly and check the text it holds and the order of its writes. The
 * import tests then fill a small configuration from that store and pass it on to an exporter that
 * records what it was given.
 */
#include "config/kruConfigAdaptor.h"
#include "config/kruManagedConfig.h"

#include "ConfigTesting.h"

#include <gtest/gtest.h>

using namespace Nkruaf;
using configtest::ListOf;
using configtest::MemoryStore;
using rtl::UnicodeString;

namespace {

TEST(ConfigAdaptorTest, MultiStringsTravelAsCommaText)
{
    MemoryStore store;
    const TKRUStringList withBlank = ListOf({u"a b", u"c"});
    // The old entry shows that a read replaces the list and does not append to it.
    TKRUStringList read = ListOf({u"old"});
    store.ReadMultiString(u"S", u"K", withBlank, read);
    EXPECT_EQ(read, withBlank) << "a closed store gives the default list back";

    store.Open();
    store.WriteMultiString(u"S", u"K", withBlank);
    // Only the entry with a blank is quoted; without the quotes it could not be told from two
    // entries when read back.
    EXPECT_EQ((store.values_[{u"S", u"K"}]), UnicodeString(u"\"a b\",c"));
    // The default is empty here, so the expected list can only come from the stored text.
    store.ReadMultiString(u"S", u"K", TKRUStringList(), read);
    EXPECT_EQ(read, withBlank);
}

TEST(ConfigAdaptorTest, CloseSaysWhetherTheStoreWasOpen)
{
    MemoryStore store;
    EXPECT_FALSE(store.Close());
    EXPECT_TRUE(store.Open());
    EXPECT_TRUE(store.Close());
    EXPECT_FALSE(store.Close());
}

TEST(ConfigAdaptorTest, SectionValuesWriteTheFirstValueOfARepeatedName)
{
    MemoryStore store;
    store.Open();
    store.WriteString(u"S", u"gone", u"x");
    // The value is looked up by name for each line, and the lookup finds the first match: n=1 and
    // n=2 give two writes of 1.
    store.WriteSectionValues(u"S", ListOf({u"n=1", u"n=2", u"m=3"}));
    EXPECT_EQ(store.writes_, (std::vector<UnicodeString>{u"S/gone=x", u"S/n=1", u"S/n=1", u"S/m=3"}));
    EXPECT_FALSE(store.values_.contains({u"S", u"gone"})) << "the section is erased first";
}

// Counts its exports and remembers the value it saw.
class CountingExport : public TKRUConfigExport {
public:
    // Mutable because DoExport is const and still has to record its call.
    mutable int exports = 0;
    mutable int exported = 0;

protected:
    void DoExport(const TKRUManagedConfig& config) const override
    {
        ++exports;
        exported = config.GetValue<int>(u"A");
    }
};

// Loads each section of the configuration from a store that the test owns; the store must outlive
// this object.
class MemoryImport : public TKRUConfigImport {
public:
    explicit MemoryImport(MemoryStore& store) : store_(store) {}

protected:
    void DoImport(TKRUManagedConfig* config) override
    {
        TKRUConfigSectionIterator position;
        for (bool more = config->GetFirstSection(&position); more; more = config->GetNextSection(&position))
            position->second->LoadSection(&store_, true);
    }

private:
    MemoryStore& store_;
};

// One section with items A and B, whose store keys are a and b. The store holds only a, so B shows
// what happens to an item without a stored value.
class ConfigImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto section = config_.AddSection(u"S", u"");
        section->DefineItem(u"A", u"a", new TKRUConfigInt(u"S", u"a", 1, u""));
        section->DefineItem(u"B", u"b", new TKRUConfigInt(u"S", u"b", 2, u""));
        // The current values 10 and 20 differ from the defaults 1 and 2 and from the stored 5, so
        // each result tells which source it came from.
        config_.SetValue<int>(u"A", 10);
        config_.SetValue<int>(u"B", 20);
        store_.Open();
        store_.WriteInteger(u"S", u"a", 5);
    }

    TKRUManagedConfig config_;
    MemoryStore store_;
    // Declared after store_, to which it keeps a reference, so the store is built first and
    // destroyed last.
    MemoryImport import_{store_};
    CountingExport export_;
};

TEST_F(ConfigImportTest, NullConfigurationDoesNothing)
{
    import_.Import(nullptr, &export_);
    // The exporter must not run either, as there is no configuration to hand it.
    EXPECT_EQ(export_.exports, 0);
}

TEST_F(ConfigImportTest, ResetsThenReadsWhatTheStoreHolds)
{
    import_.Import(&config_, nullptr);
    // A goes from 10 to the stored 5, and B from 20 to its default 2.
    EXPECT_EQ(config_.GetValue<int>(u"A"), 5);
    EXPECT_EQ(config_.GetValue<int>(u"B"), 2) << "an item the store lacks is back at its default";
}

TEST_F(ConfigImportTest, HandsTheImportedConfigurationToTheExporter)
{
    import_.Import(&config_, &export_);
    EXPECT_EQ(export_.exports, 1);
    // Seeing 5 and not the earlier 10 proves that the export runs after the load.
    EXPECT_EQ(export_.exported, 5);
}

} // namespace
