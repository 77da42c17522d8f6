/*
 * Records the open descriptors and the win32 handle count when made and compares them when
 * destroyed. A null test_ marks a guard made outside a test, which checks nothing.
 */
#include "testsupport/LeakCheck.h"

#include "win32/Handles.h"

#include <gtest/gtest.h>

namespace testsupport {

LeakCheck::LeakCheck() : test_(::testing::UnitTest::GetInstance()->current_test_info())
{
    if (test_ == nullptr)
        return;
    descriptors_ = OpenDescriptors();
    handles_ = win32::OpenHandleCount();
}

LeakCheck::~LeakCheck()
{
    // Only the test that took the counts can be blamed for a difference.
    if (test_ == nullptr || ::testing::UnitTest::GetInstance()->current_test_info() != test_)
        return;
    const std::map<int, std::string> now = OpenDescriptors();
    std::string opened;
    // This list only explains a failure; the sizes decide it. It also names a number reused for
    // another target, which leaves the size unchanged.
    for (const auto& [descriptor, target] : now)
        if (const auto before = descriptors_.find(descriptor); before == descriptors_.end() || before->second != target)
            opened += " " + std::to_string(descriptor) + " -> " + target;
    EXPECT_EQ(now.size(), descriptors_.size()) << "descriptor leak; opened since:" << opened;
    EXPECT_EQ(win32::OpenHandleCount(), handles_) << "handle leak";
}

} // namespace testsupport
