// The counting and interface discovery of the library's objects that show
// one interface I (and those it derives from). Internal to the library.
#pragma once

#include "com/OAIdl.h"

#include <atomic>

namespace msxml::detail {

template <typename I, typename Base = com::TDispatchStub<I>>
class ComObject : public Base {
public:
    explicit ComObject(const com::IID& iid) : iid_(iid) {}
    virtual ~ComObject() = default;

    win32::HRESULT QueryInterface(com::REFIID riid, void** object) override
    {
        if (!object)
            return win32::E_POINTER;
        *object = nullptr;
        if (riid != com::IID_IUnknown && riid != iid_ && !(riid == com::IID_IDispatch && IsDispatch))
            return win32::E_NOINTERFACE;
        *object = static_cast<I*>(this);
        this->AddRef();
        return win32::S_OK;
    }
    com::ULONG AddRef() override { return ++refs_; }
    com::ULONG Release() override
    {
        const com::ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

private:
    static constexpr bool IsDispatch = std::is_base_of_v<com::IDispatch, I>;

    std::atomic<com::ULONG> refs_{1};
    com::IID iid_;
};

} // namespace msxml::detail
