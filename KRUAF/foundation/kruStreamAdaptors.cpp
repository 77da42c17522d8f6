#include "foundation/kruStreamAdaptors.h"

namespace Nkruaf {

int TKRUStreamAdaptor::Seek(int Offset, win32::WORD Origin)
{
    if (Origin > 2)
        return 0;
    return int(stream_->Seek(std::int64_t(Offset), TKRUSeekMethod(Origin)));
}

std::int64_t TKRUStreamAdaptor::Seek(std::int64_t Offset, rtl::TSeekOrigin Origin)
{
    switch (Origin) {
    case rtl::soBeginning: return stream_->Seek(Offset, smBeginning);
    case rtl::soCurrent: return stream_->Seek(Offset, smCurrent);
    case rtl::soEnd: return stream_->Seek(Offset, smEnd);
    }
    return 0;
}

} // namespace Nkruaf
