#include "irradiance/LookupTree.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "common/ParallelFor.h"
#include "common/ThreadTeam.h"
#include "irradiance/OrderedPartition.h"

namespace {

struct Box {
    float lo[3] = {HUGE_VALF, HUGE_VALF, HUGE_VALF};
    float hi[3] = {-HUGE_VALF, -HUGE_VALF, -HUGE_VALF};

    // NaN coordinates fail both tests and leave the box as it was.
    void grow(float minValue, float maxValue, int a) {
        if (minValue < lo[a])
            lo[a] = minValue;
        if (maxValue > hi[a])
            hi[a] = maxValue;
    }
    float extent(int a) const { return hi[a] - lo[a]; }
};

// What the build reads of a sample, side by side in one array that the partitions reorder, so
// each level scans contiguous memory instead of reaching every sample through its pointer.
struct Item {
    float position[3];
    float sphere;    // sqrt(radius): the Spheres tree's sphere radius
    float invRadius; // 1 / radius: the InverseRadius tree's bound
    IrradianceSample* sample;
};

// A node still to build: its samples and the preorder index of its node. Nodes take their
// places in the store in preorder, as a one-thread depth-first build would append them; a
// subtree of m samples has m - 1 nodes, so every index is known before its parent is built.
struct Task {
    Item* list;
    int n;
    int level;
    int node;
    int peels; // leaves of their own given to large spheres on the way down
};

// A finite sphere can hardly reach 0.999 of a box that holds it whole (the box is at least twice
// as wide), so the peel rule fires only for infinite radii or where adding the radius to the
// position loses it to rounding. Applied a level at a time to many such samples it would build a
// chain as deep as the list in quadratic time; beyond this many peels on one path the list is
// split by position instead.
const int kMaxPeels = 64;

// Samples a thread reads or writes at a time when the list is copied in and out.
const size_t kFillChunk = 1 << 14;
// Samples that make another thread worth having.
const size_t kTeamChunk = 1 << 12;

// The Spheres tree's peel rule: the first sample whose sphere reaches 0.999 of the node's
// extent along an axis. Axes of zero extent do not count: a point-sized sphere in a flat node is
// not "as large as the node", and counting it would peel one sample a level on flat radius-0
// data.
int findLargeSphere(const Item* list, int n, const Box& node) {
    for (int i = 0; i < n; ++i) {
        const float s = list[i].sphere;
        for (int a = 0; a < 3; ++a) {
            const float e = node.extent(a);
            if (e > 0.0f && s >= 0.999f * e)
                return i;
        }
    }
    return -1;
}

bool finitePosition(const Item& s) {
    return std::isfinite(s.position[0]) && std::isfinite(s.position[1]) &&
           std::isfinite(s.position[2]);
}

// Moves the samples with finite positions to the front; answers how many there are.
int partitionFinite(Item* list, int n) {
    int front = 0;
    for (int i = 0; i < n; ++i) {
        if (finitePosition(list[i]))
            std::swap(list[front++], list[i]);
    }
    return front;
}

// Threads for the nodes near the root, whose lists are too long for one thread to scan while
// the others wait; `scratch` has room for every sample. No team: none.
struct WideWork {
    ThreadTeam* team = nullptr;
    Item* scratch = nullptr;
    bool on(int n) const { return team && n >= kWideNode; }
    unsigned pieces() const { return 8 * team->size(); }
    static const int kWideNode = 1 << 16;
};

// Splits list[0..n) at the middle of the position box's largest extent (ties to the lower
// axis); answers the size of the left part, which is never 0 or n.
int partition(Item* list, int n, const Box& positions, LookupTreeNode& node, const WideWork& wide) {
    int axis = 0;
    if (positions.extent(1) > positions.extent(axis))
        axis = 1;
    if (positions.extent(2) > positions.extent(axis))
        axis = 2;
    const float largest = positions.extent(axis);
    float split = (positions.lo[axis] + positions.hi[axis]) / 2.0f;
    if (!std::isfinite(split) && std::isfinite(positions.lo[axis]) &&
        std::isfinite(positions.hi[axis]))
        split = positions.lo[axis] / 2.0f + positions.hi[axis] / 2.0f; // the sum overflowed
    node.axisFlags = static_cast<uint32_t>(axis);
    node.split = split;
    if (!(largest > 0.0f))
        // All positions coincide (or are not numbers): the midpoint rule would peel one sample
        // a level. Halves give the same search results at logarithmic depth.
        return n / 2;
    if (!std::isfinite(split)) {
        // An infinite coordinate: nothing exceeds the midpoint, and halves would mix infinite
        // boxes into every node so that no search could prune. The finite positions go left,
        // the others right (no search reaches them); only a part that is all of one kind is
        // halved.
        const int finite = partitionFinite(list, n);
        return finite == 0 || finite == n ? n / 2 : finite;
    }
    // Positions one float step apart can have a midpoint that rounds onto the larger one; then
    // no position exceeds it and the rule would again peel one sample a level (a chain as deep
    // as the list, built and searched in quadratic time). Those at the midpoint go right
    // instead, so both parts are non-empty and each holds a single value on this axis.
    const bool onMaximum = split >= positions.hi[axis];
    const auto goesRight = [axis, split, onMaximum](const Item& item) {
        const float c = item.position[axis];
        return c > split || (onMaximum && c >= split);
    };
    const int front = wide.on(n)
                          ? orderedParallelPartition(list, n, goesRight, wide.scratch, *wide.team)
                          : twoPointerPartition(list, n, goesRight);
    if (front == 0)
        return 1;
    if (front == n)
        return n - 1;
    return front;
}

// What a node's box and bound come from.
struct NodeBounds {
    Box positions;
    Box bounds; // the spheres' box for a Spheres tree
    float invRadius = HUGE_VALF;

