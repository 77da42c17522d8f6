// A buffer parser that looks for subscribed byte patterns.
//
// Each pass over the buffer fires, in subscription order, the handler of
// every pattern that occurs (once, at its first occurrence), then drops the
// bytes up to the end of the furthest match. Passes repeat while a pass
// consumed something and bytes remain, so a pattern that occurs twice fires
// in two passes.
#pragma once

#include "foundation/Krubasebufferparser.h"
#include "rtl/Closure.h"

#include <deque>

namespace Nkruaf {

class TKRUExplicitBufferEventParser : public TKRUBaseBufferEventParser {
public:
    using TOnMatch = rtl::Closure<void(TKRUBaseBufferEventParser* parser, const TKRUByteArray& pattern)>;

    class TKRUExplicitBufferInfo {
    public:
        TKRUExplicitBufferInfo(const TKRUByteArray& pattern, TOnMatch onMatch);
        TKRUExplicitBufferInfo(const TKRUExplicitBufferInfo& other) = default;
        TKRUExplicitBufferInfo& operator=(TKRUExplicitBufferInfo other);
        void Swap(TKRUExplicitBufferInfo& other) noexcept;

        TKRUByteArray Pattern;
        TOnMatch OnMatch;
    };

    explicit TKRUExplicitBufferEventParser(std::uint32_t maxMessageSize);
    ~TKRUExplicitBufferEventParser() override;

    // The same pattern may be subscribed more than once; each subscription
    // fires on its own. An empty pattern never fires.
    void Subscribe(const TKRUByteArray& pattern, TOnMatch handler);
    void Subscribe(const unsigned char* data, std::uint32_t size, TOnMatch handler);

protected:
    void Parse() override;

private:
    std::deque<TKRUExplicitBufferInfo> Subscriptions;
};

} // namespace Nkruaf
