// Any bytes as CSV text, with and without a titles line. Nothing may crash
// or hang, a table read and written out reads back to itself, and the bytes
// read as a stream make the table their text makes.
#include "data/kruCSV.h"

#include "foundation/kruCoreExceptions.h"
#include "rtl/Streams.h"
#include "rtl/SysUtils.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using Nkruaf::TKRUCSV;

namespace {

bool sameTable(const TKRUCSV& a, const TKRUCSV& b)
{
    if (a.GetColCount() != b.GetColCount() || a.GetRowCount() != b.GetRowCount())
        return false;
    for (unsigned c = 0; c < a.GetColCount(); ++c)
        for (unsigned r = 0; r < a.GetRowCount(); ++r)
            if (a.ReadString(c, r) != b.ReadString(c, r))
                return false;
    return a.Titles->CommaText() == b.Titles->CommaText();
}

// False when the read was refused (a table past the cell limit).
template <typename Read>
bool readOrRefused(Read&& read)
{
    try {
        read();
        return true;
    } catch (const Nkruaf::EKRUException&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const rtl::UnicodeString text{rtl::AnsiString(bytes)};
    {
        rtl::TMemoryStream stream;
        stream.WriteBuffer(bytes.data(), int(bytes.size()));
        TKRUCSV viaText, viaBytes;
        const bool readText = readOrRefused([&] { viaText.FromText(false, text); });
        const bool readBytes = readOrRefused([&] { viaBytes.FromStream(false, &stream); });
        if (readText != readBytes || (readText && !sameTable(viaText, viaBytes)))
            std::abort();
    }
    for (const bool withTitles : {false, true}) {
        TKRUCSV table;
        try {
            table.FromText(withTitles, text);
        } catch (const rtl::EListError&) {
            continue; // titles wanted from an empty text
        } catch (const Nkruaf::EKRUException&) {
            continue; // a table past the cell limit
        }
        const rtl::UnicodeString written = table.AsText(withTitles);
        TKRUCSV again;
        if (written.IsEmpty() && withTitles) {
            // No titles and no rows write no line at all, which has no titles
            // line to read back.
            if (table.GetRowCount() != 0 || table.Titles->Count() != 0)
                std::abort();
            continue;
        }
        again.FromText(withTitles, written);
        if (!sameTable(table, again))
            std::abort();
        // Read again over the filled table, which is resized row by row.
        try {
            again.FromText(false, text);
        } catch (const Nkruaf::EKRUException&) {
        }
    }
    return 0;
}
