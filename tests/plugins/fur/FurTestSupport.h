#pragma once
// What the fur object's tests share: a clean scene per test with the library entered
// (FurTestCommon.h), fur objects made by the class descriptor, and nodes showing source meshes.
#include <gtest/gtest.h>

#include "plugins/fur/FurParamBlocks.h"
#include "plugins/fur/QuonFur.h"
#include "standins/host/INode.h"
#include "standins/host/IParamBlock2.h"
#include "standins/host/Interface.h"
#include "tests/plugins/fur/FurTestCommon.h"
#include "tests/support/TestObjects.h"

namespace furtest {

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
