#include "shell/AutoScreenshot.h"

#include "shell/MainForm.h"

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
        if (SaveControlImage(main_, file_))
            std::printf("Screenshot of the main window: %s\n", file_.ToUtf8().c_str());
        else
            std::fprintf(stderr, "Could not write the screenshot %s\n", file_.ToUtf8().c_str());
        std::fflush(stdout);
        main_->Close();
    }

private:
    TFrmMain* main_;
    rtl::UnicodeString file_;
    TTimer* timer_;
};

} // namespace

void StartAutoScreenshot(TFrmMain* main)
{
    const char* file = std::getenv("RINGSIFT_SCREENSHOT");
    if (file && *file)
        new TAutoScreenshot(main, file);
}
