/*
 * Checks run-time class information and the two-sided copy protocol of TPersistent with two small
 * classes. Assign first lets the target try to read the source; when it cannot, the inherited
 * version asks the source to write itself into the target through AssignTo. If neither side knows
 * the other, an EConvertError names both classes.
 */
#include "rtl/Object.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

using namespace rtl;

namespace {

// A value that knows how to copy from another TPoint only.
class TPoint : public TPersistent {
    RTL_CLASS(TPoint, TPersistent)
public:
    int X = 0;
    void Assign(TPersistent* Source) override
    {
        // A null or foreign source makes the cast give null, so control reaches the inherited
        // call, which tries the source or raises.
        if (auto* p = dynamic_cast<TPoint*>(Source)) {
            X = p->X;
            return;
        }
        inherited::Assign(Source);
    }
};
RTL_IMPLEMENT_CLASS(TPoint, "Tests")

// Knows how to copy itself into a TPoint, which does not know it.
class TPolar : public TPersistent {
    RTL_CLASS(TPolar, TPersistent)
public:
    int R = 7;

protected:
    void AssignTo(TPersistent* Dest) override
    {
        // Only a TPoint target is handled here. Anything else, another TPolar included, goes to
        // the inherited version, which ends in the error.
        if (auto* p = dynamic_cast<TPoint*>(Dest)) {
            p->X = R;
            return;
        }
        inherited::AssignTo(Dest);
    }
};
RTL_IMPLEMENT_CLASS(TPolar, "Tests")

} // namespace

TEST(Object, ClassReferencesFollowTheHierarchy)
{
    TPoint point;
    TObject& asObject = point;
    EXPECT_EQ(asObject.ClassName(), u"TPoint");
    EXPECT_EQ(asObject.ClassType(), TPoint::StaticClass());
    EXPECT_EQ(point.ClassParent(), TPersistent::StaticClass());
    EXPECT_EQ(TPersistent::StaticClass()->ClassParent(), TObject::StaticClass());
    // TObject is the root, so its parent is null; code that walks up the hierarchy stops there.
    EXPECT_EQ(TObject::StaticClass()->ClassParent(), nullptr);
    EXPECT_STREQ(TPoint::StaticClass()->UnitName(), "Tests");

    EXPECT_TRUE(point.InheritsFrom(TPoint::StaticClass()));
    EXPECT_TRUE(point.InheritsFrom(TObject::StaticClass()));
    EXPECT_FALSE(point.InheritsFrom(TPolar::StaticClass()));
    EXPECT_FALSE(TPersistent::StaticClass()->InheritsFrom(TPoint::StaticClass()));
}

TEST(Object, AssignAsksTheTargetThenTheSource)
{
    TPoint a, b;
    b.X = 3;
    a.Assign(&b);
    EXPECT_EQ(a.X, 3);

    TPolar polar;
    a.Assign(&polar); // TPoint falls back to TPolar::AssignTo
    EXPECT_EQ(a.X, 7);
}

TEST(Object, AssignWithoutAConversionNamesBothClasses)
{
    TPoint point;
    TPolar polar;
    // TPolar has no Assign of its own and TPoint has no AssignTo, so copying a point into a polar
    // fails although the opposite direction works. Even two TPolar objects cannot be copied,
    // because neither override covers that pair.
    struct Case {
        TPersistent* target;
        TPersistent* source;
        const char* message;
    } cases[] = {
        {&polar, &point, "Cannot assign a TPoint to a TPolar"},
        {&polar, &polar, "Cannot assign a TPolar to a TPolar"},
        {&point, nullptr, "Cannot assign a nil to a TPoint"},
    };
    for (const Case& c : cases) {
        try {
            c.target->Assign(c.source);
            ADD_FAILURE() << "no error for: " << c.message;
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}
