#pragma once
// The fur benchmarks' source mesh: a 10 x 8 plane at z = 0 of 25 x 20 cells, two triangles a
// cell (1000 faces).
#include "plugins/common/PluginEntry.h"
#include "plugins/fur/FurParamBlocks.h"
#include "plugins/fur/FurResources.h"
#include "plugins/fur/QuonFur.h"
#include "plugins/fur/QuonFurClassDesc.h"
#include "standins/host/INode.h"
#include "standins/host/IParamBlock2.h"
#include "standins/host/Interface.h"
#include "standins/qrender/RenderDriver.h"
#include "standins/quon/GenericPrimitive.h"
#include "tests/support/GridMesh.h"
#include "tests/support/TestObjects.h"

#include <vector>

namespace furbench {

constexpr int kCols = 25, kRows = 20;

inline Mesh plane() {
    return qktest::gridMesh(kCols, kRows, 10.0f / float(kCols));
}

// A fresh scene with the fur library entered and a fur on the plane, in a node of its own:
// hairsPerFace hairs a face, 1.5 long, 0.01 thick, pulled down by gravity 0.5. The fur's node;
// *fur (when asked for) the fur object.
inline INode* furOnThePlane(int hairsPerFace, QuonFur** fur = nullptr) {
    pluginEntry(fur::furResources().Module(), DLL_PROCESS_ATTACH, nullptr);
    Interface* ip = GetCOREInterface();
    ip->ResetScene();
    INode* source = ip->CreateObjectNode(new TestMeshObject(plane()));
    auto* f = static_cast<QuonFur*>(static_cast<ReferenceMaker*>(GetQuonFurDesc()->Create(FALSE)));
    INode* node = ip->CreateObjectNode(f);
    IParamBlock2* pb = f->GetParamBlock(fur::kParamsBlock);
    pb->SetValue(fur::sourceNode, 0, source);
    pb->SetValue(fur::distribution, 0, fur::kPerFace);
    pb->SetValue(fur::perFace, 0, hairsPerFace);
    pb->SetValue(fur::length, 0, 1.5f);
    pb->SetValue(fur::thickness, 0, 0.01f);
    pb->SetValue(fur::gravity, 0, -0.5f);
    if (fur)
        *fur = f;
    return node;
}

// The camera above the plane's centre, tilted by about 30 degrees, looking down at the fur.
inline void lookDownAtThePlane(QUtils::RenderSettings& s) {
    const float c = 0.8660254f, sn = 0.5f;
    s.cameraToWorld.m[0] = QUtils::Vector(1, 0, 0);
    s.cameraToWorld.m[1] = QUtils::Vector(0, c, sn);
    s.cameraToWorld.m[2] = QUtils::Vector(0, -sn, c);
    s.cameraToWorld.offs = QUtils::Vector(5, -4.0f, 14.0f);
    s.fieldOfView = 0.7f;
}

// An expansion context that keeps the children one expansion registers.
struct CollectChildren : QUtils::ExpansionContext {
    std::vector<QUtils::StaticPrimitive*> children;
    int next = 0;
    void aboutToCollapse(int, QUtils::GenericPrimitive*) override {}
    int reserveIds(int n) override { return (next += n) - n; }
    int registerChild(int, QUtils::StaticPrimitive* c, QUtils::GenericPrimitive*, int) override {
        children.push_back(c);
        return 1;
    }
    int registerChild(int, QUtils::MovingPrimitive*, QUtils::GenericPrimitive*, int) override {
        return 0;
    }
    int unregisterChild(int, QUtils::GenericPrimitive*) override { return 1; }
};

} // namespace furbench
