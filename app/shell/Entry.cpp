/*
 * Decides whether this process runs the windows or passes its work to an instance that already
 * does. A named mutex settles it: the first start builds the localizer and the forms and stays in
 * the message loop, while a later one leaves its file list in the hand-over file, posts messages
 * to the main window and ends. The StartBeside switch overrides the decision and opens windows in
 * either case. The mutex handle stays open until the loop has ended, because other starts judge by
 * its existence.
 */
#include "shell/Entry.h"

#include "shell/HandOverFile.h"
#include "shell/MainForm.h"
#include "shell/PlatformFrench.h"
#include "shell/Splash.h"
#include "shell/Status.h"
#include "shell/About.h"
#include "shell/AppendTimestamp.h"
#include "shell/AutoScreenshot.h"
#include "shell/AutoUpdate.h"
#include "shell/Cdburner.h"
#include "shell/ChangeLog.h"
#include "shell/ExportForm.h"
#include "shell/Preferences.h"
#include "shell/RecordingPaths.h"
#include "shell/SelectDevice.h"
#include "shell/ShellMessages.h"
#include "shell/WhichFiles.h"

#include "catalogue/PrjconstFrench.h"

#include "packs/localizer/LocalizerOnFly.h"
#include "rtl/SysUtils.h"
#include "vcl/Forms.h"
#include "vcl/QtTranslations.h"
#include "win32/DebugOutput.h"
#include "win32/Errors.h"
#include "win32/Handles.h"
#include "win32/MessageBox.h"
#include "win32/Synch.h"
#include "win32/WinUser.h"

#include <exception>

using rtl::UnicodeString;
using namespace vcl;

namespace {

constexpr const char16_t* MutexName = u"RINGSIFT.MUTEX";
constexpr const char16_t* ProductKey = u"Software\\Vornak, Inc.\\Ringsift";
constexpr const char16_t* ApplicationTitle = u"Ringsift";

void runFirstInstance()
{
    RegisterCDBurner();
    Localizer = new localizer::TKLocalizerOnFly(Application);
    Localizer->AddResStrings(Prjconst::FrenchResStrings());
    Localizer->AddResStrings(PlatformFrenchTexts());
    Localizer->AddResStrings(ShellMessagesFrench());
    // Has to come before Language() is asked below, since the stored language is kept under this
    // key.
    Localizer->InitReg(ProductKey);
    // Qt's own dialogs speak the stored language from the first one on.
    vcl::UseQtLanguage(localizer::TKLocalizerOnFly::LanguageCode(Localizer->Language()));

    Application->Initialize();
    Application->MainFormOnTaskBar = true;
    Application->ShowMainForm = false;
    Application->SetTitle(u"KZ");
    Application->SetTitle(ApplicationTitle);

    Localizer->AddFormTexts(u"TFrmMain", TFrmMain::FrenchTexts());
    Localizer->AddFormTexts(u"TFrmAbout", TFrmAbout::FrenchTexts());
    Localizer->AddFormTexts(u"TFrmChangeLog", TFrmChangeLog::FrenchTexts());
    Localizer->AddFormTexts(u"TFrmWhichFiles", TFrmWhichFiles::FrenchTexts());
    Localizer->AddFormTexts(u"TFrmExport", TFrmExport::FrenchTexts());
    Localizer->AddFormTexts(u"TFrmAutoUpdate", TFrmAutoUpdate::FrenchTexts());
    Localizer->AddFormTexts(u"TFrmAppendTimestamp", TFrmAppendTimestamp::FrenchTexts());
    Localizer->AddFormTexts(u"TFrmStatus", TFrmStatus::FrenchTexts());
    Localizer->AddFormTexts(u"TFrmSelectDevice", TFrmSelectDevice::FrenchTexts());
    Localizer->AddFormTexts(u"TFrmPreferences", TFrmPreferences::FrenchTexts());
    Localizer->AddFormTexts(u"TFrmRecordingPaths", TFrmRecordingPaths::FrenchTexts());

    TFrmMain* main = nullptr;
    // The first form made by CreateForm becomes the application's main form, so this call stays
    // ahead of the others.
    Application->CreateForm(main);
    Application->CreateForm(FrmAbout);
    Application->CreateForm(FrmChangeLog);
    Application->CreateForm(FrmWhichFiles);
    Application->CreateForm(FrmAutoUpdate);
    Application->CreateForm(FrmAppendTimestamp);
    Application->CreateForm(FrmStatus);
    Application->CreateForm(FrmSelectDevice);
    Application->CreateForm(FrmRecordingPaths);
    // Filled only after the CreateForm calls, as it copies the pointers they set. It has nine
    // forms against eleven text tables above: the export and preferences forms are not created
    // here.
    rtl::TComponent* const forms[] = {main,          FrmAbout,           FrmChangeLog, FrmWhichFiles,  FrmAutoUpdate,
                                      FrmAppendTimestamp, FrmStatus,     FrmSelectDevice, FrmRecordingPaths};
    for (rtl::TComponent* form : forms)
        Localizer->RegisterForm(form);
    StartAutoScreenshot(main);

    // The splash has no owner: the deferred start-up frees it.
    FrmSplash = new TFrmSplash(nullptr);
    FrmSplash->Show();
    // Paints at once. The message loop does not run yet, so a plain Show could leave the splash
    // blank until then.
    FrmSplash->Repaint();

    // Run would otherwise show the main form right away, beside the splash.
    Application->ShowMainForm = false;
    Application->Run();
}

// A second start has no window of its own to speak from, nor the
// language of the running one.
void tellStart(const UnicodeString& text)
{
    // Goes out first, so the text is on record even when no box can be shown.
    win32::OutputDebugStringW(text.c_str());
    // Without it a box only reaches the debug output.
    Application->Initialize();
    Application->MessageBox(text, ApplicationTitle, win32::MB_OK | win32::MB_ICONERROR);
}

} // namespace

