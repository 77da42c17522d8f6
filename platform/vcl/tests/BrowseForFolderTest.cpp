// The folder-browse action: the dialog between BeforeExecute and OnAccept.
#include "vcl/StdActns.h"
#include "vcl/testing/VclTesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vcl;

namespace {

// Runs the folder action twice against scripted dialogs and logs the order of its events. Before
// sets Folder ahead of each dialog; the first answer changes it and accepts, the second declines.
// Accept logs the folder as it stands at that moment, so the log also shows that the choice is
// stored before OnAccept fires.
struct Steps {
    std::vector<std::string> seen;
    TBrowseForFolder* action = nullptr;
    void Before(TObject*)
    {
        seen.push_back("before");
        action->Folder = u"/srv/calls";
    }
    void Accept(TObject*) { seen.push_back("accept " + action->Folder.ToUtf8()); }
    void Cancel(TObject*) { seen.push_back("cancel"); }
};

} // namespace

TEST(BrowseForFolder, TheDialogOpensAtTheFolderAndAcceptsTheChoice)
{
    Steps steps;
    TBrowseForFolder action(nullptr);
    steps.action = &action;
    action.DialogCaption = u"&Copy Selected Files...";
    action.BeforeExecute = rtl::MakeClosure<&Steps::Before>(&steps);
    action.OnAccept = rtl::MakeClosure<&Steps::Accept>(&steps);
    action.OnCancel = rtl::MakeClosure<&Steps::Cancel>(&steps);

    test::ScriptedModal modal;
    modal.AnswerDialog([](TCommonDialog* d) {
        auto* dialog = dynamic_cast<TFolderDialog*>(d);
        EXPECT_NE(dialog, nullptr);
        // The caption's accelerator mark is dropped for the title: "&Copy" becomes "Copy".
        EXPECT_EQ(dialog->Title, u"Copy Selected Files...");
        EXPECT_EQ(dialog->Folder, u"/srv/calls");
        dialog->Folder = u"/media/usb";
        return true;
    });
    modal.AnswerDialog([](TCommonDialog*) { return false; });

    EXPECT_TRUE(action.Execute());
    EXPECT_EQ(action.Folder, u"/media/usb");
    EXPECT_TRUE(action.Execute());
    // Declining keeps what Before wrote in this second run, not the /media/usb accepted in the
    // first.
    EXPECT_EQ(action.Folder, u"/srv/calls");
    EXPECT_EQ(steps.seen, (std::vector<std::string>{"before", "accept /media/usb", "before", "cancel"}));

    // Disabled, it opens nothing (an unscripted dialog would fail the test).
    action.SetEnabled(false);
    EXPECT_FALSE(action.Execute());
}
