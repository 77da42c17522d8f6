/*
 * Answers class tests by walking the parent chain and routes a copy between two objects: the
 * target's Assign calls the source's AssignTo, whose default raises the error.
 */
#include "rtl/Object.h"

#include "rtl/SysUtils.h"

namespace rtl {

bool TMetaClass::InheritsFrom(TClass ancestor) const
{
    for (TClass c = this; c; c = c->parent_)
        if (c == ancestor)
            return true;
    return false;
}

TClass TObject::StaticClass()
{
    static const TMetaClass meta("TObject", "System", nullptr);
    return &meta;
}

RTL_IMPLEMENT_CLASS(TPersistent, "Classes")

void TPersistent::Assign(TPersistent* Source)
{
    if (Source)
        Source->AssignTo(this);
    else
        AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* Dest)
{
    // Called on Dest so that ClassName() there names the target and this the source.
    Dest->AssignError(this);
}

void TPersistent::AssignError(TPersistent* Source)
{
    UnicodeString sourceName = Source ? Source->ClassName() : UnicodeString(u"nil");
    throw EConvertError(u"Cannot assign a %s to a %s", {sourceName, ClassName()});
}

} // namespace rtl