    void add(const Item& s, LookupTreeKind kind) {
        for (int a = 0; a < 3; ++a)
            positions.grow(s.position[a], s.position[a], a);
        if (kind == LookupTreeKind::Spheres) {
            const float r = s.sphere;
            for (int a = 0; a < 3; ++a)
                bounds.grow(s.position[a] - r, s.position[a] + r, a);
        }
        if (kind == LookupTreeKind::InverseRadius && s.invRadius < invRadius)
            invRadius = s.invRadius;
    }
    // Adds the bounds of the items that follow those added so far: a minimum or maximum stays
    // with the earlier item on a tie, as it does when the items are added one by one.
    void addLater(const NodeBounds& later) {
        for (int a = 0; a < 3; ++a) {
            positions.grow(later.positions.lo[a], later.positions.hi[a], a);
            bounds.grow(later.bounds.lo[a], later.bounds.hi[a], a);
        }
        if (later.invRadius < invRadius)
            invRadius = later.invRadius;
    }
};

// Runs job(first, end) over [0, n) in pieces on the wide threads, the pieces in order.
template <class Job> void inPieces(int n, const WideWork& wide, Job job) {
    const int pieces = static_cast<int>(wide.pieces());
    const int span = (n + pieces - 1) / pieces;
    wide.team->run(static_cast<size_t>(pieces), [&](size_t piece) {
        const int first = std::min(n, static_cast<int>(piece) * span);
        job(static_cast<int>(piece), first, std::min(n, first + span));
    });
}

NodeBounds boundsOf(const Item* list, int n, LookupTreeKind kind, const WideWork& wide) {
    NodeBounds all;
    if (!wide.on(n)) {
        for (int i = 0; i < n; ++i)
            all.add(list[i], kind);
        return all;
    }
    std::vector<NodeBounds> parts(wide.pieces());
    inPieces(n, wide, [&](int piece, int first, int end) {
        for (int i = first; i < end; ++i)
            parts[static_cast<size_t>(piece)].add(list[i], kind);
    });
    for (const NodeBounds& part : parts)
        all.addLater(part);
    return all;
}

// findLargeSphere, split over the wide threads: the first hit of the first piece that has one.
int findLargeSphere(const Item* list, int n, const Box& node, const WideWork& wide) {
    if (!wide.on(n))
        return findLargeSphere(list, n, node);
    std::vector<int> hits(wide.pieces(), -1);
    inPieces(n, wide, [&](int piece, int first, int end) {
        const int hit = findLargeSphere(list + first, end - first, node);
        hits[static_cast<size_t>(piece)] = hit < 0 ? -1 : first + hit;
    });
    for (int hit : hits) {
        if (hit >= 0)
            return hit;
    }
    return -1;
}

// Preorder node index -> node, over the store's blocks.
class NodePlaces {
public:
    // Appends the n - 1 nodes of a tree over n samples.
    NodePlaces(Sequence<LookupTreeNode>& nodes, int count) {
        int left = count;
        while (left > 0) {
            int room = 0;
            LookupTreeNode* first = nodes.freeRoom(&room);
            const int take = std::min(room, left);
            nodes.commit(take);
            runs_.push_back(Run{count - left, first});
            left -= take;
        }
        capacity_ = nodes.blockCapacity();
    }
    LookupTreeNode* at(int index) const {
        // Runs after the first start at their block's first item and fill it.
        const int firstRun = runs_.size() > 1 ? runs_[1].start : INT_MAX;
        if (index < firstRun)
            return runs_[0].first + index;
        const int k = index - firstRun;
        return runs_[1 + static_cast<size_t>(k / capacity_)].first + k % capacity_;
    }

private:
    struct Run {
        int start;
        LookupTreeNode* first;
    };
    std::vector<Run> runs_;
    int capacity_ = 1;
};

// Builds the node of t (t.n >= 2) and answers its children that still need nodes of their own;
// children of one sample are set as leaves here. Writes only t's node, so subtrees can be built
// on different threads in any order.
int buildNode(LookupTreeKind kind, const Task& t, const NodePlaces& places, const WideWork& wide,
              Task children[2]) {
    LookupTreeNode* node = places.at(t.node);
    const NodeBounds nb = boundsOf(t.list, t.n, kind, wide);
    const Box& bounds = kind == LookupTreeKind::Spheres ? nb.bounds : nb.positions;
    for (int a = 0; a < 3; ++a) {
        node->boxMin[a] = bounds.lo[a];
        node->boxMax[a] = bounds.hi[a];
    }
    node->invRadiusBound = kind == LookupTreeKind::InverseRadius ? nb.invRadius : 1e18f;

    int leftCount;
    int peels = t.peels;
    if (kind == LookupTreeKind::Spheres && peels < kMaxPeels &&
        (leftCount = findLargeSphere(t.list, t.n, bounds, wide)) >= 0) {
        std::swap(t.list[0], t.list[leftCount]);
        node->axisFlags = 0;
        node->split = -1e18f;
        leftCount = 1;
        ++peels;
    } else {
        leftCount = partition(t.list, t.n, nb.positions, *node, wide);
    }
    const Task parts[2] = {
        Task{t.list, leftCount, t.level + 1, t.node + 1, peels},
        Task{t.list + leftCount, t.n - leftCount, t.level + 1, t.node + leftCount, peels}};
    void** const slots[2] = {&node->left, &node->right};
    const uint32_t sampleBits[2] = {LookupTreeNode::kLeftIsSample, LookupTreeNode::kRightIsSample};
    int more = 0;
    for (int side = 0; side < 2; ++side) {
        if (parts[side].n == 1) {
            *slots[side] = parts[side].list[0].sample;
            node->axisFlags |= sampleBits[side];
        } else {
            *slots[side] = places.at(parts[side].node);
            children[more++] = parts[side];
        }
    }
    return more;
}

// Builds the subtree of t on this thread; answers its deepest level.
int buildSubtree(LookupTreeKind kind, const Task& root, const NodePlaces& places,
                 std::vector<Task>& stack) {
    int depth = root.level;
    stack.clear();
    stack.push_back(root);
    while (!stack.empty()) {
        const Task t = stack.back();
        stack.pop_back();
        Task children[2];
        const int more = buildNode(kind, t, places, WideWork(), children);
        depth = std::max(depth, t.level + 1);
        for (int i = more - 1; i >= 0; --i)
            stack.push_back(children[i]);
    }
    return depth;
}

// Subtrees shared out among a team: a thread takes the longest open one; one that is long
// against the whole tree gets its node built and its children put back, so the threads do not
// wait on one long chain of splits; the others are built whole where they are taken.
class SubtreeQueue {
public:
    SubtreeQueue(LookupTreeKind kind, const NodePlaces& places, std::vector<Task> open,
                 int splitAbove)
        : kind_(kind), places_(places), open_(std::move(open)), splitAbove_(splitAbove),
          pending_(open_.size()) {}

