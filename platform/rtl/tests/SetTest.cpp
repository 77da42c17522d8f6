/*
 * Checks a set type limited to a range of an enumeration: membership, the set operators and
 * conversion to a bit mask. Values outside the range are ignored when added or removed and dropped
 * when a mask is read, so a set holds only elements of its range.
 */
#include "rtl/Set.h"

#include <gtest/gtest.h>

using namespace rtl;

namespace {
// The ordinals run from 0 to 6, and the set below accepts 1 to 5.
enum TDay { dSun, dMon, dTue, dWed, dThu, dFri, dSat };
using TWorkDays = Set<TDay, dMon, dFri>;
} // namespace

TEST(Set, AddRemoveAndContains)
{
    TWorkDays days;
    EXPECT_TRUE(days.Empty());
    days << dMon << dWed << dSun; // dSun is outside the range: ignored
    EXPECT_TRUE(days.Contains(dMon));
    EXPECT_TRUE(days.Contains(dWed));
    EXPECT_FALSE(days.Contains(dTue));
    EXPECT_FALSE(days.Contains(dSun));
    days >> dMon >> dSat;
    EXPECT_FALSE(days.Contains(dMon));
    EXPECT_FALSE(days.Empty());
    EXPECT_TRUE(days.Clear().Empty());
}

TEST(Set, Operators)
{
    TWorkDays a, b;
    a << dMon << dTue << dWed;
    b << dWed << dThu;
    EXPECT_EQ(a + b, TWorkDays() << dMon << dTue << dWed << dThu);
    EXPECT_EQ(a - b, TWorkDays() << dMon << dTue);
    EXPECT_EQ(a * b, TWorkDays() << dWed);
    EXPECT_NE(a, b);
    // Both operands are the same object, so the subtraction must cope with its right side changing
    // as it works.
    a -= a;
    EXPECT_EQ(a, TWorkDays());
}

TEST(Set, OrdinalBitsFollowTheElementOrdinals)
{
    TWorkDays days;
    days << dMon << dFri;
    // Bits are placed by the enumeration's own ordinal, not by distance from dMon: bits 1 and 5
    // give 2 + 32 = 34.
    EXPECT_EQ(days.ToInt(), (1u << dMon) | (1u << dFri));
    EXPECT_EQ(TWorkDays::FromInt(days.ToInt()), days);
    // Bits of values outside the range are dropped.
    EXPECT_EQ(TWorkDays::FromInt((1u << dSun) | (1u << dTue) | (1u << 20)), TWorkDays() << dTue);
}
