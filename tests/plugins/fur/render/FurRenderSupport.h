#pragma once
// What the render-time fur tests share: a clean scene with the library entered and a fur object
// on a source mesh node (the entry and the grid mesh are FurTestCommon.h's), placed meshes for
// building primitives by hand, an expansion context that records what primitives register, and a
// walk that expands a whole fur tree for brute-force tracing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "plugins/fur/FurParamBlocks.h"
#include "plugins/fur/QuonFur.h"
#include "standins/host/INode.h"
#include "standins/host/IParamBlock2.h"
#include "standins/host/Interface.h"
#include "standins/qrender/StaticTransformedMesh.h"
#include "standins/quon/GenericPrimitive.h"
#include "tests/plugins/fur/FurTestCommon.h"
#include "tests/support/TestObjects.h"

namespace furrendertest {

using QUtils::Vector;

using furtest::gridMesh;
// Texture channel `channel` on every face: the vertices' x, y scaled by 1 / extent.
void addPlanarUVs(Mesh& mesh, int channel, float extent);

// A source mesh taken into a mesh info and placed with a transform.
class PlacedMesh {
public:
    explicit PlacedMesh(const Mesh& mesh, const Matrix3& tm = Matrix3());
    QUtils::StaticTransformedMesh& placed() { return placed_; }
    QUtils::StaticMeshInfo& info() { return info_; }

private:
    TestMeshObject object_;
    QUtils::StaticMeshInfo info_;
    QUtils::StaticTransformedMesh placed_;
};

// Records reservations, registrations, unregistrations and collapse notices.
class RecordingContext : public QUtils::ExpansionContext {
public:
    struct Child {
        QUtils::GenericPrimitive* child;
        QUtils::GenericPrimitive* parent;
        int id;
    };
    int nextId = 0;
    std::vector<Child> registered;
    std::vector<QUtils::GenericPrimitive*> unregistered;
    int collapseNotices = 0;

    void aboutToCollapse(int, QUtils::GenericPrimitive*) override { ++collapseNotices; }
    int reserveIds(int count) override {
        int first = nextId;
        nextId += count;
        return first;
    }
    int registerChild(int, QUtils::StaticPrimitive* c, QUtils::GenericPrimitive* p,
                      int id) override {
        registered.push_back({c, p, id});
        return 1;
    }
    int registerChild(int, QUtils::MovingPrimitive* c, QUtils::GenericPrimitive* p,
                      int id) override {
        registered.push_back({c, p, id});
        return 1;
    }
    int unregisterChild(int, QUtils::GenericPrimitive* c) override {
        unregistered.push_back(c);
        return 1;
    }
    // The children registered under parent since index `from`.
    std::vector<Child> childrenOf(QUtils::GenericPrimitive* parent, size_t from = 0) const;
};

// One object of an expanded tree with its parent chain (segment line, strand, face).
struct TreeLeaf {
    QUtils::GenericPrimitive* segment;
    QUtils::GenericPrimitive* strand;
    QUtils::GenericPrimitive* face;
    int id;
};

// Expands the primitive, every face and every strand; the segment lines with their parents.
std::vector<TreeLeaf> expandAll(QUtils::GenericPrimitive& primitive, RecordingContext& context);

// A clean scene with the fur library entered.
class FurScene : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    Interface* ip() { return GetCOREInterface(); }
    // A source node showing a test mesh object (owned by the scene).
    INode* makeSource(const Mesh& mesh);
    // A fur object on source, in a node of its own; parameters left at their defaults except
    // those set here: no variation, no gravity, 4 knots.
    QuonFur* makeFur(INode* source, INode** furNode = nullptr);
    IParamBlock2* params(QuonFur* f) { return f->GetParamBlock(fur::kParamsBlock); }
    IParamBlock2* maps(QuonFur* f) { return f->GetParamBlock(fur::kMapsBlock); }

    TestMeshObject* sourceObject = nullptr;
};

} // namespace furrendertest
