/*
 * Turns a command-line string into its items and back, and packs the items into one block for
 * callers that want an array of pointers. The splitter walks the line once, taking the program by
 * its own rule and then building the other items under a quote counter. CommandLineToArgvW only
 * lays out what SplitCommandLine returns. QuoteCommandLineArgument is the inverse, so a change to
 * the backslash rule in one must be matched in the other.
 */
#include "win32/CommandLine.h"

#include "win32/CodePages.h"
#include "win32/Errors.h"
#include "win32/Heap.h"

#include <cstring>

namespace win32 {

namespace {

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

} // namespace

std::vector<std::u16string> SplitCommandLine(std::u16string_view line)
{
    std::vector<std::u16string> items;
    if (line.empty()) {
        items.push_back(PathFromNative(ProgramPath()));
        return items;
    }

    size_t i = 0;
    std::u16string program;
    if (line[0] == u'"') {
        for (i = 1; i < line.size() && line[i] != u'"'; ++i)
            program.push_back(line[i]);
        if (i < line.size())
            ++i;
    } else {
        for (; i < line.size() && !isBlank(line[i]); ++i)
            program.push_back(line[i]);
    }
    items.push_back(program);

    while (i < line.size() && isBlank(line[i]))
        ++i;

    std::u16string item;
    // Tells an empty quoted argument from none: "" adds no characters but sets this, so an empty
    // item is still pushed.
    bool started = false;
    int quotes = 0; // odd: inside quotes
    while (i < line.size()) {
        const char16_t c = line[i];
        if (isBlank(c) && quotes % 2 == 0) {
            items.push_back(std::move(item));
            item.clear();
            started = false;
            quotes = 0;
            while (i < line.size() && isBlank(line[i]))
                ++i;
            continue;
        }
        started = true;
        if (c == u'\\') {
            size_t backslashes = 0;
            while (i < line.size() && line[i] == u'\\') {
                ++backslashes;
                ++i;
            }
            // Three backslashes before a quote append 3 / 2 = 1 backslash and the quote itself;
            // two append one and leave the quote for the next pass.
            if (i < line.size() && line[i] == u'"') {
                item.append(backslashes / 2, u'\\');
                if (backslashes % 2 == 1) {
                    item.push_back(u'"');
                    ++i;
                }
                // an even count leaves the quote to open or close below
            } else {
                item.append(backslashes, u'\\');
            }
            continue;
        }
        // In "a""b the first quote makes the count 1 and the pair after a takes it to 3, which
        // adds a quote and resets it to 0, so b stands outside quotes.
        if (c == u'"') {
            ++quotes;
            ++i;
            // A run of quotes: every third one is literal.
            while (i < line.size() && line[i] == u'"') {
                if (++quotes == 3) {
                    item.push_back(u'"');
                    quotes = 0;
                }
                ++i;
            }
            if (quotes == 2)
                quotes = 0;
            continue;
        }
        item.push_back(c);
        ++i;
    }
    if (started)
        items.push_back(std::move(item));
    return items;
}

std::u16string QuoteCommandLineArgument(std::u16string_view arg)
{
    std::u16string quoted(1, u'"');
    // Held back because their number depends on what follows: a\"b gets 1 * 2 + 1 = 3 backslashes
    // before its quote, while a\b keeps one.
    size_t backslashes = 0;
    for (char16_t c : arg) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"')
            quoted.append(backslashes * 2 + 1, u'\\');
        else
            quoted.append(backslashes, u'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    // Doubled so they do not escape the closing quote.
    quoted.append(backslashes * 2, u'\\');
    quoted.push_back(u'"');
    return quoted;
}

LPWSTR* CommandLineToArgvW(LPCWSTR lpCmdLine, int* pNumArgs)
{
    if (!pNumArgs) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::u16string_view line;
    if (lpCmdLine)
        line = lpCmdLine;
    const std::vector<std::u16string> items = SplitCommandLine(line);

    // The pointers and their closing null come first, then the texts with their NULs: for a and bc
    // with 8-byte pointers, 3 * 8 + (2 + 3) * 2 = 34 bytes.
    size_t bytes = (items.size() + 1) * sizeof(LPWSTR);
    for (const std::u16string& item : items)
        bytes += (item.size() + 1) * sizeof(WCHAR);
    auto* block = static_cast<LPWSTR*>(LocalAlloc(LMEM_FIXED, bytes));
    if (!block)
        return nullptr;
    auto* text = reinterpret_cast<WCHAR*>(block + items.size() + 1);
    for (size_t n = 0; n < items.size(); ++n) {
        block[n] = text;
        std::memcpy(text, items[n].data(), items[n].size() * sizeof(WCHAR));
        text += items[n].size();
        *text++ = 0;
    }
    block[items.size()] = nullptr;
    *pNumArgs = int(items.size());
    return block;
}

} // namespace win32
