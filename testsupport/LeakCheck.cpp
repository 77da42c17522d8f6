#include "testsupport/LeakCheck.h"

#include "win32/Handles.h"

#include <gtest/gtest.h>

namespace testsupport {

size_t OpenHandleCount()
{
    return win32::OpenHandleCount();
}

LeakCheck::LeakCheck() : test_(::testing::UnitTest::GetInstance()->current_test_info())
{
    if (test_ == nullptr)
        return;
    descriptors_ = OpenDescriptorCount();
    handles_ = OpenHandleCount();
}

LeakCheck::~LeakCheck()
{
    // Only the test that took the counts can be blamed for a difference.
    if (test_ == nullptr || ::testing::UnitTest::GetInstance()->current_test_info() != test_)
        return;
    EXPECT_EQ(OpenDescriptorCount(), descriptors_) << "descriptor leak";
    EXPECT_EQ(OpenHandleCount(), handles_) << "handle leak";
}

} // namespace testsupport
