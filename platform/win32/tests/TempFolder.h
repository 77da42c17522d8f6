// A fresh temporary folder per test, removed afterwards, and a check that the
// test left no descriptor and no handle open.
#pragma once

#include "win32/CodePages.h"
#include "win32/Handles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = std::filesystem::temp_directory_path() / "ringsift-win32-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        descriptors_ = OpenDescriptors();
        handles_ = win32::OpenHandleCount();
    }

    void TearDown() override
    {
        EXPECT_EQ(OpenDescriptors(), descriptors_) << "descriptor leak";
        EXPECT_EQ(win32::OpenHandleCount(), handles_) << "handle leak";
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // A path below the folder, as the API takes it.
    std::u16string Path(const std::string& relative = "") const
    {
        return win32::PathFromNative(relative.empty() ? root_ : root_ + "/" + relative);
    }
    std::string Native(const std::string& relative) const { return root_ + "/" + relative; }

    static size_t OpenDescriptors()
    {
        size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            ++count;
        return count;
    }

    std::string root_;
    size_t descriptors_ = 0;
    size_t handles_ = 0;
};
