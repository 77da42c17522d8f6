// Menu items linked to actions.
#include "vcl/ActnList.h"
#include "vcl/Menus.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vcl;

// An item takes its action's caption when linked and follows it while it
// shows it; a caption of its own stays whatever else of the action changes.
TEST(Menus, AnItemsOwnCaptionOutlastsItsActionsChanges)
{
    auto owner = std::make_unique<TComponent>(nullptr);
    auto* list = new TActionList(owner.get());
    auto* search = new TAction(list);
    search->SetCaption(u"ActSearch");
    auto* own = new TMenuItem(owner.get());
    own->SetAction(search);
    EXPECT_EQ(own->Caption(), u"ActSearch");
    own->SetCaption(u"&Search");
    auto* following = new TMenuItem(owner.get());
    following->SetAction(search);

    search->SetEnabled(false);
    search->SetCaption(u"Search now");
    EXPECT_EQ(own->Caption(), u"&Search");
    EXPECT_FALSE(own->Enabled());
    EXPECT_EQ(following->Caption(), u"Search now");

    // Another action gives its caption again.
    auto* exportList = new TAction(list);
    exportList->SetCaption(u"E&xport List...");
    own->SetAction(exportList);
    EXPECT_EQ(own->Caption(), u"E&xport List...");
}
