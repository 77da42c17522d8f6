// Collects bytes that arrive in pieces and lets a derived parser fire events
// on what it recognises in them.
//
// SubmitData appends, calls Parse, then trims the buffer to the size limit,
// so a message completed by the submitted bytes is seen whole before the
// oldest bytes are dropped. While a derived parser calls out to its
// handlers, the parser must not be changed: doing so raises EKRUException.
#pragma once

#include "foundation/kruTypes.h"

#include <cstdint>

namespace Nkruaf {

class TKRUBaseBufferEventParser {
public:
    // 0 means no limit.
    explicit TKRUBaseBufferEventParser(std::uint32_t maxMessageSize);
    TKRUBaseBufferEventParser(const TKRUBaseBufferEventParser&) = delete;
    TKRUBaseBufferEventParser& operator=(const TKRUBaseBufferEventParser&) = delete;
    virtual ~TKRUBaseBufferEventParser();

    void SubmitData(const unsigned char* data, std::uint32_t size);

    std::uint32_t GetMaxMessageSize() const { return MaxMessageSize; }
    void SetMaxMessageSize(std::uint32_t value);

    // With a limit, a buffer of MaxMessageSize bytes or more keeps only its
    // newest MaxMessageSize - 1 bytes.
    void CheckBufferSize();

    std::uint32_t GetBufferSize() const { return static_cast<std::uint32_t>(Buffer.size()); }
    bool GetBufferEmpty() const { return Buffer.empty(); }
    void ClearBuffer();

    // Removes the oldest count bytes, or all of them.
    void PopFront(std::uint32_t count);

protected:
    virtual void Parse() = 0;

    TKRUByteArray::const_iterator BufferBegin() const { return Buffer.cbegin(); }
    TKRUByteArray::const_iterator BufferEnd() const { return Buffer.cend(); }

    // Marks the time in which handlers run; see the class comment.
    class THandlerScope {
    public:
        explicit THandlerScope(TKRUBaseBufferEventParser& parser);
        ~THandlerScope();
        THandlerScope(const THandlerScope&) = delete;
        THandlerScope& operator=(const THandlerScope&) = delete;

    private:
        TKRUBaseBufferEventParser& Parser;
    };

    // Raises EKRUException while handlers run.
    void CheckNotInHandler() const;

private:
    TKRUByteArray Buffer;
    std::uint32_t MaxMessageSize;
    bool InHandler = false;
};

} // namespace Nkruaf
