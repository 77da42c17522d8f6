// The object behind a pipe handle, for the layer's own functions: ReadFile
// and WriteFile hand pipe handles to it, CreateProcessW gives its
// descriptor to a child.
#pragma once

#include "win32/Handles.h"
#include "win32/WinTypes.h"

#include <memory>
#include <mutex>
#include <string>

namespace win32::detail {

class PipeEnd final : public HandleObject {
public:
    PipeEnd(int descriptor, bool readEnd) : descriptor_(descriptor), readEnd_(readEnd) {}
    ~PipeEnd() override;

    int Descriptor() const { return descriptor_; }

    // ReadFile: what was read ahead first, else waits for some bytes; the
    // end of the data (write end closed) is ERROR_BROKEN_PIPE.
    BOOL Read(char* buffer, DWORD count, DWORD* read);
    // WriteFile: all bytes; a pipe nobody reads any more is ERROR_NO_DATA.
    BOOL Write(const char* buffer, DWORD count, DWORD* written);
    BOOL Peek(char* buffer, DWORD size, DWORD* read, DWORD* totalAvail);
    // Bytes read ahead wait for ReadFile (the descriptor may be empty).
    bool HasReadAhead();

private:
    // Moves what waits in the pipe into readAhead_ without waiting; false
    // when the write end is closed and nothing was there.
    bool ReadAhead();
    size_t Waiting() const { return readAhead_.size() - readPos_; }

    const int descriptor_;
    const bool readEnd_;
    std::mutex lock_;
    std::string readAhead_;
    size_t readPos_ = 0; // what ReadFile took of readAhead_ so far
};

// The pipe end a handle names, or null (the last error untouched when the
// handle names something else).
std::shared_ptr<PipeEnd> LookupPipe(HANDLE handle);

} // namespace win32::detail
