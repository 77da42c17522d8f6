/*
 * Saves and loads a configuration through its one-call methods for INI, XML, registry and HTML,
 * and checks what comes back, what is refused and which errors reach the caller. The fixture gives
 * each test a fresh tree, Main with the integer Width and below it Inner with the string Name,
 * plus a temporary folder and a registry sandbox. Round trips follow one order: set values, save,
 * overwrite the values in memory, load, compare; without the overwrite a load that did nothing
 * would pass. Failure tests compare the target's content before and after, so a save that raises
 * must also leave the old content whole.
 */
#include "config/kruManagedConfig.h"
#include "config/kruRegistryConfig.h"

#include "ConfigTesting.h"

#include "com/ComBase.h"
#include "foundation/kruCoreExceptions.h"
#include "testsupport/FileOwner.h"
#include "testsupport/RegistrySandbox.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <sstream>

using namespace Nkruaf;
using rtl::UnicodeString;

namespace {

// GoogleTest destroys the fixture object after TearDown, so config_ outlives the COM apartment
// that SetUp opened; its destructor must not need COM.
class ConfigShortcutsTest : public testsupport::TempFolderTest {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, yet TearDown still runs. An apartment of
        // another threading model already set on this thread would make the call fail.
        ASSERT_TRUE(win32::SUCCEEDED(com::CoInitializeEx(nullptr, com::COINIT_APARTMENTTHREADED)));
        auto main = config_.AddSection(u"Main", u"");
        main->DefineItem(u"Width", u"Width", new TKRUConfigInt(u"Main", u"Width", 640, u""));
        // The first argument of DefineItem is the identifier used by GetValue and SetValue, the
        // second the key within the section. The test hands over the new item and never deletes
        // it.
        main->AddChildSection(u"Inner", u"")->DefineItem(u"Name", u"Name",
                                                        new TKRUConfigString(u"Inner", u"Name", u"n", u""));
    }
    void TearDown() override { com::CoUninitialize(); }

