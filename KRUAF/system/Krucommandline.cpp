/*
 * Sorts the program's arguments into three string lists, answers lookups in them and writes them
 * back as one argument line. Lookups fold the asked name through key(), so they rely on the stored
 * items having been folded under the same CaseSensitive setting. The switch character is taken off
 * on the way in and put back on the way out.
 */
#include "system/Krucommandline.h"

#include "foundation/kruCoreExceptions.h"
#include "foundation/Kruexceptionstrings.h"

#include "rtl/Format.h"
#include "rtl/ResString.h"
#include "rtl/SysUtils.h"
#include "win32/CommandLine.h"

#include <utility>

namespace Nkruaf {

using rtl::UnicodeString;

TKRUCommandLine::TKRUCommandLine(bool assign)
{
    if (assign)
        AssignCmdLine();
}

void TKRUCommandLine::Swap(TKRUCommandLine& other)
{
    // Assignment is copy and swap through this method, so a new field has to be swapped here too,
    // or assignment would leave it unchanged.
    std::swap(SwitchChar, other.SwitchChar);
    std::swap(CaseSensitive, other.CaseSensitive);
    Params.Swap(other.Params);
    Switches.Swap(other.Switches);
    SimpleItems.Swap(other.SimpleItems);
}

void TKRUCommandLine::Clear()
{
    Params->Clear();
    Switches->Clear();
    SimpleItems->Clear();
}

UnicodeString TKRUCommandLine::key(const UnicodeString& name) const
{
    return CaseSensitive ? name : rtl::AnsiLowerCase(name);
}

void TKRUCommandLine::AssignCmdLine()
{
    Clear();
    // ParamStr(0) is the program's path, so counting starts at 1.
    for (int i = 1; i <= rtl::ParamCount(); ++i) {
        const UnicodeString p = rtl::ParamStr(i);
        const int equals = p.Pos(u"=");
        // Pos counts from 1 and gives 0 for no match, so this takes items without "=" and those
        // that start with it. "/mode=x" goes on as a parameter named "/mode", for "=" is tested
        // before the switch character.
        if (equals <= 1) {
            if (p.Length() > 0 && p[1] == SwitchChar)
                Switches->Add(key(p.SubString(2, p.Length() - 1)));
            else
                SimpleItems->Add(key(p));
            continue;
        }
        // For "out=C:\A" equals is 4: the name is the 3 characters from 1, the value the 8 - 4 = 4
        // characters from 5.
        Params->SetValues(p.SubString(1, equals - 1), key(p.SubString(equals + 1, p.Length() - equals)));
    }
}

void TKRUCommandLine::AddSwitch(const UnicodeString& s)
{
    if (s.Pos(u" ") != 0)
        throw EKRUException(rtl::LoadResString(E_SwitchCannotContainSpaces));
    if (SwitchExists(s))
        throw EKRUException(rtl::Format(rtl::LoadResString(E_SwitchAlreadyExists), {s}));
    Switches->Add(key(s));
}

void TKRUCommandLine::AddSimpleItem(const UnicodeString& s) { SimpleItems->Add(s); }

bool TKRUCommandLine::SwitchExists(const UnicodeString& name) const
{
    return Switches->IndexOf(key(name)) != -1;
}

bool TKRUCommandLine::ParamNameExists(const UnicodeString& name) const
{
    return Params->IndexOfName(key(name)) != -1;
}

// Simple items hold no "=", so they are matched whole.
bool TKRUCommandLine::SimpleParamExists(const UnicodeString& name) const
{
    return SimpleItems->IndexOf(key(name)) != -1;
}

UnicodeString TKRUCommandLine::GetParamNameStr(int index) const { return Params->Names(index); }

UnicodeString TKRUCommandLine::GetParamValueStr(const UnicodeString& name) const
{
    return Params->Values(key(name));
}

namespace {

UnicodeString quoted(const UnicodeString& item)
{
    return UnicodeString(win32::QuoteCommandLineArgument(std::u16string_view(item.data(), size_t(item.Length()))));
}

// A switch is written bare unless the splitter would change it.
UnicodeString switchItem(const UnicodeString& item)
{
    for (int i = 1; i <= item.Length(); ++i) {
        if (item[i] == u' ' || item[i] == u'\t' || item[i] == u'"' || item[i] == u'\\')
            return quoted(item);
    }
    // An empty item needs its quotes, or it would disappear between the blanks.
    return item.Length() == 0 ? quoted(item) : item;
}

void append(UnicodeString& line, const UnicodeString& part)
{
    if (line.Length() > 0)
        line += u" ";
    line += part;
}

} // namespace

UnicodeString TKRUCommandLine::GetCommandLineW() const
{
    UnicodeString line;
    // Strings gives the whole "name=value" text, quoted as one argument so that a blank in the
    // value does not split it.
    for (int i = 0; i < Params->Count(); ++i)
        append(line, quoted(Params->Strings(i)));
    for (int i = 0; i < Switches->Count(); ++i)
        append(line, switchItem(UnicodeString(SwitchChar) + Switches->Strings(i)));
    for (int i = 0; i < SimpleItems->Count(); ++i)
        append(line, quoted(SimpleItems->Strings(i)));
    return line;
}

} // namespace Nkruaf
