// Sending through the desktop's mail hand-off: the attachments reach
// xdg-email as arguments, and its exit codes become Simple MAPI results.
#include "packs/mail/Mapi.h"

#include "testsupport/FakePrograms.h"

#include <gtest/gtest.h>

using namespace mail;
using testsupport::FakePrograms;

namespace {

// Takes the paths by value because lpszPathName is a pointer to writable characters. The
// descriptors point into these strings, which live until the call has returned; hence also the
// loop by reference, as a copy would be gone after each round.
ULONG send(std::vector<std::string> paths)
{
    std::vector<MapiFileDesc> files;
    for (std::string& p : paths)
        files.push_back({0, 0, ULONG(-1), p.data(), nullptr, nullptr});
    MapiMessage message{};
    message.nFileCount = ULONG(files.size());
    message.lpFiles = files.data();
    return MAPISendMail(0, 0, &message, MAPI_LOGON_UI | MAPI_NEW_SESSION | MAPI_DIALOG, 0);
}

} // namespace

TEST(MapiSendMail, AttachmentsGoAsArgumentsUntouched)
{
    FakePrograms programs;
    programs.Add("xdg-email");
    // Spaces, quotes, $(), a semicolon and a star would be changed by a shell, and the accent by a
    // wrong code page. The path must arrive as it is, in one argument.
    const std::string odd = "/tmp/Réception $(x) \"q\" ;*.au";
    EXPECT_EQ(send({"/tmp/a.au", odd}), SUCCESS_SUCCESS);
    const auto calls = programs.Calls("xdg-email");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (FakePrograms::Call{"--attach", "/tmp/a.au", "--attach", odd}));
}

TEST(MapiSendMail, ExitCodesBecomeMapiResults)
{
    const std::pair<int, ULONG> cases[] = {
        {0, SUCCESS_SUCCESS},
        {1, MAPI_E_FAILURE},
        {2, MAPI_E_ATTACHMENT_NOT_FOUND},
        {3, MAPI_E_FAILURE},
        {4, MAPI_E_FAILURE},
        {5, MAPI_E_ATTACHMENT_OPEN_FAILURE},
    };
    FakePrograms programs;
    for (const auto& [exitCode, result] : cases) {
        // The fake is added again in each round to give it the next exit code.
        programs.Add("xdg-email", exitCode);
        EXPECT_EQ(send({"/tmp/a.au"}), result) << "exit code " << exitCode;
    }
}

TEST(MapiSendMail, MissingProgramAndBadMessages)
{
    FakePrograms programs;
    // Limits PATH to the fakes' folder, so an xdg-email installed on the machine is not found.
    testsupport::ScopedEnv onlyFakes("PATH", programs.Folder().string());
    EXPECT_EQ(send({"/tmp/a.au"}), MAPI_USER_ABORT) << "no xdg-email";

    // Present from here on, so that the last check can see whether a bad message started it.
    programs.Add("xdg-email");
    EXPECT_EQ(MAPISendMail(0, 0, nullptr, 0, 0), MAPI_E_FAILURE);
    MapiMessage noFiles{};
    // Claims two files while lpFiles is null.
    noFiles.nFileCount = 2;
    EXPECT_EQ(MAPISendMail(0, 0, &noFiles, 0, 0), MAPI_E_FAILURE);
    // A zeroed descriptor has a null path.
    MapiFileDesc unnamed{};
    MapiMessage message{};
    message.nFileCount = 1;
    message.lpFiles = &unnamed;
    EXPECT_EQ(MAPISendMail(0, 0, &message, 0, 0), MAPI_E_FAILURE);
    EXPECT_TRUE(programs.Calls("xdg-email").empty()) << "bad messages start nothing";
}
