/*
 * Queues incoming bytes, lets the derived parser consume them, then cuts the queue to its limit.
 * Changes to the buffer or the limit first test one flag, which a scope object raises while
 * handlers run, so a handler cannot alter the bytes under a running parse. A derived parser must
 * therefore leave that scope before it calls PopFront.
 */
#include "foundation/Krubasebufferparser.h"

#include "foundation/kruCoreExceptions.h"

namespace Nkruaf {

TKRUBaseBufferEventParser::TKRUBaseBufferEventParser(std::uint32_t maxMessageSize)
    : MaxMessageSize(maxMessageSize)
{
}

TKRUBaseBufferEventParser::~TKRUBaseBufferEventParser() = default;

void TKRUBaseBufferEventParser::SubmitData(const unsigned char* data, std::uint32_t size)
{
    CheckNotInHandler();
    Buffer.insert(Buffer.end(), data, data + size);
    Parse();
    CheckBufferSize();
}

void TKRUBaseBufferEventParser::SetMaxMessageSize(std::uint32_t value)
{
    CheckNotInHandler();
    MaxMessageSize = value;
    CheckBufferSize();
}

void TKRUBaseBufferEventParser::CheckBufferSize()
{
    if (MaxMessageSize == 0)
        return;
    // With a limit of 100 and 250 bytes held, 151 go and the newest 99 stay.
    if (Buffer.size() >= MaxMessageSize)
        PopFront(static_cast<std::uint32_t>(Buffer.size() - MaxMessageSize + 1));
}

void TKRUBaseBufferEventParser::ClearBuffer()
{
    CheckNotInHandler();
    Buffer.clear();
}

void TKRUBaseBufferEventParser::PopFront(std::uint32_t count)
{
    CheckNotInHandler();
    if (count >= Buffer.size())
        Buffer.clear();
    else
        Buffer.erase(Buffer.begin(), Buffer.begin() + count);
}

void TKRUBaseBufferEventParser::CheckNotInHandler() const
{
    if (InHandler)
        throw EKRUException(rtl::UnicodeString(u"The parser cannot be changed while it parses"));
}

TKRUBaseBufferEventParser::THandlerScope::THandlerScope(TKRUBaseBufferEventParser& parser)
    : Parser(parser)
{
    Parser.InHandler = true;
}

TKRUBaseBufferEventParser::THandlerScope::~THandlerScope()
{
    // Runs also when a handler throws, so the flag does not stay raised.
    Parser.InHandler = false;
}

} // namespace Nkruaf
