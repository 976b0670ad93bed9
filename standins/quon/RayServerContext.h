#pragma once
// The context a primitive registers its children through while the ray server expands it, and
// unregisters them through while the server collapses it; private to the server's files. What
// an expansion registered becomes the node's children, in one array with the hierarchy rays
// walk over them.
#include "standins/quon/RayServer.h"
#include "standins/quon/RayServerTree.h"

#include <algorithm>
#include <vector>

// Not exported from the library, as none of the server's parts is.
#pragma GCC visibility push(hidden)
namespace QUtils::rayserver {

// The context handed to one expansion or collapse of one node.
class NodeContext : public ExpansionContext {
public:
    NodeContext(RayServer::Impl& server, Node& node, bool collapsing)
        : server_(server), node_(node), collapsing_(collapsing) {}

    void aboutToCollapse(int, GenericPrimitive*) override {}
    int reserveIds(int count) override;
    int registerChild(int, StaticPrimitive* child, GenericPrimitive* parent, int id) override;
    int registerChild(int, MovingPrimitive* child, GenericPrimitive* parent, int id) override;
    int unregisterChild(int, GenericPrimitive* child) override;

    void startCollapse() {
        if (node_.children)
            unregistered_.assign(node_.children->count, false);
    }
    size_t stillRegistered() const {
        return static_cast<size_t>(std::count(unregistered_.begin(), unregistered_.end(), false));
    }

    // The registered children as one array, with their hierarchy built; hierarchy false: the
    // node is a group's member, whose children go into the group's hierarchy instead.
    Children* takeChildren(bool hierarchy);
    int64_t pendingMemory() const {
        int64_t total = 0;
        for (const Pending& p : pending_)
            total += p.memory;
        return total;
    }

private:
    template <class P> int add(P* child, GenericPrimitive* parent, int id, bool moving);

    // A child as registered, before the children become one array.
    struct Pending {
        GenericPrimitive* prim;
        int id;
        bool moving;
        bool expandable;
        int memory;
        StaticBox box;
        MovingBox movingBox;
        StaticBox sweep;
    };
    static void readBox(StaticPrimitive* p, Pending& n) {
        p->getBBox(n.box);
        n.moving = false;
        n.sweep = n.box;
    }
    static void readBox(MovingPrimitive* p, Pending& n) {
        p->getBBox(n.movingBox);
        n.moving = true;
        n.sweep = n.movingBox.sweep();
    }

    bool wantsGroups(const Children& c) const;
    static void makeGroups(Children& c);

    RayServer::Impl& server_;
    Node& node_;
    bool collapsing_;
    std::vector<Pending> pending_;
    std::vector<bool> unregistered_;
    size_t cursor_ = 0;
};

} // namespace QUtils::rayserver
#pragma GCC visibility pop