    // The configuration takes its file names as UnicodeString, built from Path; the standard
    // streams and chmod below take the Native form of the same name.
    UnicodeString file(const std::string& name) const { return UnicodeString(Path(name).c_str()); }
    // Reads in binary, so line ends are compared as stored. A file that cannot be opened gives an
    // empty string, not an error, so an empty result does not prove that the file exists.
    std::string text(const std::string& name) const
    {
        std::ifstream in(Native(name), std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    testsupport::RegistrySandbox sandbox_;
    TKRUManagedConfig config_;
};

TEST_F(ConfigShortcutsTest, ALoadPutsDefaultsBackForMissingKeys)
{
    // 800 differs from the default 640, so the final check can tell a value left over from before
    // the load from a default put back.
    config_.SetValue<int>(u"Width", 800);
    config_.SaveToIniFile(file("a.ini"));
    EXPECT_NE(text("a.ini").find("Width=800"), std::string::npos);
    // Main is present but has no Width. The load must therefore set 640 for the absent key;
    // skipping it would leave 800.
    folder_.File("b.ini", "[Main]\nOther=1\n");
    config_.LoadFromIniFile(file("b.ini"));
    EXPECT_EQ(config_.GetValue<int>(u"Width"), 640);
}

TEST_F(ConfigShortcutsTest, EveryStoreRoundTrips)
{
    // The last two rows save with one form of the root key and load with the other, so they pass
    // only if HKEY_CURRENT_USER and rkCurrentUser lead to the same place.
    const struct {
        const char* what;
        std::function<void(const TKRUManagedConfig&)> save;
        std::function<void(TKRUManagedConfig&)> load;
    } cases[] = {
        {"ini", [&](const TKRUManagedConfig& c) { c.SaveToIniFile(file("c.ini")); },
         [&](TKRUManagedConfig& c) { c.LoadFromIniFile(file("c.ini")); }},
        {"xml", [&](const TKRUManagedConfig& c) { c.SaveToXML(file("c.xml")); },
         [&](TKRUManagedConfig& c) { c.LoadFromXML(file("c.xml")); }},
        {"registry", [](const TKRUManagedConfig& c) { c.SaveToRegistry(u"Software\\Shortcuts"); },
         [](TKRUManagedConfig& c) { c.LoadFromRegistry(u"Software\\Shortcuts"); }},
        {"registry root", [](const TKRUManagedConfig& c) { c.SaveToRegistry(win32::HKEY_CURRENT_USER, u"Software\\R"); },
         [](TKRUManagedConfig& c) { c.LoadFromRegistry(rkCurrentUser, u"Software\\R"); }},
        {"registry enum root", [](const TKRUManagedConfig& c) { c.SaveToRegistry(rkCurrentUser, u"Software\\E"); },
         [](TKRUManagedConfig& c) { c.LoadFromRegistry(win32::HKEY_CURRENT_USER, u"Software\\E"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        config_.SetValue<int>(u"Width", 1024);
        config_.SetValue<UnicodeString>(u"Name", u"x y");
        c.save(config_);
        // Neither these values nor the defaults 640 and "n" equal what was saved, so both a load
        // that does nothing and one that falls back to defaults fail the checks.
        config_.SetValue<int>(u"Width", 1);
        config_.SetValue<UnicodeString>(u"Name", u"");
        c.load(config_);
        EXPECT_EQ(config_.GetValue<int>(u"Width"), 1024);
        EXPECT_EQ(config_.GetValue<UnicodeString>(u"Name"), u"x y");
    }
}

TEST_F(ConfigShortcutsTest, SaveToHTMLWritesTheReport)
{
    config_.SaveToHTML(file("r.html"));
    const std::string html = text("r.html");
    EXPECT_EQ(html.find("<!DOCTYPE HTML"), 0u);
    // The call passes no title, and the report still has its title element, with nothing in it.
    EXPECT_NE(html.find("<title></title>"), std::string::npos);
    EXPECT_NE(html.find(">Inner</td>"), std::string::npos);
}

TEST_F(ConfigShortcutsTest, StoreErrorsReachTheCaller)
{
    // The root element is never closed, so the parser must reject the text, and the shortcut must
    // let that exception through.
    folder_.File("bad.xml", "<Configuration>");
    EXPECT_THROW(config_.LoadFromXML(file("bad.xml")), EKRUXMLException);
    // A regular file stands where the path needs a folder, so the report cannot be created below
    // it.
    folder_.File("plain", "x");
    EXPECT_THROW(config_.SaveToHTML(file("plain/r.html")), rtl::Exception);
}

// Each file-backed save as a shortcut, and how its failure to write reads.
struct FileSave {
    // More than a label for traces: one test builds its file name from it, and another picks out
    // the INI case by it.
    const char* what;
    // A call through a member pointer has no default arguments, so each method listed must take
    // exactly one file name and be const.
    void (TKRUManagedConfig::*save)(const UnicodeString&) const;
    const char16_t* message; // before the file name
};
const FileSave FileSaves[] = {
    {"xml", &TKRUManagedConfig::SaveToXML, u"Unable to write to "},
    {"ini", &TKRUManagedConfig::SaveToIniFile, u"Unable to write to "},
    {"html", &TKRUManagedConfig::SaveToHTML, u"Cannot create file \""},
};

// The message of what the save raised; empty when it raised nothing.
UnicodeString FailureOf(const FileSave& c, const TKRUManagedConfig& config, const UnicodeString& name)
{
    // Exceptions outside the rtl::Exception family are not caught here and fail the calling test
    // by themselves.
    try {
        (config.*c.save)(name);
    } catch (const rtl::Exception& e) {
        return e.Message;
    }
    return {};
}

// Pos counts from 1, so the result 1 means that the message begins with the expected words and the
// file name. What follows, such as a closing quote, is left open. A save that raised nothing gives
// an empty message, hence position 0 and false.
bool RefusedToWrite(const FileSave& c, const TKRUManagedConfig& config, const UnicodeString& name)
{
    return FailureOf(c, config, name).Pos(c.message + name) == 1;
}

TEST_F(ConfigShortcutsTest, AFailedSaveIsReported)
{
    folder_.File("plain", "x");
    folder_.Folder("folder");
    for (const FileSave& c : FileSaves) {
        // Three ways to be unwritable: a file used as a folder, a folder used as a file, and a
        // parent folder that does not exist. With three kinds of save this makes nine cases.
        for (const char* target : {"plain/c.cfg", "folder", "missing/c.cfg"}) {
            SCOPED_TRACE(std::string(c.what) + " to " + target);
            const UnicodeString name = file(target);
            // An INI file must be read before a write: a folder fails there.
            if (std::string(c.what) == "ini" && std::string(target) == "folder")
                EXPECT_EQ(FailureOf(c, config_, name), u"Unable to read " + name);
            else
                EXPECT_TRUE(RefusedToWrite(c, config_, name)) << FailureOf(c, config_, name);
        }
    }
    // The file that blocked the path must not have been replaced by a folder or emptied on the
    // way.
    EXPECT_EQ(text("plain"), "x");
}

TEST_F(ConfigShortcutsTest, AReadOnlyFileIsNotReplaced)
{
    // The folder may be written; only the file's mode forbids.
    for (const FileSave& c : FileSaves) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string("locked.") + c.what;
        // The first save runs while the file may still be written and supplies the content that
        // must survive.
        config_.SetValue<int>(u"Width", 1);
        (config_.*c.save)(file(name));
        const std::string before = text(name);
        ASSERT_EQ(::chmod(Native(name).c_str(), 0444), 0);
        // The value changes so that the refused save has something different to write; with Width
        // still 1, an overwrite could go unnoticed.
        config_.SetValue<int>(u"Width", 2);
        {
            // The inner scope ends the hold before the file is read back. The failure text after
            // << is evaluated only when the expectation fails, so a passing case saves just once
            // here.
            const testsupport::PermissionBitsHold hold;
            EXPECT_TRUE(RefusedToWrite(c, config_, file(name))) << FailureOf(c, config_, file(name));
        }
        EXPECT_EQ(text(name), before);
    }
}

// A text no store may lose: each one either refuses it, leaving what it
// held before, or gives it back equal.
TEST_F(ConfigShortcutsTest, NoTextMakesAStoreUnreadable)
{
    struct Store {
        const char* what;
        std::function<void(const TKRUManagedConfig&)> save;
        std::function<void(TKRUManagedConfig&)> load;
        std::function<std::string()> held;  // what the store holds, to see it unchanged
    };
    const Store stores[] = {
        {"xml", [&](const TKRUManagedConfig& c) { c.SaveToXML(file("t.xml")); },
         [&](TKRUManagedConfig& c) { c.LoadFromXML(file("t.xml")); }, [&] { return text("t.xml"); }},
        {"ini", [&](const TKRUManagedConfig& c) { c.SaveToIniFile(file("t.ini")); },
         [&](TKRUManagedConfig& c) { c.LoadFromIniFile(file("t.ini")); }, [&] { return text("t.ini"); }},
        {"registry", [](const TKRUManagedConfig& c) { c.SaveToRegistry(u"Software\\T"); },
         [](TKRUManagedConfig& c) { c.LoadFromRegistry(u"Software\\T"); },
         [] {
             // The registry has no file to compare, so a separate configuration reads S\k back.
             // Its default is empty, which tells a lost value from the "old" written before.
             TKRUManagedConfig probe;
             probe.AddSection(u"S", u"")->DefineItem(u"k", u"k", new TKRUConfigString(u"S", u"k", u"", u""));
             probe.LoadFromRegistry(u"Software\\T");
             return probe.GetValue<UnicodeString>(u"k").ToUtf8();
         }},
    };
    // XML 1.0 cannot carry control characters such as U+0001 or U+000B, not even as references.
    // The text with U+0000 is built with the explicit length 3, since a bare pointer to the
    // literal would end at the NUL.
    const UnicodeString texts[] = {
        u"a\u0001b", u"a\u0008b", u"a\u000Bb", u"a\u000Cb", u"a\u001Fb", UnicodeString(std::u16string(u"a\0b", 3)),
        u"a\xD800b", u"a\xDC81b", u"a\uFFFEb",
    };
    enum Place { Value, Key, SectionName };
    // Three stores, nine texts and three places make 81 rounds, each starting from the same saved
    // content.
    for (const Store& store : stores) {
        for (const UnicodeString& t : texts) {
            for (Place place : {Value, Key, SectionName}) {
                // UnicodeString indexes from 1, so t[2] is the character after the "a"; for the
                // first text the trace says "char 1".
                SCOPED_TRACE(std::string(store.what) + " char " + std::to_string(int(t[2])) + " place "
                             + std::to_string(int(place)));
                // Saving this plain configuration first puts k back to "old". The store itself is
                // not deleted between rounds.
                TKRUManagedConfig good;
                good.AddSection(u"S", u"")->DefineItem(u"k", u"k", new TKRUConfigString(u"S", u"k", u"old", u""));
                store.save(good);
                const std::string before = store.held();

                // The text under test goes into one place while the other two stay plain: for Key
                // the section is S, the key is t and the value is v.
                const UnicodeString section = place == SectionName ? t : UnicodeString(u"S");
                const UnicodeString key = place == Key ? t : UnicodeString(u"k");
                const UnicodeString value = place == Value ? t : UnicodeString(u"v");
                TKRUManagedConfig hostile;
                // The identifier stays the plain "id" in each round, so looking the item up in
                // memory does not depend on the text under test.
                hostile.AddSection(section, u"")->DefineItem(u"id", key,
                                                              new TKRUConfigString(section, key, u"default", u""));
                hostile.SetValue<UnicodeString>(u"id", value);
                bool refused = false;
                try {
                    store.save(hostile);
                } catch (const rtl::Exception&) {
                    refused = true;
                }
                if (refused) {
                    // A refusal halfway through is not enough: content already altered before the
                    // exception would show here.
                    EXPECT_EQ(store.held(), before);
                    continue;
                }
                // After this, a load that does nothing leaves an empty value and one that misses
                // the key gives "default"; neither equals the value expected.
                hostile.SetValue<UnicodeString>(u"id", u"");
                store.load(hostile);
                EXPECT_EQ(hostile.GetValue<UnicodeString>(u"id"), value);
            }
        }
    }
}

} // namespace
