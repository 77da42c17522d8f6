#include "shell/AutoScreenshot.h"

#include "shell/ExportForm.h"
#include "shell/MainForm.h"
#include "shell/Preferences.h"

#include "packs/localizer/LocalizerOnFly.h"
#include "rtl/SysUtils.h"
#include "vcl/Screenshot.h"
#include "win32/Time.h"

#include <cstdio>
#include <cstdlib>

using namespace vcl;

namespace {

// How long the first listed call plays before the picture, when there is a
// device to play it on.
constexpr unsigned PlayMilliseconds = 2000;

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
        playFirstCall();
        exportList();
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
    void playFirstCall()
    {
        if (main_->AudioDeviceCount < 1 || main_->MTblCall->RecordCount() == 0)
            return;
        main_->MTblCall->First();
        main_->GrdCallsDblClick(main_);
        const uint64_t until = win32::GetTickCount64() + PlayMilliseconds;
        while (win32::GetTickCount64() < until) {
            Application->ProcessMessages();
            win32::Sleep(10);
        }
    }

    // The call list as comma-separated text beside the screenshot.
    void exportList()
    {
        const rtl::UnicodeString file = rtl::ExtractFilePath(file_) + u"ringsift-calls.csv";
        try {
            main_->ExportCallList(file, TFrmExport::FormatText, false, false);
            std::printf("Call list exported: %s\n", file.ToUtf8().c_str());
        } catch (const rtl::Exception& e) {
            std::fprintf(stderr, "Could not export the call list to %s: %s\n", file.ToUtf8().c_str(),
                         e.Message.ToUtf8().c_str());
        }
        std::fflush(stdout);
    }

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