    // One thread's share; answers the deepest level it reached.
    int work() {
        int depth = 0;
        std::vector<Task> stack;
        try {
            for (;;) {
                Task t;
                {
                    std::unique_lock<std::mutex> lock(mutex_);
                    changed_.wait(lock, [&] { return failed_ || !open_.empty() || pending_ == 0; });
                    if (failed_ || open_.empty())
                        return depth;
                    const auto at =
                        std::max_element(open_.begin(), open_.end(),
                                         [](const Task& a, const Task& b) { return a.n < b.n; });
                    t = *at;
                    open_.erase(at);
                }
                Task children[2];
                int more = 0;
                if (t.n > splitAbove_) {
                    more = buildNode(kind_, t, places_, WideWork(), children);
                    depth = std::max(depth, t.level + 1);
                } else {
                    depth = std::max(depth, buildSubtree(kind_, t, places_, stack));
                }
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    open_.insert(open_.end(), children, children + more);
                    pending_ += static_cast<size_t>(more);
                    --pending_;
                }
                changed_.notify_all();
            }
        } catch (...) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                failed_ = true;
            }
            changed_.notify_all();
            throw;
        }
    }

private:
    LookupTreeKind kind_;
    const NodePlaces& places_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Task> open_;
    int splitAbove_;
    size_t pending_; // subtrees taken or open, not yet finished
    bool failed_ = false;
};

} // namespace

