#include "tests/plugins/fur/FurTestSupport.h"

#include "plugins/common/PluginEntry.h"
#include "plugins/fur/FurResources.h"
#include "plugins/fur/QuonFurClassDesc.h"

namespace furtest {

void enterFurLibrary() {
    static bool entered = false;
    if (entered)
        return;
    entered = true;
    pluginEntry(fur::furResources().Module(), DLL_PROCESS_ATTACH, nullptr);
}

Mesh gridMesh(int cols, int rows) {
    Mesh m;
    m.setNumVerts((cols + 1) * (rows + 1));
    for (int y = 0; y <= rows; ++y)
        for (int x = 0; x <= cols; ++x)
            m.setVert(y * (cols + 1) + x, Point3(10.0f * x, 10.0f * y, 0.0f));
    m.setNumFaces(2 * cols * rows);
    int f = 0;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            DWORD a = DWORD(y * (cols + 1) + x), b = a + 1, c = a + DWORD(cols) + 1, d = c + 1;
            m.face(f).setVerts(a, b, d);
            m.face(f++).setSmGroup(1);
            m.face(f).setVerts(a, d, c);
            m.face(f++).setSmGroup(1);
        }
    }
    return m;
}

void FurFixture::SetUp() {
    enterFurLibrary();
    ip()->ResetScene();
}

void FurFixture::TearDown() {
    ip()->ResetScene();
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
