/*
 * Gives each fur test a reset scene with the library entered, makes fur objects and named mesh
 * nodes, and deletes fur objects never handed to the scene when the test ends.
 */
#include "tests/plugins/fur/FurTestSupport.h"

#include "plugins/fur/QuonFurClassDesc.h"

namespace furtest {

void FurFixture::SetUp() {
    enterFurLibrary();
    ip()->ResetScene();
}

void FurFixture::TearDown() {
    ip()->ResetScene();
    // Only objects still listed in loose_ are deleted here, after the scene reset.
    for (QuonFur* f : loose_)
        f->DeleteThis();
    loose_.clear();
}

QuonFur* FurFixture::makeFur() {
    auto* made = static_cast<ReferenceMaker*>(GetQuonFurDesc()->Create(FALSE));
    auto* f = static_cast<QuonFur*>(made);
    loose_.push_back(f);
    return f;
}

INode* FurFixture::makeMeshNode(const Mesh& mesh, const char* name) {
    INode* n = ip()->CreateObjectNode(new TestMeshObject(mesh));
    n->SetName(name);
    return n;
}

} // namespace furtest
