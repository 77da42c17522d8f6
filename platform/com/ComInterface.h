// TComInterface<I>: holds one reference on a COM interface and releases it.
#pragma once

#include "com/Unknown.h"

#include <utility>

namespace com {

template <typename I>
class TComInterface {
public:
    TComInterface() = default;
    // Takes a reference of its own (AddRef).
    TComInterface(I* intf) : intf_(intf)
    {
        if (intf_)
            intf_->AddRef();
    }
    TComInterface(const TComInterface& other) : TComInterface(other.intf_) {}
    TComInterface(TComInterface&& other) noexcept : intf_(std::exchange(other.intf_, nullptr)) {}
    TComInterface& operator=(TComInterface other) noexcept
    {
        std::swap(intf_, other.intf_);
        return *this;
    }
    ~TComInterface() { Release(); }

    // Takes over a reference the caller owns (no AddRef).
    void Attach(I* intf)
    {
        Release();
        intf_ = intf;
    }
    // Gives the reference to the caller.
    I* Detach() { return std::exchange(intf_, nullptr); }
    void Release()
    {
        if (I* intf = std::exchange(intf_, nullptr))
            intf->Release();
    }

    I* operator->() const { return intf_; }
    operator I*() const { return intf_; }
    explicit operator bool() const { return intf_ != nullptr; }
    // For out-arguments: releases what is held first.
    I** operator&()
    {
        Release();
        return &intf_;
    }

private:
    I* intf_ = nullptr;
};

} // namespace com
