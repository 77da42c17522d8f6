#include "shell/FileHelpers.h"

#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Only what a link leads to inside the folder counts as inside, whatever
// the way to the folder itself; what cannot be found counts as outside.
TEST(FileHelpers, LinksOutOfTellsWhereALinkLeads)
{
    testsupport::TempFolder home{"links"};
    const fs::path rec = home.Folder("rec");
    home.File("rec/day/plain.au", "audio");
    home.File("elsewhere/day/secret", "key");
    fs::create_symlink(rec / "day" / "plain.au", rec / "day" / "inside.au");
    fs::create_symlink(home.path("elsewhere/day/secret"), rec / "day" / "out.au");
    fs::create_symlink(rec / "day" / "gone.au", rec / "day" / "dangling.au");
    fs::create_directory_symlink(rec / "day", rec / "sameday");
    fs::create_directory_symlink(home.path("elsewhere/day"), rec / "otherday");
    fs::create_directory_symlink(rec, home.path("linked-rec"));

    const struct {
        const char* path;
        const char* folder;
        bool out;
    } cases[] = {
        {"rec/day/plain.au", "rec", false},
        {"rec/day/inside.au", "rec", false},
        {"rec/sameday/plain.au", "rec", false},
        {"linked-rec/day/plain.au", "linked-rec", false}, // the folder itself reached by a link
        {"linked-rec/day/inside.au", "rec", false},
        {"rec/day/out.au", "rec", true},
        {"rec/otherday/secret", "rec", true},
        {"rec/day/dangling.au", "rec", true},
        {"rec/day/inside.au", "elsewhere", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " in " + c.folder);
        EXPECT_EQ(LinksOutOf(home.Wide(c.path), home.Wide(c.folder)), c.out);
    }
}

} // namespace
