#include "system/Kruvclutils.h"

#include "foundation/Krufileutils.h"
#include "rtl/IniFiles.h"
#include "rtl/StringList.h"

#include <memory>

namespace Nkruaf {

using rtl::UnicodeString;

namespace {

bool isBlank(const UnicodeString& line)
{
    return line.Trim().IsEmpty();
}

// Only an unindented ';' starts a comment here: an indented one is text and
// stops the upward scan.
bool isComment(const UnicodeString& line)
{
    return !isBlank(line) && line[1] == u';';
}

} // namespace

bool SpaceINISections(const UnicodeString& fileName, int minBlankLines, int maxBlankLines)
{
    if (!FileExists(fileName))
        return false;

    rtl::TStringList sections;
    {
        rtl::TIniFile ini(fileName);
        ini.ReadSections(&sections);
    }
    rtl::TStringList lines;
    lines.LoadFromFile(fileName);

    for (int s = 0; s < sections.Count(); ++s) {
        int h = lines.IndexOf(u"[" + sections[s] + u"]");
        if (h < 0)
            continue;
        while (h > 0 && isComment(lines[h - 1]))
            --h;
        if (h == 0)
            continue;
        int blanks = 0;
        while (h > 0 && isBlank(lines[h - 1])) {
            --h;
            ++blanks;
        }
        for (; blanks > maxBlankLines; --blanks)
            lines.Delete(h);
        for (; blanks < minBlankLines; ++blanks)
            lines.Insert(h, UnicodeString());
    }
    lines.SaveToFile(fileName);
    return true;
}

} // namespace Nkruaf
