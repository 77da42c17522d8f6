#include "win32/CommandLine.h"

#include <gtest/gtest.h>

TEST(CommandLine, TellsTheArgumentsAndTheProgramFile)
{
    const std::vector<std::string>& arguments = win32::CommandLineArguments();
    ASSERT_FALSE(arguments.empty());
    EXPECT_TRUE(arguments[0].ends_with("win32_tests"));
    EXPECT_EQ(&arguments, &win32::CommandLineArguments()) << "read once";
    EXPECT_TRUE(win32::ProgramPath().starts_with('/'));
    EXPECT_TRUE(win32::ProgramPath().ends_with("/win32_tests"));
}
