// Any bytes as a PE file whose certificate table is read and changed: every
// call must answer or refuse, never crash or hang; a refused change must
// leave the file as it was, and an added entry must read back whole and go
// again on removal.
#include "win32/FileApi.h"
#include "win32/Handles.h"
#include "win32/ImageHlp.h"
#include "win32/ThreadIds.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace win32;

namespace {

// Writes each input to a scratch file, opens it through the layer and works on its certificate
// table by way of that handle. The entries found are read first, then one entry is added, read
// back and removed. contents reads the whole file by path, apart from the handle, so it shows what
// is really on disk. Any broken expectation ends in abort, which the fuzzer records as a crash.
std::vector<char> contents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Built once per process and reused by every run; the process id keeps fuzzers running side by
    // side off each other's file.
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path()
        / ("ringsift-imagehlp-fuzz-" + std::to_string(GetCurrentProcessId()) + ".exe");
    {
        // The inner block closes the stream, so the bytes are flushed before CreateFileW opens the
        // file.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    const std::u16string name(path.u16string());
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        std::abort();
    DWORD count = 0;
    // With no index array this asks for the count alone; a file refused here skips every other
    // check.
    if (ImageEnumerateCertificates(file, CERT_SECTION_TYPE_ANY, &count, nullptr, 0)) {
        for (DWORD i = 0; i < count; ++i) {
            WIN_CERTIFICATE header;
            if (!ImageGetCertificateHeader(file, i, &header))
                std::abort();
            std::vector<BYTE> entry(header.dwLength);
            // Passed in as the room in the buffer and handed back as the size of the entry, so it
            // must come back unchanged.
            DWORD length = header.dwLength;
            if (!ImageGetCertificateData(file, i, reinterpret_cast<WIN_CERTIFICATE*>(entry.data()), &length)
                || length != header.dwLength)
                std::abort();
        }
        const std::vector<char> before = contents(path);
        // The first four bytes are the length, low byte first: an 8-byte header and 5 bytes of
        // data make 13. That is no multiple of 8, so padding counted into the length would show.
        BYTE added[13] = {13, 0, 0, 0, 0, 2, 2, 0, 'r', 'i', 'n', 'g', 's'};
        DWORD index = 0;
        if (ImageAddCertificate(file, reinterpret_cast<WIN_CERTIFICATE*>(added), &index)) {
            BYTE back[16] = {};
            DWORD length = sizeof back;
            DWORD after = 0;
            if (index != count || !ImageGetCertificateData(file, index, reinterpret_cast<WIN_CERTIFICATE*>(back), &length)
                || length != 13 || std::memcmp(back, added, 13) != 0 || !ImageRemoveCertificate(file, index)
                || !ImageEnumerateCertificates(file, CERT_SECTION_TYPE_ANY, &after, nullptr, 0) || after != count)
                std::abort();
        } else if (contents(path) != before) {
            std::abort();
        }
    }
    CloseHandle(file);
    return 0;
}
