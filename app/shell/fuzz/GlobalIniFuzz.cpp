// Arbitrary bytes as Ringsift.ini: loading the machine-wide settings must
// read what is there into the windows and nothing more.
#include "shell/MainForm.h"
#include "shell/Preferences.h"
#include "shell/Settings.h"

#include "Unattended.h"

#include "testsupport/TempFolder.h"
#include "vcl/Forms.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace {

struct Windows {
    testsupport::TempFolder home{"ini-fuzz"};
    Answers answers;
    std::unique_ptr<TFrmMain> main;
    std::unique_ptr<TPreferencesWindow> preferences;
    std::string iniPath;

    Windows()
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("RINGSIFT_REGISTRY_DIR", home.Folder("registry").c_str(), 1);
        ::setenv("RINGSIFT_COMMON_APPDATA", home.Folder("common").c_str(), 1);
        ::setenv("XDG_DATA_HOME", home.Folder("data").c_str(), 1);
        vcl::Application->Initialize();
        // The main window's start-up asks for a recordings folder.
        vcl::SetModalService(&answers);
        main = std::make_unique<TFrmMain>(nullptr);
        preferences = MakePreferencesWindow(main.get());
        iniPath = GlobalIniPath().ToUtf8();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static Windows windows;
    std::ofstream(windows.iniPath, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    LoadGlobalIni(*windows.main);
    FrmPreferences->FolderList()->Clear();
    return 0;
}
