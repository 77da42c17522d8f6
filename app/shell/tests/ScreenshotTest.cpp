// Pictures of the small windows and dialogs, written to the build
// folder to be looked at; the test only checks that they were written.
#include "shell/About.h"
#include "shell/AppendTimestamp.h"
#include "shell/ExportForm.h"
#include "shell/Splash.h"
#include "shell/Status.h"
#include "shell/WhichFiles.h"

#include "packs/localizer/LocalizerOnFly.h"
#include "vcl/Screenshot.h"
#include "vcl/testing/VclTesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

// Shows a window, lets the pending events run so that it is painted, writes its picture to
// RINGSIFT_SCREENSHOT_DIR, and fails when the write fails or the file is empty. The tests below
// build a window without an owner, fill in sample texts where they need them, and hand it to
// save(). The assertion returns from save() alone, so a test goes on to its next window after a
// failed picture. The French picture reuses the English window once the localizer has changed its
// texts.
void save(vcl::TForm* form, const char* name)
{
    form->Show();
    vcl::test::ProcessPending();
    const fs::path file = fs::path(RINGSIFT_SCREENSHOT_DIR) / name;
    ASSERT_TRUE(vcl::SaveControlImage(form, file.string().c_str()));
    EXPECT_GT(fs::file_size(file), 0u);
}

TEST(ScreenshotTest, AboutSplashAndStatus)
{
    auto about = std::make_unique<TFrmAbout>(nullptr);
    about->TxtAppVersion->SetCaption(u"Ringsift Ver. 1.0.0");
    about->TxtAppBuild->SetCaption(u"(build 17)");
    save(about.get(), "about.png");

    auto splash = std::make_unique<TFrmSplash>(nullptr);
    save(splash.get(), "splash.png");

    auto status = std::make_unique<TFrmStatus>(nullptr);
    status->MmoStatus->Lines()->Add(u"Looking for recordings");
    save(status.get(), "status.png");
}

TEST(ScreenshotTest, WhichOnesAndExport)
{
    auto whichFiles = std::make_unique<TFrmWhichFiles>(nullptr);
    save(whichFiles.get(), "which-files.png");
    auto exportForm = std::make_unique<TFrmExport>(nullptr);
    save(exportForm.get(), "export.png");
}

// The French texts are the longer ones.
TEST(ScreenshotTest, ConcatenationInEnglishAndFrench)
{
    auto concatenation = std::make_unique<TFrmAppendTimestamp>(nullptr);
    save(concatenation.get(), "concatenation.png");

    localizer::TKLocalizerOnFly localizer(nullptr);
    // Texts are filed under the form's class name, so the name given here has to be the registered
    // form's own.
    localizer.AddFormTexts(concatenation->ClassName(), TFrmAppendTimestamp::FrenchTexts());
    localizer.RegisterForm(concatenation.get());
    localizer.SetLanguage(localizer::lgFrench);
    save(concatenation.get(), "concatenation-french.png");
}

} // namespace
