#pragma once
// What both fur test programs share: the library's entry function run once with the handle of
// the module that holds the fur code (so its strings and dialogs load), and the grid mesh their
// sources are made of.
#include "tests/support/GridMesh.h"

namespace furtest {

// Runs the entry function once in the process.
void enterFurLibrary();

using qktest::gridMesh;

} // namespace furtest
