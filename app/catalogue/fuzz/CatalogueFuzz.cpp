// Arbitrary bytes as a summary catalogue: the reader must skip or read every
// entry without leaving its day folder.
#include "FuzzFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static FuzzFolder folder;
    folder.search().ReadCatalogue(folder.write("calls.xml", data, size));
    folder.calls().MTblCall.EmptyTable();
    return 0;
}
