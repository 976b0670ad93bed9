#pragma once
// What the fur object's tests share: the library's entry function run once with the handle of
// the module that holds the fur code (so its strings and dialogs load), a clean scene per test,
// fur objects made by the class descriptor, and source meshes.
#include <gtest/gtest.h>

#include "platform/host/INode.h"
#include "platform/host/IParamBlock2.h"
#include "platform/host/Interface.h"
#include "plugins/fur/FurParamBlocks.h"
#include "plugins/fur/QuonFur.h"
#include "tests/support/TestObjects.h"

namespace furtest {

// Runs the entry function once in the process.
void enterFurLibrary();

// A grid of 2 * cols * rows triangles in the XY plane, each cell 10 units wide, normals +Z.
Mesh gridMesh(int cols, int rows);

class FurFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    Interface* ip() { return GetCOREInterface(); }
    // A new fur object from the class descriptor (with its three blocks).
    QuonFur* makeFur();
    // A node in the scene showing a test mesh object.
    INode* makeMeshNode(const Mesh& mesh, const char* name = "source");
    IParamBlock2* block(QuonFur* f, int b) { return f->GetParamBlock(b); }

    std::vector<QuonFur*> loose_; // objects not put into the scene, deleted at the end
};

} // namespace furtest
