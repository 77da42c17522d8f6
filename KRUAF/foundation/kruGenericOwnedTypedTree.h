// TKRUGenericOwnedTypedTree: a two-level tree, a queue of nodes each holding
// a value and the list of its direct children. A child whose parent has no
// node yet makes the parent a root. The policy releases what leaves the tree.
#pragma once

#include "foundation/kruGenericOwnedList.h"
#include "rtl/SysUtils.h"

#include <deque>
#include <utility>

namespace Nkrugenerics {

template <class T, class Policy>
class TKRUGenericOwnedTypedTree {
public:
    using ChildList = TKRUGenericOwnedList<T, Policy>;
    using Node = std::pair<T, ChildList>;
    using NodeQueue = std::deque<Node>;
    using iterator = typename NodeQueue::iterator;

    TKRUGenericOwnedTypedTree() = default;
    TKRUGenericOwnedTypedTree(const TKRUGenericOwnedTypedTree&) = delete;
    TKRUGenericOwnedTypedTree& operator=(const TKRUGenericOwnedTypedTree&) = delete;
    ~TKRUGenericOwnedTypedTree() { Clear(); }

    // The first node whose value equals value, or Nodes.end().
    iterator Find(const T& value)
    {
        for (auto it = Nodes.begin(); it != Nodes.end(); ++it)
            if (it->first == value)
                return it;
        return Nodes.end();
    }

    // Raises "Root element is not unique" when UniqueRoots is set and an
    // equal root exists.
    void AddRoot(const T& value)
    {
        if (UniqueRoots && Find(value) != Nodes.end())
            throw rtl::Exception(u"Root element is not unique");
        Nodes.emplace_back(value, ChildList());
    }

    void AddChild(const T& parent, const T& child)
    {
        auto node = Find(parent);
        if (node == Nodes.end()) {
            AddRoot(parent);
            node = Find(parent);
        }
        node->second.Add(child);
    }

    void Clear()
    {
        NodeQueue nodes;
        nodes.swap(Nodes);
        for (Node& node : nodes) {
            Policy::Release(node.first);
            node.second.Clear();
        }
    }

    NodeQueue Nodes;
    bool UniqueRoots = false;
};

} // namespace Nkrugenerics
