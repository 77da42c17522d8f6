/*
 * Checks that hourglass guards nest: the cursor stays an hourglass after the inner guard ends and
 * returns to the default when the outer one does.
 */
#include "shell/Hourglass.h"

#include "vcl/Forms.h"

#include <gtest/gtest.h>

namespace {

TEST(HourglassTest, NestedGuardsKeepTheHourGlassUntilTheOuterEnds)
{
    ASSERT_EQ(vcl::Screen->Cursor(), vcl::crDefault);
    {
        TGeneral_RAII_HourGlass outer;
        EXPECT_EQ(vcl::Screen->Cursor(), vcl::crHourGlass);
        {
            TGeneral_RAII_HourGlass inner;
            EXPECT_EQ(vcl::Screen->Cursor(), vcl::crHourGlass);
        }
        EXPECT_EQ(vcl::Screen->Cursor(), vcl::crHourGlass);
    }
    EXPECT_EQ(vcl::Screen->Cursor(), vcl::crDefault);
}

} // namespace
