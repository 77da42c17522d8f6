/*
 * Runs the program through a fixed tour with no one at the screen when RINGSIFT_SCREENSHOT names a
 * picture file. StartAutoScreenshot attaches a component to the main window; its timer polls until
 * start-up and searching are over, then one tick plays a call, exports the list, pictures the
 * windows, joins calls and closes the main window. The other outputs go into the same folder as
 * the named picture. A modal dialog would stall that single tick, so a replacement modal service
 * answers for the user while the calls are joined.
 */
#include "shell/AutoScreenshot.h"

#include "shell/AppendTimestamp.h"
#include "shell/ExportForm.h"
#include "shell/MainForm.h"
#include "shell/Preferences.h"

#include "packs/localizer/LocalizerOnFly.h"
#include "rtl/SysUtils.h"
#include "vcl/Dialogs.h"
#include "vcl/Screenshot.h"
#include "win32/FileApi.h"
#include "win32/Time.h"

#include <cstdio>
#include <cstdlib>

using namespace vcl;

namespace {

// How long the first listed call plays before the picture, when there is a
// device to play it on.
constexpr unsigned PlayMilliseconds = 2000;

void saveForm(TForm* form, const rtl::UnicodeString& file, const char* what)
{
    if (SaveControlImage(form, file))
        std::printf("Screenshot of %s: %s\n", what, file.ToUtf8().c_str());
    else
        std::fprintf(stderr, "Could not write the screenshot %s\n", file.ToUtf8().c_str());
    // Redirected stdout is normally block-buffered, so flushing keeps these lines in step with
    // those on stderr.
    std::fflush(stdout);
}

// Answers the concatenation's dialogs with no one at the screen: the
// concatenation window is pictured and confirmed, its save dialog names
// the output, and a message box is printed instead of waiting for a click.
class TUnattendedConcatenation : public ModalService {
public:
    // previous_ is declared last, so both strings are already built when SetModalService makes
    // this object reachable.
    TUnattendedConcatenation(const rtl::UnicodeString& picture, const rtl::UnicodeString& output)
        : picture_(picture), output_(output), previous_(SetModalService(this))
    {
    }
    // Puts back the service found at construction, so nested instances must end in reverse order.
    ~TUnattendedConcatenation() override { SetModalService(previous_); }

    // Answers OK whichever buttons the request offers; the text survives only on stderr.
    int messageBox(const win32::MessageBoxRequest& request) override
    {
        std::fprintf(stderr, "%s\n", rtl::UnicodeString(request.text).ToUtf8().c_str());
        return win32::IDOK;
    }
    void beep(win32::UINT) override {}
    TModalResult messageDlg(const MessageDlgRequest& request) override
    {
        std::fprintf(stderr, "%s\n", request.Text.ToUtf8().c_str());
        return mrOk;
    }
    // Shows the form without a modal loop, so control returns here to take the picture and press
    // OK. The click's save dialog comes back to executeDialog. The result is mrOk even if the join
    // failed, which is why concatenateFirstCalls looks for the file itself. Other forms count as
    // cancelled.
    TModalResult showModal(TCustomForm* form) override
    {
        auto* dialog = dynamic_cast<TFrmAppendTimestamp*>(form);
        if (!dialog)
            return mrCancel;
        // Set before the picture is taken, so that the picture and the joined file both reflect
        // it.
        dialog->CbxTimestampFiles->SetChecked(true);
        dialog->Show();
        Application->ProcessMessages();
        saveForm(dialog, picture_, "the concatenation window");
        dialog->BtnOk->Click();
        dialog->Hide();
        return mrOk;
    }
    bool executeDialog(TCommonDialog* dialog) override
    {
        auto* save = dynamic_cast<TSaveDialog*>(dialog);
        if (!save)
            return false;
        save->FileName = output_;
        return true;
    }

private:
    rtl::UnicodeString picture_;
    rtl::UnicodeString output_;
    ModalService* previous_;
};

class TAutoScreenshot : public rtl::TComponent {
public:
    TAutoScreenshot(TFrmMain* main, const char* file) : TComponent(main), main_(main), file_(file)
    {
        timer_ = new TTimer(this);
        timer_->SetInterval(200);
        timer_->SetOnTimer(rtl::MakeClosure<&TAutoScreenshot::Tick>(this));
    }

