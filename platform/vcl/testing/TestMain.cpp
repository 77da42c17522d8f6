// The main of GUI test programs: Qt on the offscreen platform, and no modal
// call that is not scripted.
#include "vcl/Forms.h"
#include "vcl/testing/VclTesting.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // With no answers scripted, every modal call fails the running test.
    vcl::test::ScriptedModal refuseAll;
    vcl::Application->Initialize();
    return RUN_ALL_TESTS();
}
