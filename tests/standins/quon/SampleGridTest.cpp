// The core's sample grid: a query visits the samples of the cells its sphere overlaps, whether
// it walks those cells or, for a sphere wider than the table, the table itself.
#include "standins/quon/SampleGrid.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using QUtils::GridSample;
using QUtils::SampleGrid;
using QUtils::Vector;

std::set<float> visited(const SampleGrid& grid, const Vector& centre, float radius) {
    std::set<float> xs;
    grid.forEachNear(centre, radius, [&xs](const GridSample& g) { xs.insert(g.position.x); });
    return xs;
}

TEST(SampleGrid, QueriesVisitTheCellsTheirSphereOverlaps) {
    SampleGrid grid;
    grid.reset(1.0f);
    // One sample a cell along x, and one far away on every axis.
    for (int i = 0; i < 10; ++i)
        grid.insert({Vector(static_cast<float>(i) + 0.5f, 0.5f, 0.5f), Vector(0, 0, 1), Vector()});
    grid.insert({Vector(1000.5f, 1000.5f, 1000.5f), Vector(0, 0, 1), Vector()});

    struct Case {
        Vector centre;
        float radius;
        std::set<float> expected;
    };
    const Case cases[] = {
        // A few cells: walked cell by cell.
        {Vector(3.5f, 0.5f, 0.5f), 0.4f, {3.5f}},
        {Vector(3.5f, 0.5f, 0.5f), 1.0f, {2.5f, 3.5f, 4.5f}},
        // Far more cells than slots: the table is walked, with the same answer.
        {Vector(3.5f, 0.5f, 0.5f),
         30.0f,
         {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f, 8.5f, 9.5f}},
        {Vector(0.5f, 0.5f, 0.5f),
         2000.0f,
         {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f, 8.5f, 9.5f, 1000.5f}},
        // A radius that reaches every border cell: the whole grid, once.
        {Vector(0.5f, 0.5f, 0.5f),
         3.0e38f,
         {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f, 8.5f, 9.5f, 1000.5f}},
        {Vector(995.5f, 995.5f, 995.5f), 100.0f, {1000.5f}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(visited(grid, c.centre, c.radius), c.expected) << c.radius;
        int calls = 0;
        grid.forEachNear(c.centre, c.radius, [&calls](const GridSample&) { ++calls; });
        EXPECT_EQ(calls, static_cast<int>(c.expected.size())) << "each sample once";
    }
}

} // namespace
