// Arbitrary bytes as a recording: the header decoder must read what is
// there and nothing more.
#include "FuzzFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static FuzzFolder folder;
    TSearchDisk& search = folder.search();
    memtable::TkbmMemTable& row = folder.calls().MTblCallSearch;
    row.Append();
    row.FieldByName("FullPath")->SetAsString(folder.write("120000.au", data, size));
    row.FieldByName("FileName")->SetAsString("120000.au");
    search.CurrentFile = row.FieldByName("FullPath")->AsString();
    search.ReadQELHeader();
    row.Cancel();
    return 0;
}