    // Returns early, leaving the timer running, until start-up is done and no search is in
    // progress.
    void Tick(rtl::TObject*)
    {
        if (!StartupDone || main_->SearchInProgress)
            return;
        // Must come before the first ProcessMessages: a further timer message handled there would
        // start the whole sequence again inside itself.
        timer_->SetEnabled(false);
        // A file list was searched by the start-up already.
        if (!main_->SearchesFileList())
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
        // The language number doubles as the menu index, so the menu must hold more than lgFrench
        // items.
        if (languages->Count() > localizer::lgFrench) {
            // The first item is the fallback when none is checked. The choice has to be noted
            // before French is clicked.
            TMenuItem* before = languages->Items(0);
            for (int i = 0; i < languages->Count(); ++i)
                if (languages->Items(i)->Checked())
                    before = languages->Items(i);
            languages->Items(localizer::lgFrench)->Click();
            Application->ProcessMessages();
            save(FrenchFileName(file_), "the main window in French");
            if (FrmAppendTimestamp) {
                FrmAppendTimestamp->Show();
                Application->ProcessMessages();
                saveForm(FrmAppendTimestamp, FrenchFileName(concatenationPicture()),
                         "the concatenation window in French");
                FrmAppendTimestamp->Hide();
            }
            before->Click();
        }
        concatenateFirstCalls();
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
    // Does nothing without an audio device or with an empty list. Otherwise it pumps messages for
    // 2000 ms so the window stays live, sleeping 10 ms a round to spare the processor.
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

    rtl::UnicodeString concatenationPicture() const
    {
        return rtl::ExtractFilePath(file_) + u"ringsift-concatenation.png";
    }

    // The first three listed calls joined with spoken time stamps, through
    // the concatenation window as a user would, into
    // "ringsift-concatenation.au" beside the screenshot.
    void concatenateFirstCalls()
    {
        const rtl::UnicodeString output = rtl::ExtractFilePath(file_) + u"ringsift-concatenation.au";
        main_->GrdCalls->UnselectAll();
        main_->MTblCall->First();
        // Stops early on a short list: with two calls, Eof ends the loop after both are selected.
        for (int i = 0; i < 3 && !main_->MTblCall->Eof(); ++i) {
            main_->GrdCalls->SelectRecord();
            main_->MTblCall->Next();
        }
        // Removes the output of an earlier run; otherwise the FileExists check below could report
        // success for a join that failed.
        win32::DeleteFileW(output.c_str());
        {
            // The braces limit the unattended answers to this one action; the previous service is
            // back before the result is checked.
            TUnattendedConcatenation answers(concatenationPicture(), output);
            main_->ActTimestampAppend->Execute();
        }
        main_->GrdCalls->UnselectAll();
        if (rtl::FileExists(output))
            std::printf("Calls concatenated: %s\n", output.ToUtf8().c_str());
        else
            std::fprintf(stderr, "Could not concatenate the calls into %s\n", output.ToUtf8().c_str());
        std::fflush(stdout);
    }

    // The call list as comma-separated text beside the screenshot.
    void exportList()
    {
        const rtl::UnicodeString file = rtl::ExtractFilePath(file_) + u"ringsift-calls.csv";
        // A failed export is only reported, so the remaining pictures are still taken and the main
        // window still closes.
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

    TFrmMain* main_;
    rtl::UnicodeString file_;
    TTimer* timer_;
};

} // namespace

// Puts "-french" before the extension. For "shots\main.png" the length is 14 and the extension
// ".png" takes 4, so the first 10 characters are kept, giving "shots\main-french.png". SubString
// counts from 1.
rtl::UnicodeString FrenchFileName(const rtl::UnicodeString& file)
{
    const rtl::UnicodeString extension = rtl::ExtractFileExt(file);
    return file.SubString(1, file.Length() - extension.Length()) + u"-french" + extension;
}

void StartAutoScreenshot(TFrmMain* main)
{
    const char* file = std::getenv("RINGSIFT_SCREENSHOT");
    // An unset or empty variable leaves the program running normally. The new object is owned by
    // the main window, which frees it.
    if (file && *file)
        new TAutoScreenshot(main, file);
}
