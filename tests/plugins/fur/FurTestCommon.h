#pragma once
// What both fur test programs share: the library's entry function run once with the handle of
// the module that holds the fur code (so its strings and dialogs load), and the grid mesh their
// sources are made of.
#include "platform/host/Mesh.h"

namespace furtest {

// Runs the entry function once in the process.
void enterFurLibrary();

// A grid of 2 * cols * rows triangles in the XY plane, cells `size` wide, normals +Z, one
// smoothing group; face 2k is the lower-right and 2k + 1 the upper-left half of cell k.
Mesh gridMesh(int cols, int rows, float size = 10.0f);

} // namespace furtest
