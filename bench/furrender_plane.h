#pragma once
// The fur benchmarks' source mesh: a 10 x 8 plane at z = 0 of 25 x 20 cells, two triangles a
// cell (1000 faces).
#include "tests/support/TestObjects.h"

namespace furbench {

constexpr int kCols = 25, kRows = 20;

inline Mesh plane() {
    Mesh m;
    const float cell = 10.0f / float(kCols);
    m.setNumVerts((kCols + 1) * (kRows + 1));
    for (int y = 0; y <= kRows; ++y)
        for (int x = 0; x <= kCols; ++x)
            m.setVert(y * (kCols + 1) + x, Point3(cell * float(x), cell * float(y), 0.0f));
    m.setNumFaces(2 * kCols * kRows);
    int f = 0;
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kCols; ++x) {
            DWORD a = DWORD(y * (kCols + 1) + x), b = a + 1, c = a + DWORD(kCols) + 1, d = c + 1;
            m.face(f).setVerts(a, b, d);
            m.face(f++).setSmGroup(1);
            m.face(f).setVerts(a, d, c);
            m.face(f++).setSmGroup(1);
        }
    }
    return m;
}

} // namespace furbench
