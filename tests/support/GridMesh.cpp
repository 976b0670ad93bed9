/*
 * Builds a row-major lattice of (cols + 1) * (rows + 1) vertices. It then splits each cell into
 * two triangles along its lower-left to upper-right diagonal.
 */
#include "tests/support/GridMesh.h"

namespace qktest {

Mesh gridMesh(int cols, int rows, float size) {
    Mesh m;
    m.setNumVerts((cols + 1) * (rows + 1));
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= cols; ++x)
            m.setVert(y * (cols + 1) + x, Point3(size * float(x), size * float(y), 0.0f));
    m.setNumFaces(2 * cols * rows);
    int f = 0;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            // a and b are the cell's lower corners, and c and d are its upper ones; with cols = 2,
            // cell 0 has a=0, b=1, c=3, d=4.
            DWORD a = DWORD(y * (cols + 1) + x), b = a + 1, c = a + DWORD(cols) + 1, d = c + 1;
            m.face(f).setVerts(a, b, d);
            m.face(f++).setSmGroup(1);
            m.face(f).setVerts(a, d, c);
            m.face(f++).setSmGroup(1);
        }
    }
    return m;
}

} // namespace qktest
