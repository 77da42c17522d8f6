/*
 * Redirects XDG_RUNTIME_DIR to a temporary folder for the test run and, on request, creates and
 * destroys one window. The variable must be set before that window is created, or it would be
 * published in the user's own runtime folder.
 */
#include "testsupport/RuntimeFolder.h"

#include "win32/WinUser.h"

namespace testsupport {

namespace {

void StartWindowReceiver()
{
    win32::WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = win32::DefWindowProcW;
    windowClass.lpszClassName = u"RingsiftTestReceiver";
    ASSERT_NE(win32::RegisterClassW(&windowClass), 0);
    const win32::HWND window = win32::CreateWindowExW(0, windowClass.lpszClassName, u"", 0, 0, 0, 0, 0, nullptr,
                                                      nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    win32::DestroyWindow(window);
    win32::UnregisterClassW(windowClass.lpszClassName, nullptr);
}

} // namespace

void RuntimeFolderEnvironment::SetUp()
{
    folder_.emplace("runtime");
    runtime_.emplace("XDG_RUNTIME_DIR", folder_->path().string());
    if (startWindowReceiver_)
        StartWindowReceiver();
}

void RuntimeFolderEnvironment::TearDown()
{
    // The variable is restored first, so it never names a removed folder.
    runtime_.reset();
    folder_.reset();
}

} // namespace testsupport