LookupTree buildLookupTree(LookupTreeKind kind, IrradianceSample** samples, int n,
                           Sequence<LookupTreeNode>& nodes, unsigned threads) {
    LookupTree tree;
    if (n <= 0)
        return tree;
    tree.samples = n;
    if (threads == 0)
        threads = parallelThreadsFor(static_cast<size_t>(n), kTeamChunk);
    std::optional<ThreadTeam> team;
    if (threads > 1)
        team.emplace(threads);
    const auto inChunks = [&](auto job) {
        const size_t chunks = (static_cast<size_t>(n) + kFillChunk - 1) / kFillChunk;
        const auto piece = [&](size_t c) {
            const size_t first = c * kFillChunk;
            job(first, std::min(static_cast<size_t>(n), first + kFillChunk));
        };
        if (team)
            team->run(chunks, piece);
        else
            for (size_t c = 0; c < chunks; ++c)
                piece(c);
    };
    // Left uninitialised: the threads that fill the items touch their pages first.
    const std::unique_ptr<Item[]> items(new Item[static_cast<size_t>(n)]);
    inChunks([&](size_t first, size_t last) {
        for (size_t i = first; i < last; ++i) {
            const IrradianceSample* s = samples[i];
            Item& item = items[i];
            std::memcpy(item.position, s->position, sizeof item.position);
            item.sphere = std::sqrt(s->radius);
            item.invRadius = 1.0f / s->radius;
            item.sample = samples[i];
        }
    });
    if (n == 1) {
        tree.root = samples[0];
        tree.rootIsSample = true;
        tree.depth = 1;
        return tree;
    }
    const NodePlaces places(nodes, n - 1);
    tree.root = places.at(0);
    const Task root{items.get(), n, 1, 0, 0};
    if (!team) {
        std::vector<Task> stack;
        tree.depth = buildSubtree(kind, root, places, stack);
    } else {
        // The longest lists are split with the whole team each, until there are enough for
        // every thread to take one; then each takes subtrees of its own.
        const std::unique_ptr<Item[]> scratch(new Item[static_cast<size_t>(n)]);
        WideWork wide;
        wide.team = &*team;
        wide.scratch = scratch.get();
        std::vector<Task> open{root};
        tree.depth = 1;
        const auto longest = [&open] {
            return std::max_element(open.begin(), open.end(),
                                    [](const Task& a, const Task& b) { return a.n < b.n; });
        };
        for (auto at = longest(); at != open.end() && wide.on(at->n) && open.size() < team->size();
             at = longest()) {
            const Task t = *at;
            open.erase(at);
            Task children[2];
            const int more = buildNode(kind, t, places, wide, children);
            tree.depth = std::max(tree.depth, t.level + 1);
            open.insert(open.end(), children, children + more);
        }
        const int splitAbove = n / static_cast<int>(8 * team->size());
        SubtreeQueue queue(kind, places, std::move(open), splitAbove);
        std::vector<int> depths(team->size(), 0);
        team->run(team->size(), [&](size_t i) { depths[i] = queue.work(); });
        for (int d : depths)
            tree.depth = std::max(tree.depth, d);
    }
    inChunks([&](size_t first, size_t last) {
        for (size_t i = first; i < last; ++i)
            samples[i] = items[i].sample;
    });
    return tree;
}

float boxDistanceSquared(const LookupTreeNode& node, const float p[3]) {
    float d = 0.0f;
    for (int a = 0; a < 3; ++a) {
        float e = 0.0f;
        if (p[a] < node.boxMin[a])
            e = node.boxMin[a] - p[a];
        else if (p[a] > node.boxMax[a])
            e = p[a] - node.boxMax[a];
        d += e * e;
    }
    return d;
}
