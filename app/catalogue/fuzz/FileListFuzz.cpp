// Arbitrary bytes as a file list: the search must take every line as a
// path and read what it names, never crash or hang. The list may only name
// files beside it, where one recording lies: a path could name any file on
// the machine.
#include "FuzzFolder.h"

#include <filesystem>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static FuzzFolder folder;
    static const bool inside = [] {
        std::filesystem::current_path(folder.day());
        const std::string recording = ".snd" + std::string(1100, '\0');
        folder.write("120000.au", reinterpret_cast<const std::uint8_t*>(recording.data()), recording.size());
        return true;
    }();
    (void)inside;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (text.find('/') != std::string_view::npos)
        return 0;
    TSearchDisk& search = folder.newSearch();
    search.FileListPath = folder.write("list.txt", data, size);
    search.SearchForCalls();
    folder.calls().MTblCall.EmptyTable();
    folder.calls().MTblCallSearch.EmptyTable();
    return 0;
}
