// Ownership policies: what a container does with an item that leaves it,
// when it is cleared or erased or the container is destroyed.
//
// Release(item) is that step. OwnsItems tells whether the container owns
// what it holds: a container that owns its items cannot be copied, since
// both copies would release the same items.
#pragma once

#include "win32/NetApiBuffer.h"

#include <type_traits>

namespace Nkruaf {

// The items are values, or belong to someone else.
struct TKRUNoOwnObjectsPolicy {
    static constexpr bool OwnsItems = false;

    template <class Item>
    static void Release(Item&)
    {
    }
};

// The items are objects the container deletes.
struct TKRUOwnObjectsPolicy {
    static constexpr bool OwnsItems = true;

    template <class T>
    static void Release(T* item)
    {
        // Deleting a derived object through a base without a virtual
        // destructor would destroy only the base part.
        static_assert(!std::is_polymorphic_v<T> || std::has_virtual_destructor_v<T>,
                      "an owned polymorphic item needs a virtual destructor");
        delete item;
    }
};

// The items are buffers of the network management functions.
struct TKRUNetBufferObjectsPolicy {
    static constexpr bool OwnsItems = true;

    template <class T>
    static void Release(T* item)
    {
        if (item)
            win32::NetApiBufferFree(item);
    }
};

// The entries are pairs, a map's, whose second is an object the container
// deletes.
struct TKRUOwnPairSecondObjectsPolicy {
    static constexpr bool OwnsItems = true;

    template <class Pair>
    static void Release(Pair& entry)
    {
        TKRUOwnObjectsPolicy::Release(entry.second);
    }
};

} // namespace Nkruaf