THandOver HandOverToRunningInstance(const TStartupSwitches& switches)
{
    // The lookup below matches on the title as well, so this process takes one that differs from
    // ApplicationTitle.
    Application->SetTitle(u"zzzzzzzzzzzzzzzzzz");
    // The class name keeps the lookup to the main window.
    const win32::HWND running = win32::FindWindowW(TFrmMain::StaticClass()->ClassName().c_str(), ApplicationTitle);
    // Null has two meanings, told apart by the last error: access denied says that the lookup
    // itself was refused, which the user must hear, anything else that no such window exists.
    if (!running) {
        if (win32::GetLastError() != win32::ERROR_ACCESS_DENIED)
            return THandOver::NoWindow;
        tellStart(u"Ringsift cannot look for its running window: the user's folder for it cannot be used safely. "
                  u"Start it with /m to open a window all the same.");
        return THandOver::Failed;
    }
    THandOver result = THandOver::Done;
    if (const TFileListKind kind = switches.FileListKind(); kind != flNone) {
        const bool written = handover::WriteHandOverFile({FileListKindName(kind), FileListArgument()});
        // The message carries no data, the list travels in the file. The file therefore has to be
        // complete before the post, and the && drops the post when writing failed.
        const bool posted = written && win32::PostMessageW(running, MsgLoadFileList, 0, 0);
        if (!posted) {
            // Taken before the calls below, which may set another last error. It belongs to
            // whichever step failed, the write or the post, and the reason below is chosen to
            // match.
            const win32::DWORD error = win32::GetLastError();
            const UnicodeString file = handover::HandOverPath();
            const UnicodeString why = written         ? u"the running window took no message: " + rtl::SysErrorMessage(error)
                                      : file.IsEmpty() ? UnicodeString(u"no folder of the user's own could be used for it")
                                                       : file + u": " + rtl::SysErrorMessage(error);
            tellStart(u"The file list " + FileListArgument() + u" could not be handed over to the running Ringsift ("
                      + why + u"). The running window shows what it showed before.");
            result = THandOver::Failed;
        }
    }
    // Posted even when the list failed, so the window still comes to the front.
    win32::PostMessageW(running, MsgActivateInstance, 0, 0);
    return result;
}

int RingsiftMain()
{
    // TRUE asks for ownership, which is granted only when this call creates the mutex. When it
    // exists already, the call still returns a valid handle and reports ERROR_ALREADY_EXISTS.
    const win32::HANDLE mutex = win32::CreateMutexW(nullptr, win32::TRUE, MutexName);
    // Read before the command line is parsed, as later calls could overwrite it.
    const win32::DWORD error = win32::GetLastError();
    const bool existed = error == win32::ERROR_ALREADY_EXISTS;
    const TStartupSwitches switches = TStartupSwitches::FromCommandLine();

    // A lock that cannot be had says nothing about a running instance.
    if (!mutex && !switches.StartBeside) {
        tellStart(u"Ringsift cannot learn whether it runs already (" + rtl::SysErrorMessage(error)
                  + u"). Start it with /m to open a window all the same.");
        return 1;
    }
    if (!switches.StartBeside && existed) {
        // Closed but not released: the other instance owns the mutex, this process just holds a
        // handle to it.
        win32::CloseHandle(mutex);
        // NoWindow also ends with 0: no window is opened here, and the user is not told.
        return HandOverToRunningInstance(switches) == THandOver::Failed ? 1 : 0;
    }
    try {
        runFirstInstance();
    } catch (rtl::Exception& e) {
        Application->ShowException(&e);
    } catch (std::exception& e) {
        rtl::Exception wrapped{UnicodeString()};
        Application->ShowException(&wrapped);
    }
    // Null is possible here only with StartBeside, since the check above returns for any other
    // start without a mutex.
    if (mutex) {
        win32::ReleaseMutex(mutex);
        win32::CloseHandle(mutex);
    }
    return 0;
}
