#include "irradiance/LookupTree.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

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
    float sphere;    // sqrt(radius): kind B's sphere radius
    float invRadius; // 1 / radius: kind C's bound
    IrradianceSample* sample;
};

// Where a finished child goes: a pointer slot and the flag word that says it is a sample.
struct Task {
    Item* list;
    int n;
    int level;
    void** slot;
    uint32_t* flags;
    uint32_t sampleBit;
    int peels; // leaves of their own given to large spheres on the way down
};

// A finite sphere can hardly reach 0.999 of a box that holds it whole (the box is at least twice
// as wide), so the peel rule fires only for infinite radii or where adding the radius to the
// position loses it to rounding. Applied a level at a time to many such samples it would build a
// chain as deep as the list in quadratic time; beyond this many peels on one path the list is
// split by position instead.
const int kMaxPeels = 64;

// Kind B's peel rule: the first sample whose sphere reaches 0.999 of the node's extent along
// an axis. Axes of zero extent do not count: a point-sized sphere in a flat node is not "as
// large as the node", and counting it would peel one sample a level on flat radius-0 data.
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

// Splits list[0..n) at the middle of the position box's largest extent (ties to the lower
// axis); answers the size of the left part, which is never 0 or n.
int partition(Item* list, int n, const Box& positions, LookupTreeNode& node) {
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
    int front = 0;
    int back = n - 1;
    while (front <= back) {
        const float c = list[front].position[axis];
        if (c > split || (onMaximum && c >= split)) {
            std::swap(list[front], list[back]);
            --back;
        } else {
            ++front;
        }
    }
    if (front == 0)
        return 1;
    if (front == n)
        return n - 1;
    return front;
}

} // namespace

LookupTree buildLookupTree(LookupTreeKind kind, IrradianceSample** samples, int n,
                           Sequence<LookupTreeNode>& nodes) {
    LookupTree tree;
    if (n <= 0)
        return tree;
    std::vector<Item> items(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const IrradianceSample* s = samples[i];
        Item& item = items[static_cast<size_t>(i)];
        std::memcpy(item.position, s->position, sizeof item.position);
        item.sphere = std::sqrt(s->radius);
        item.invRadius = 1.0f / s->radius;
        item.sample = samples[i];
    }
    uint32_t rootFlags = 0;
    std::vector<Task> stack;
    stack.push_back(Task{items.data(), n, 1, &tree.root, &rootFlags, 1u, 0});
    while (!stack.empty()) {
        const Task t = stack.back();
        stack.pop_back();
        if (t.level > tree.depth)
            tree.depth = t.level;
        if (t.n == 1) {
            *t.slot = t.list[0].sample;
            *t.flags |= t.sampleBit;
            continue;
        }
        LookupTreeNode* node = nodes.appendHeld();
        *t.slot = node;

        Box positions;
        Box bounds;
        float invRadius = HUGE_VALF;
        for (int i = 0; i < t.n; ++i) {
            const Item& s = t.list[i];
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
        if (kind != LookupTreeKind::Spheres)
            bounds = positions;
        for (int a = 0; a < 3; ++a) {
            node->boxMin[a] = bounds.lo[a];
            node->boxMax[a] = bounds.hi[a];
        }
        node->invRadiusBound = kind == LookupTreeKind::InverseRadius ? invRadius : 1e18f;
        node->left = node->right = nullptr;

        int leftCount;
        int peels = t.peels;
        if (kind == LookupTreeKind::Spheres && peels < kMaxPeels &&
            (leftCount = findLargeSphere(t.list, t.n, bounds)) >= 0) {
            std::swap(t.list[0], t.list[leftCount]);
            node->axisFlags = 0;
            node->split = -1e18f;
            leftCount = 1;
            ++peels;
        } else {
            leftCount = partition(t.list, t.n, positions, *node);
        }
        // Right first on the stack, so the left subtree is built first.
        stack.push_back(Task{t.list + leftCount, t.n - leftCount, t.level + 1, &node->right,
                             &node->axisFlags, LookupTreeNode::kRightIsSample, peels});
        stack.push_back(Task{t.list, leftCount, t.level + 1, &node->left, &node->axisFlags,
                             LookupTreeNode::kLeftIsSample, peels});
    }
    tree.rootIsSample = (rootFlags & 1u) != 0;
    for (int i = 0; i < n; ++i)
        samples[i] = items[static_cast<size_t>(i)].sample;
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
