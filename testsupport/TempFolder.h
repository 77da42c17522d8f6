// A fresh private folder for one test, removed with its contents afterwards.
#pragma once

#include "testsupport/LeakCheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace testsupport {

// Made under the system's temporary folder (or under parent) with a unique
// name that starts with stem, readable by the owner only. Inside a test it
// also fails that test when the test leaves a descriptor or a win32 handle
// open that was not open when the folder was made.
class TempFolder {
public:
    explicit TempFolder(std::string_view stem = "ringsift", const std::filesystem::path& parent = {});
    // Removes the folder even where a test took write access away.
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path path(const std::filesystem::path& relative) const { return path_ / relative; }
    // The path as the win32 API takes it.
    std::u16string Wide(const std::filesystem::path& relative = {}) const;

    // Creates a folder, or writes a file, below this one with any missing
    // parents; returns its path.
    std::filesystem::path Folder(const std::filesystem::path& relative) const;
    std::filesystem::path File(const std::filesystem::path& relative, std::string_view content = "x") const;

private:
    LeakCheck leaks_; // made first, checked last, once everything else here is gone
    std::filesystem::path path_;
};

// A fixture with a temporary folder per test, for tests that speak to the
// win32 API in UTF-16 paths and to the system in native ones.
class TempFolderTest : public ::testing::Test {
protected:
    // A path below the folder, as the API takes it.
    std::u16string Path(const std::string& relative = "") const { return folder_.Wide(relative); }
    std::string Native(const std::string& relative) const { return root_ + "/" + relative; }

    TempFolder folder_;
    const std::string root_ = folder_.path().string();
};

} // namespace testsupport
