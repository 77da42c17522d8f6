// The program's parameters sorted into name=value parameters, switches and
// simple items, and rebuilt into a parameter string for a restart.
#pragma once

#include "foundation/kruTypes.h"

#include "rtl/StringList.h"
#include "rtl/UString.h"

namespace Nkruaf {

class TKRUCommandLine {
public:
    // With assign, AssignCmdLine at once (with the default settings).
    explicit TKRUCommandLine(bool assign = false);
    TKRUCommandLine(const TKRUCommandLine& other) = default;
    TKRUCommandLine& operator=(TKRUCommandLine other)
    {
        Swap(other);
        return *this;
    }
    void Swap(TKRUCommandLine& other);

    void Clear();
    // Clears, then sorts ParamStr(1) .. ParamStr(ParamCount()): an item with a
    // name before "=" sets that parameter (an empty value removes it); one
    // starting with SwitchChar is a switch (without it); the rest are simple.
    void AssignCmdLine();

    // Throws EKRUException for a switch with a blank or one already there.
    void AddSwitch(const rtl::UnicodeString& s);
    void AddSimpleItem(const rtl::UnicodeString& s);

    bool SwitchExists(const rtl::UnicodeString& name) const;
    bool ParamNameExists(const rtl::UnicodeString& name) const;
    bool SimpleParamExists(const rtl::UnicodeString& name) const;
    rtl::UnicodeString GetParamNameStr(int index) const;
    // "" when the parameter is absent.
    rtl::UnicodeString GetParamValueStr(const rtl::UnicodeString& name) const;

    // Parameters, then switches, then simple items, separated by blanks and
    // quoted so that the system's splitter gives each back unchanged; plain
    // switches stay bare. Without the program's path.
    rtl::UnicodeString GetCommandLineW() const;

    rtl::TStrings* GetParamItems() const { return Params.Get(); }
    rtl::TStrings* GetSwitchItems() const { return Switches.Get(); }
    rtl::TStrings* GetSimpleItems() const { return SimpleItems.Get(); }

    // Set before AssignCmdLine. Not case-sensitive: switches, simple items
    // from the command line and parameter values are kept in lower case, and
    // names are looked up in lower case.
    char16_t SwitchChar = u'/';
    bool CaseSensitive = true;

private:
    rtl::UnicodeString key(const rtl::UnicodeString& name) const;

    TKRUStringList Params;
    TKRUStringList Switches;
    TKRUStringList SimpleItems;
};

} // namespace Nkruaf
