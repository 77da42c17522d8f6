// An object that counts its destructions, for tests of lists that own objects.
#pragma once

#include "rtl/Object.h"

class TCounted : public rtl::TObject {
public:
    explicit TCounted(int& destroyed) : destroyed_(destroyed) {}
    ~TCounted() override { ++destroyed_; }

private:
    int& destroyed_;
};
