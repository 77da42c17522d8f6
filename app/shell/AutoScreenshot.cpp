#include "shell/AutoScreenshot.h"

#include "shell/MainForm.h"
#include "shell/Preferences.h"

#include "packs/localizer/LocalizerOnFly.h"
#include "rtl/SysUtils.h"
#include "vcl/Screenshot.h"

#include <cstdio>
#include <cstdlib>

using namespace vcl;

namespace {

class TAutoScreenshot : public rtl::TComponent {
public:
    TAutoScreenshot(TFrmMain* main, const char* file) : TComponent(main), main_(main), file_(file)
    {
        timer_ = new TTimer(this);
        timer_->SetInterval(200);
        timer_->SetOnTimer(rtl::MakeClosure<&TAutoScreenshot::Tick>(this));
    }

    void Tick(rtl::TObject*)
    {
        if (!StartupDone || main_->SearchInProgress)
            return;
        timer_->SetEnabled(false);
        // A file list was searched by the start-up already.
        if (main_->FileListKind == flNone)
            main_->ActSearch->Execute();
        Application->Restore();
        Application->ProcessMessages();
        save(file_, "the main window");
        // The same window in French, chosen through the language menu as a
        // user would; the language chosen before is chosen again, so the
        // stored choice stays.
        TMenuItem* languages = main_->Language1;
        if (languages->Count() > localizer::lgFrench) {
            TMenuItem* before = languages->Items(0);
            for (int i = 0; i < languages->Count(); ++i)
                if (languages->Items(i)->Checked())
                    before = languages->Items(i);
            languages->Items(localizer::lgFrench)->Click();
            Application->ProcessMessages();
            save(FrenchFileName(file_), "the main window in French");
            before->Click();
        }
        if (FrmPreferences) {
            FrmPreferences->Show();
            Application->ProcessMessages();
            saveForm(FrmPreferences, rtl::ExtractFilePath(file_) + u"ringsift-preferences.png",
                     "the preferences window");
            FrmPreferences->Hide();
        }
        main_->Close();
    }

private:
    void save(const rtl::UnicodeString& file, const char* what) { saveForm(main_, file, what); }

    static void saveForm(TForm* form, const rtl::UnicodeString& file, const char* what)
    {
        if (SaveControlImage(form, file))
            std::printf("Screenshot of %s: %s\n", what, file.ToUtf8().c_str());
        else
            std::fprintf(stderr, "Could not write the screenshot %s\n", file.ToUtf8().c_str());
        std::fflush(stdout);
    }

    TFrmMain* main_;
    rtl::UnicodeString file_;
    TTimer* timer_;
};

} // namespace

rtl::UnicodeString FrenchFileName(const rtl::UnicodeString& file)
{
    const rtl::UnicodeString extension = rtl::ExtractFileExt(file);
    return file.SubString(1, file.Length() - extension.Length()) + u"-french" + extension;
}

void StartAutoScreenshot(TFrmMain* main)
{
    const char* file = std::getenv("RINGSIFT_SCREENSHOT");
    if (file && *file)
        new TAutoScreenshot(main, file);
}
