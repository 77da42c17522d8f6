#include "config/kruManagedConfig.h"
#include "config/kruRegistryConfig.h"

#include "ConfigTesting.h"

#include "com/ComBase.h"
#include "foundation/kruCoreExceptions.h"
#include "testsupport/RegistrySandbox.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

using namespace Nkruaf;
using rtl::UnicodeString;

namespace {

class ConfigShortcutsTest : public testsupport::TempFolderTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(win32::SUCCEEDED(com::CoInitializeEx(nullptr, com::COINIT_APARTMENTTHREADED)));
        auto main = config_.AddSection(u"Main", u"");
        main->DefineItem(u"Width", u"Width", new TKRUConfigInt(u"Main", u"Width", 640, u""));
        main->AddChildSection(u"Inner", u"")->DefineItem(u"Name", u"Name",
                                                        new TKRUConfigString(u"Inner", u"Name", u"n", u""));
    }
    void TearDown() override { com::CoUninitialize(); }

    UnicodeString file(const std::string& name) const { return UnicodeString(Path(name).c_str()); }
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
    config_.SetValue<int>(u"Width", 800);
    config_.SaveToIniFile(file("a.ini"));
    EXPECT_NE(text("a.ini").find("Width=800"), std::string::npos);
    folder_.File("b.ini", "[Main]\nOther=1\n");
    config_.LoadFromIniFile(file("b.ini"));
    EXPECT_EQ(config_.GetValue<int>(u"Width"), 640);
}

TEST_F(ConfigShortcutsTest, EveryStoreRoundTrips)
{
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
    EXPECT_NE(html.find("<title></title>"), std::string::npos);
    EXPECT_NE(html.find(">Inner</td>"), std::string::npos);
}

TEST_F(ConfigShortcutsTest, StoreErrorsReachTheCaller)
{
    folder_.File("bad.xml", "<Configuration>");
    EXPECT_THROW(config_.LoadFromXML(file("bad.xml")), EKRUXMLException);
    folder_.File("plain", "x");
    EXPECT_THROW(config_.SaveToHTML(file("plain/r.html")), rtl::Exception);
}

} // namespace
