// Waiting for a started program's end with a form kept alive.
#include "system/forms/Krulaunchapp.h"

#include "foundation/kruCoreExceptions.h"
#include "vcl/Forms.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Nkruaf;

TEST(LaunchAppAndWait, GivesTheExitCodeOnceTheProgramHasEnded)
{
    EXPECT_EQ(LaunchAppAndWait(u"", u"sh -c \"exit 3\"", u"", nullptr), 3u);

    std::unique_ptr<vcl::TForm> form(new vcl::TForm(nullptr));
    // The shell ends with 5 only if its working directory is /, so a wrong folder shows up as
    // another code. The sleep keeps the program running while the form is served.
    EXPECT_EQ(LaunchAppAndWait(u"/", u"sh -c \"sleep 0.6; [ $(pwd) = / ] && exit 5\"", u"", form.get()), 5u)
        << "serving the form meanwhile, in the given folder";
    EXPECT_THROW(LaunchAppAndWait(u"", u"ringsift-no-such-program", u"", nullptr), EKRUCreateProcess);
}
