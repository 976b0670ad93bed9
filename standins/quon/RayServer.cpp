// The ray server's face: registration of the top-level primitives, clearing a frame's tree,
// the settings and the counts. How rays walk the tree, how it grows and how it collapses have
// files of their own (see RayServerImpl.h).
#include "standins/quon/RayServer.h"

#include "common/ThreadTeam.h"
#include "standins/quon/HeapReuse.h"
#include "standins/quon/RayServerImpl.h"

#include <algorithm>
#include <vector>

namespace QUtils {

using namespace rayserver;

namespace {

void readBox(StaticPrimitive* p, Top& t) {
    p->getBBox(t.node.box);
    t.node.moving = false;
}

void readBox(MovingPrimitive* p, Top& t) {
    p->getBBox(t.movingBox);
    t.node.moving = true;
    t.node.movingBox = &t.movingBox;
    t.node.box = t.movingBox.sweep();
}

} // namespace

template <class P> int RayServer::Impl::addTop(P* prim, int flags, int value) {
    if (!prim)
        return 0;
    auto top = std::make_unique<Top>();
    top->flags = flags;
    top->value = value;
    Node& n = top->node;
    n.prim = prim;
    n.topLevel = true;
    readBox(prim, *top);
    n.expandable = prim->isExpandable() != 0;
    n.memory = prim->getMemorySize();
    add(counts.of(0).memory, n.memory);
    tops.push_back(std::move(top));
    topBvhReady.store(false);
    return 1;
}

void RayServer::Impl::buildTopBvh() {
    std::lock_guard<std::mutex> guard(topBvhLock);
    if (topBvhReady.load(std::memory_order_acquire))
        return;
    std::vector<StaticBox> boxes;
    boxes.reserve(tops.size());
    for (const auto& t : tops)
        boxes.push_back(t->node.box);
    topBvh.build(boxes);
    topBvhReady.store(true, std::memory_order_release);
}

RayServer::RayServer() : impl_(std::make_unique<Impl>()) {
    keepFreedHeapForReuse();
}

RayServer::~RayServer() {
    clear();
}

int RayServer::getRegistrationValue() const {
    return static_cast<int>(impl_->tops.size());
}

int RayServer::addStaticPrimitive(StaticPrimitive* primitive, int flags, int value) {
    return impl_->addTop(primitive, flags, value);
}

int RayServer::addMovingPrimitive(MovingPrimitive* primitive, int flags, int value) {
    return impl_->addTop(primitive, flags, value);
}

void RayServer::clear() {
    for (auto& top : impl_->tops)
        freeChildren(top->node);
    forgetAll();
}

// A frame's tree is most of what the renderer frees. The team walks the subtrees below the
// tops' children side by side, each walker sorting what it takes by the thread that expanded
// it; then each thread frees what its own expansions allocated, into its own heap. A thread
// that helped free another's would wait on that heap's lock: freeing from many threads into
// one heap costs more than one thread freeing it all.
void RayServer::clear(ThreadTeam& team) {
    const size_t n = team.size();
    if (n < 2) {
        clear();
        return;
    }
    std::vector<std::vector<Children*>> taken(n * n); // [walker * n + owner]
    std::vector<Node*> units;
    for (auto& top : impl_->tops)
        if (top->node.children)
            for (Node& child : *top->node.children)
                units.push_back(&child);
    constexpr size_t kUnitsAChunk = 16;
    team.parallelFor(units.size(), kUnitsAChunk, [&](unsigned slot) {
        return [&, slot](size_t first, size_t last) {
            for (size_t i = first; i < last; ++i)
                detachChildren(*units[i], &taken[slot * n], n);
        };
    });
    for (auto& top : impl_->tops)
        detachChildren(top->node, &taken[0], n);
    // A tree already freed (render end after the frame's end) or never grown leaves nothing to
    // free, and waking the team for it costs about as much as freeing a small tree.
    if (std::all_of(taken.begin(), taken.end(), [](const auto& list) { return list.empty(); })) {
        forgetAll();
        return;
    }
    team.onEachThread([&](unsigned slot) {
        for (size_t walker = 0; walker < n; ++walker)
            for (Children* c : taken[walker * n + slot])
                delete c;
    });
    forgetAll();
}

void RayServer::forgetAll() {
    impl_->tops.clear();
    impl_->topBvh = Bvh();
    impl_->topBvhReady.store(false);
    impl_->counts.forgetTree();
}

void RayServer::resetIds() {
    impl_->nextId.store(0);
}

void RayServer::setMemoryLimit(int64_t bytes) {
    impl_->limit = bytes > 0 ? bytes : 0;
}

int64_t RayServer::memoryLimit() const {
    return impl_->limit;
}

int64_t RayServer::memoryInUse() const {
    return impl_->counts.memoryHeld();
}

int RayServer::topLevelCount() const {
    return static_cast<int>(impl_->tops.size());
}

RayServerStats RayServer::stats() const {
    RayServerStats r;
    r.expansions = impl_->counts.total(&Counts::expansions);
    r.collapses = impl_->collapses.load();
    r.refusedRegistrations = impl_->refused.load();
    r.childrenLeftRegistered = impl_->leftRegistered.load();
    r.children = impl_->counts.total(&Counts::children);
    r.childReferences = impl_->counts.total(&Counts::childReferences);
    r.serverBytes = impl_->counts.total(&Counts::ownBytes);
    return r;
}

} // namespace QUtils
