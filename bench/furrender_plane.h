#pragma once
// The fur benchmarks' source mesh: a 10 x 8 plane at z = 0 of 25 x 20 cells, two triangles a
// cell (1000 faces).
#include "tests/support/GridMesh.h"
#include "tests/support/TestObjects.h"

namespace furbench {

constexpr int kCols = 25, kRows = 20;

inline Mesh plane() {
    return qktest::gridMesh(kCols, kRows, 10.0f / float(kCols));
}

} // namespace furbench
