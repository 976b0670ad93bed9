#pragma once
// The flat grid mesh that fur sources in tests and benchmarks are made of.
#include "standins/host/Mesh.h"

namespace qktest {

// A grid of 2 * cols * rows triangles in the XY plane from the origin, cells `size` wide,
// normals +Z, one smoothing group; face 2k is the lower-right and 2k + 1 the upper-left half of
// cell k.
Mesh gridMesh(int cols, int rows, float size = 10.0f);

} // namespace qktest
