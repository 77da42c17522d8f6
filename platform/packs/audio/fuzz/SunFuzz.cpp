// Arbitrary bytes as a Sun audio file: the reader must refuse it or play
// exactly what the file holds, and never read past its end.
#include "packs/audio/SunAudio.h"

#include "testsupport/TempFolder.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    static testsupport::TempFolder folder("sunfuzz");
    const std::filesystem::path path = folder.path("call.au");
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));

    try {
        const audio::TSunHeader header = audio::ParseSunHeader(std::span(data, size), size);
        if (header.dataOffset + header.dataSize > size)
            std::abort();
    } catch (const audio::EAudioFileError&) {
    }
    try {
        audio::TSunAudioFile file(folder.Wide("call.au"));
        std::vector<int16_t> block(160);
        uint64_t read = 0;
        while (const size_t got = file.Read(block))
            read += got;
        if (read != file.Frames())
            std::abort();
        file.Seek(file.Frames() / 2);
        file.Read(block);
    } catch (const rtl::Exception&) {
    }
    return 0;
}
