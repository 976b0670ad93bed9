// Fur primitives built by hand on placed meshes: which faces carry hair and how many hairs,
// renderer ids across expansions and collapses, memory answers, the pools, shade records, and
// a brute-force trace whose every hit lies inside the boxes of its whole chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>

#include "plugins/fur/FurParamBlocks.h"
#include "plugins/fur/hair/HairGeneration.h"
#include "plugins/fur/render/FurBounds.h"
#include "plugins/fur/render/FurFace.h"
#include "plugins/fur/render/FurPools.h"
#include "plugins/fur/render/FurPrimitive.h"
#include "plugins/fur/render/HairStrand.h"
#include "plugins/fur/render/MovingFurPrimitive.h"
#include "plugins/fur/render/SegmentLine.h"
#include "standins/quon/HitShadeRecord.h"
#include "standins/quon/RenderLog.h"
#include "tests/plugins/fur/render/FurRenderSupport.h"
#include "tests/support/TestTexmaps.h"

namespace {

using namespace furrendertest;
using QUtils::GenericPrimitive;
using QUtils::MovingBox;
using QUtils::RayHitRecord;
using QUtils::StaticBox;

// n right triangles of legs `leg` side by side along x, normals +Z.
// What the memory answers charge: the bytes the objects really take here (a strand and a
// segment line their pool slot, the chunk's address before the object, in 8-byte steps).
int staticFaceBytes() {
    return int(sizeof(QUtils::StaticFurFace));
}
int movingFaceBytes() {
    return int(sizeof(QUtils::MovingFurFace));
}
int slotBytes(size_t object) {
    return int((sizeof(void*) + object + 7) / 8 * 8);
}
int staticHairBytes(int knots) {
    return knots * 36 + slotBytes(sizeof(QUtils::StaticHairStrand));
}
int movingHairBytes(int knots) {
    return knots * 72 + slotBytes(sizeof(QUtils::MovingHairStrand));
}
int staticSegmentBytes() {
    return slotBytes(sizeof(QUtils::StaticHairSegmentLine));
}

Mesh triangles(int n, float leg = 5.0f) {
    Mesh m;
    m.setNumVerts(3 * n);
    m.setNumFaces(n);
    for (int f = 0; f < n; ++f) {
        float x = 10.0f * float(f);
        m.setVert(3 * f, Point3(x, 0, 0));
        m.setVert(3 * f + 1, Point3(x + leg, 0, 0));
        m.setVert(3 * f + 2, Point3(x, leg, 0));
        m.face(f).setVerts(DWORD(3 * f), DWORD(3 * f + 1), DWORD(3 * f + 2));
        m.face(f).setSmGroup(0);
    }
    return m;
}

FurParamRecord baseRecord() {
    FurParamRecord r;
    r.numSides = 3;
    r.numKnots = 4;
    r.thickness = 0.2f;
    r.gravity = Vector(0, 0, -1);
    r.length = 5.0f;
    r.bend = 0.5f;
    r.distribution = 1;
    r.perFace = 1;
    r.perArea = 0.2f;
    r.directionVar = 0.3f;
    r.flatNormals = 0;
    return r;
}

std::unique_ptr<StaticFurPrimitive> makeStatic(PlacedMesh& mesh, const FurParamRecord& r) {
    auto p = std::make_unique<StaticFurPrimitive>(&mesh.placed(), nullptr, nullptr, nullptr);
    p->parameters = r;
    p->buildFaces();
    return p;
}

// The faces registered under the primitive: (source face index, hair count).
std::vector<std::pair<int, int>> facesOf(StaticFurPrimitive& p, RecordingContext& ctx,
                                         size_t from = 0) {
    std::vector<std::pair<int, int>> r;
    for (const auto& c : ctx.childrenOf(&p, from)) {
        auto* f = static_cast<QUtils::StaticFurFace*>(c.child);
        EXPECT_EQ(c.id, f->id);
        r.push_back({f->id - p.faceBase, f->hairCount});
    }
    return r;
}

TEST(FurPrimitiveTest, HairCountsFollowTheAreaTable) {
    PlacedMesh mesh(triangles(3));
    const float areas[3] = {12.5f, 4.9f, 0.0f};
    for (int distribution : {1, 0}) {
        SCOPED_TRACE(distribution);
        FurParamRecord r = baseRecord();
        r.distribution = distribution;
        r.perFace = 5;
        r.areaCount = 3;
        r.faceAreas = areas;
        auto p = makeStatic(mesh, r);
        RecordingContext ctx;
        EXPECT_EQ(p->expand(ctx, 0), 3 * staticFaceBytes());
        int perAreaA = 3, perAreaB = 1; // floor(12.5 * 0.2) + 1, floor(4.9 * 0.2) + 1
        std::vector<std::pair<int, int>> expected =
            distribution ? std::vector<std::pair<int, int>>{{0, perAreaA}, {1, perAreaB}}
                         : std::vector<std::pair<int, int>>{{0, 5}, {1, 5}};
        // A face whose area entry is 0 gets no fur face in either mode.
        EXPECT_EQ(facesOf(*p, ctx), expected);
        EXPECT_EQ(p->usedFaces, 2);
        EXPECT_EQ(p->getMemorySize(),
                  int(sizeof(StaticFurPrimitive) + 3 * sizeof(QUtils::StaticBox)));
    }
}

TEST(FurPrimitiveTest, AreasFallBackToRenderSpaceWhenTheTopologyChanged) {
    Matrix3 scale;
    scale.Scale(Point3(2, 2, 2));
    PlacedMesh mesh(triangles(2), scale);
    const float areas[3] = {1.0f, 1.0f, 1.0f}; // a reference frame with three faces
    FurParamRecord r = baseRecord();
    r.areaCount = 3;
    r.faceAreas = areas;
    auto p = makeStatic(mesh, r);
    RecordingContext ctx;
    p->expand(ctx, 0);
    // Legs of 10 in render space: area 50, floor(50 * 0.2) + 1.
    EXPECT_EQ(facesOf(*p, ctx), (std::vector<std::pair<int, int>>{{0, 11}, {1, 11}}));
}

// No face grows more hairs than one expansion of it can answer the bytes of (4 knots of 36
// bytes and a strand static, of 72 moving, each hair); the faces cut to it are told in the
// render log. A
// memory limit, however small, cuts no face: a face that does not fit grows whole.
TEST(FurPrimitiveTest, FacesGrowNoMoreHairsThanOneExpansionCanAnswer) {
    PlacedMesh mesh(triangles(3));
    FurParamRecord r = baseRecord();
    r.perArea = 1e6f; // 12.5e6 + 1 hairs a face
    QUtils::RenderLog log;
    auto p = std::make_unique<StaticFurPrimitive>(&mesh.placed(), nullptr, nullptr, nullptr);
    p->parameters = r;
    p->parameters.perArea = 1.0f; // no face over the bound: set-up stays short
    p->setRenderLog(&log);
    p->buildFaces();
    EXPECT_EQ(p->faceHairLimit(), 2147483647 / staticHairBytes(4));
    EXPECT_EQ(log.size(), 0u);
    QUtils::StaticFurFace face;
    p->parameters.perArea = 1e6f;
    p->placeFace(0, face);
    EXPECT_EQ(face.hairCount, 2147483647 / staticHairBytes(4));
    p->parameters.perArea = 0.2f;
    p->placeFace(0, face);
    EXPECT_EQ(face.hairCount, 3);

    // The set-up tells of the faces over the bound once, in the render log (the set-up itself
    // would bound 11 million hairs a face here).
    StaticFurPrimitive::OverLimit over;
    p->parameters.perArea = 1e6f;
    for (int k = 0; k < 3; ++k)
        p->placeFace(k, face, &over);
    p->parameters.perArea = 0.2f;
    p->placeFace(0, face, &over);
    p->reportOverLimit(over);
    ASSERT_EQ(log.lines(), std::vector<std::string>{
                               "QuonFur: 3 face(s) ask for up to 12500001 hairs; each grows only "
                               "its first " +
                               std::to_string(2147483647 / staticHairBytes(4)) +
                               ", as many as one expansion can hold"});

    PlacedMesh moved(triangles(3));
    MovingFurPrimitive m(nullptr, &mesh.placed(), 0.0f, &moved.placed(), 1.0f, nullptr, nullptr);
    m.parameters = r;
    m.parameters.perArea = 1.0f;
    m.setRenderLog(nullptr);
    m.buildFaces();
    EXPECT_EQ(m.faceHairLimit(), 2147483647 / movingHairBytes(4));
}

struct PlacementCase {
    const char* name;
    int placement;
    int materialIndex;
    bool emptySelection;
    std::vector<int> faces;
};

TEST(FurPrimitiveTest, PlacementChoosesTheFaces) {
    Mesh m = triangles(6);
    const MtlID ids[6] = {0, 2, 2, 1, 2, 0};
    for (int f = 0; f < 6; ++f)
        m.setFaceMtlIndex(f, ids[f]);
    m.FaceSel().Set(1);
    m.FaceSel().Set(4);
    Mesh unselected = m;
    unselected.FaceSel().Clear(1);
    unselected.FaceSel().Clear(4);
    const PlacementCase cases[] = {
        {"entire object", 0, 0, false, {0, 1, 2, 3, 4, 5}},
        {"selected faces", 1, 0, false, {1, 4}},
        {"empty selection", 1, 0, true, {}},
        // materialID 3 is stored as index 2: the faces whose material id is 2.
        {"material ID", 2, 2, false, {1, 2, 4}},
        {"unused material ID", 2, 7, false, {}},
    };
    PlacedMesh all(m);
    StaticBox fullBounds = makeStatic(all, baseRecord())->bounds;
    ASSERT_FALSE(fullBounds.isEmpty());
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlacedMesh mesh(c.emptySelection ? unselected : m);
        FurParamRecord r = baseRecord();
        r.placement = c.placement;
        r.materialIndex = c.materialIndex;
        auto p = makeStatic(mesh, r);
        // The bounds cover the hairs of every face, whatever the placement.
        EXPECT_EQ(p->bounds.pmin, fullBounds.pmin);
        EXPECT_EQ(p->bounds.pmax, fullBounds.pmax);
        RecordingContext ctx;
        EXPECT_EQ(p->expand(ctx, 0), int(c.faces.size()) * staticFaceBytes());
        std::vector<int> got;
        for (auto& f : facesOf(*p, ctx))
            got.push_back(f.first);
        EXPECT_EQ(got, c.faces);
    }
}

// Collapses a tree expanded by expandAll, children first, as the ray server does.
void collapseAll(StaticFurPrimitive& p, RecordingContext& ctx, const std::vector<TreeLeaf>& tree) {
    std::vector<GenericPrimitive*> strands, faces;
    for (const TreeLeaf& l : tree) {
        if (std::find(strands.begin(), strands.end(), l.strand) == strands.end())
            strands.push_back(l.strand);
        if (std::find(faces.begin(), faces.end(), l.face) == faces.end())
            faces.push_back(l.face);
    }
    for (GenericPrimitive* s : strands)
        s->collapseRequest(nullptr, 0, ctx);
    for (GenericPrimitive* f : faces)
        f->collapseRequest(nullptr, 0, ctx);
    p.collapseRequest(nullptr, 0, ctx);
}

// The nearest hit over every segment line of a tree.
RayHitRecord bruteForce(const std::vector<TreeLeaf>& tree, const Vector& o, const Vector& d,
                        float time = 0.0f) {
    RayHitRecord r;
    r.setRay(o, d, 0.0, 1e18, time);
    for (const TreeLeaf& l : tree)
        l.segment->intersect(r);
    return r;
}

std::vector<std::pair<Vector, Vector>> randomRays(unsigned seed, int n, const StaticBox& around) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<std::pair<Vector, Vector>> rays;
    for (int i = 0; i < n; ++i) {
        Vector target(around.pmin.x + u(rng) * (around.pmax.x - around.pmin.x),
                      around.pmin.y + u(rng) * (around.pmax.y - around.pmin.y),
                      around.pmin.z + u(rng) * (around.pmax.z - around.pmin.z));
        Vector from(u(rng) - 0.5f, u(rng) - 0.5f, u(rng) - 0.5f);
        from = target + 60.0f * QUtils::normalize(from);
        rays.push_back({from, target - from});
    }
    return rays;
}

// What a hit shows that does not depend on the renderer ids handed out.
struct HitView {
    int hit;
    double distance;
    float u, v;
    int faceIndex;
    Vector barycentric;
    float w;
    bool operator==(const HitView&) const = default;
};

HitView viewOf(const RayHitRecord& r) {
    HitView v{r.hasHit() ? 1 : 0, r.bestDistance, r.hitU, r.hitV, -1, Vector(), 0.0f};
    if (r.hasHit()) {
        QUtils::HitShadeRecord rec;
        r.hitPrimitive->fillShadeRecord(r, rec);
        v.faceIndex = rec.faceIndex;
        v.barycentric = rec.barycentric;
        v.w = rec.w;
    }
    return v;
}

TEST(FurPrimitiveTest, CollapsedFacesAndStrandsKeepTheirChildrensIds) {
    PlacedMesh mesh(gridMesh(1, 1));
    auto p = makeStatic(mesh, baseRecord());
    RecordingContext ctx;
    p->expand(ctx, 0);
    std::vector<int> faceIds;
    for (const auto& c : ctx.childrenOf(p.get()))
        faceIds.push_back(c.id);
    GenericPrimitive* face = ctx.childrenOf(p.get()).at(0).child;
    auto strandIds = [&](size_t from) {
        std::vector<int> ids;
        for (const auto& c : ctx.childrenOf(face, from))
            ids.push_back(c.id);
        return ids;
    };
    size_t mark = ctx.registered.size();
    face->expand(ctx, 0);
    std::vector<int> strands = strandIds(mark);
    ASSERT_GT(strands.size(), 2u);
    GenericPrimitive* strand = ctx.childrenOf(face, mark).front().child;
    auto segmentIds = [&](size_t from) {
        std::vector<int> ids;
        for (const auto& c : ctx.childrenOf(strand, from))
            ids.push_back(c.id);
        return ids;
    };
    size_t smark = ctx.registered.size();
    strand->expand(ctx, 0);
    std::vector<int> segments = segmentIds(smark);
    ASSERT_EQ(segments.size(), 3u);
    strand->collapse(ctx, 0);
    smark = ctx.registered.size();
    strand->expand(ctx, 0);
    EXPECT_EQ(segmentIds(smark), segments);
    // The face collapses with its strand still expanded: the strand's segment lines go back
    // with it, and the face's next expansion gives the same strand ids.
    const int reserved = ctx.nextId;
    face->collapse(ctx, 0);
    mark = ctx.registered.size();
    face->expand(ctx, 0);
    EXPECT_EQ(strandIds(mark), strands);
    EXPECT_EQ(ctx.nextId, reserved);
    // The primitive's next expansion registers its faces again under the same ids.
    face->collapse(ctx, 0);
    p->collapse(ctx, 0);
    mark = ctx.registered.size();
    EXPECT_EQ(p->expand(ctx, 0), 2 * staticFaceBytes());
    std::vector<int> again;
    for (const auto& c : ctx.childrenOf(p.get(), mark))
        again.push_back(c.id);
    EXPECT_EQ(again, faceIds);
}

TEST(FurPrimitiveTest, ExpandCollapseExpandGivesTheSameHits) {
    PlacedMesh mesh(gridMesh(2, 1));
    auto p = makeStatic(mesh, baseRecord());
    const int pooled = furpools::objectsInUse();
    RecordingContext ctx;
    std::vector<TreeLeaf> first = expandAll(*p, ctx);
    ASSERT_GT(first.size(), 50u);
    // A strand for every 3 segment lines (4 knots), and the segment slots kept for the next
    // expansion on the thread.
    EXPECT_EQ(furpools::objectsInUse() - pooled,
              int(first.size() + first.size() / 3) + p->keptSegmentSlots());
    EXPECT_LT(p->keptSegmentSlots(), furpools::SlotCache::kSize);
    auto rays = randomRays(7u, 400, p->bounds);
    std::vector<HitView> before;
    for (auto& r : rays)
        before.push_back(viewOf(bruteForce(first, r.first, r.second)));

    collapseAll(*p, ctx, first);
    EXPECT_EQ(furpools::objectsInUse(), pooled);
    EXPECT_EQ(p->usedFaces, 0);
    EXPECT_EQ(p->knotBlockCount(), 0);
    EXPECT_EQ(ctx.unregistered.size(), ctx.registered.size());
    EXPECT_EQ(ctx.collapseNotices, int(first.size() / 3) + 4 + 1);

    std::vector<TreeLeaf> second = expandAll(*p, ctx);
    ASSERT_EQ(second.size(), first.size());
    int hits = 0;
    for (size_t i = 0; i < rays.size(); ++i) {
        HitView v = viewOf(bruteForce(second, rays[i].first, rays[i].second));
        ASSERT_TRUE(v == before[i]) << i;
        hits += v.hit;
    }
    EXPECT_GT(hits, 20);
}

// A face built by an expansion answers the box its hairs had at set-up without generating them
// again; it is the box that generating them gives.
TEST(FurPrimitiveTest, ExpandedFacesAnswerTheSetUpBox) {
    PlacedMesh mesh(gridMesh(2, 1));
    auto p = makeStatic(mesh, baseRecord());
    auto fresh = makeStatic(mesh, baseRecord()); // never expanded: its faces generate
    RecordingContext ctx;
    p->expand(ctx, 0);
    ASSERT_EQ(p->usedFaces, 4);
    for (int i = 0; i < p->usedFaces; ++i) {
        QUtils::StaticFurFace* f = p->face(i);
        StaticBox kept, generated;
        ASSERT_TRUE(p->faceBox(f->id, kept));
        QUtils::StaticFurFace temporary;
        fresh->placeFace(f->id - p->faceBase, temporary);
        temporary.getBBox(generated);
        EXPECT_FALSE(generated.isEmpty());
        EXPECT_EQ(std::memcmp(&kept, &generated, sizeof kept), 0) << i;
        StaticBox answered;
        f->getBBox(answered);
        EXPECT_EQ(std::memcmp(&answered, &kept, sizeof kept), 0) << i;
    }
    StaticBox none;
    EXPECT_FALSE(fresh->faceBox(0, none)) << "no ids reserved yet";
    EXPECT_FALSE(p->faceBox(p->faceBase + 4, none));
}

// The set-up bounds its faces on several threads: the primitive's box and every face's box are
// the same bits on one thread as on eight, for the static and the moving kind.
TEST(FurPrimitiveTest, SetUpBoundsTheSameOnAnyThreadCount) {
    Mesh grid = gridMesh(12, 10, 1.0f); // 240 faces of area 0.5, many chunks a thread
    Matrix3 moved;
    moved.SetTrans(Point3(1, 0.5f, 0));
    PlacedMesh mesh0(grid), mesh1(grid, moved);
    auto bytesOf = [](const auto& bounds, const auto& faceBoxes) {
        std::vector<unsigned char> b(sizeof bounds + faceBoxes.size() * sizeof faceBoxes[0]);
        std::memcpy(b.data(), &bounds, sizeof bounds);
        std::memcpy(b.data() + sizeof bounds, faceBoxes.data(),
                    faceBoxes.size() * sizeof faceBoxes[0]);
        return b;
    };
    FurParamRecord r = baseRecord();
    r.perArea = 80.0f; // 40 hairs a face
    auto buildStatic = [&](int threads) {
        StaticFurPrimitive p(&mesh0.placed(), nullptr, nullptr, nullptr);
        p.parameters = r;
        p.setSetUpThreads(threads);
        p.buildFaces();
        EXPECT_FALSE(p.bounds.isEmpty());
        return bytesOf(p.bounds, p.faceBoxes);
    };
    auto buildMoving = [&](int threads) {
        MovingFurPrimitive p(nullptr, &mesh0.placed(), 0.0f, &mesh1.placed(), 0.5f, nullptr,
                             nullptr);
        p.parameters = r;
        p.setSetUpThreads(threads);
        p.buildFaces();
        EXPECT_FALSE(p.bounds.position.isEmpty());
        return bytesOf(p.bounds, p.faceBoxes);
    };
    const std::vector<unsigned char> static1 = buildStatic(1), moving1 = buildMoving(1);
    for (int threads : {2, 8, 0}) {
        SCOPED_TRACE(threads);
        EXPECT_EQ(buildStatic(threads), static1);
        EXPECT_EQ(buildMoving(threads), moving1);
    }
}

// A face grows exactly the hairs that generating them one at a time makes, array by array,
// and its box is theirs: with knot counts whose batches do not divide the face's hair count,
// and with a density map that drops about half of them.
TEST(FurPrimitiveTest, FacesGrowTheHairsMadeOneAtATime) {
    ConstantTexmap half(AColor(0, 0, 0, 1), 0.5f);
    for (int n : {2, 4, 7}) {
        for (bool dropping : {false, true}) {
            SCOPED_TRACE(n * 10 + int(dropping));
            FurParamRecord r = baseRecord();
            r.numKnots = n;
            r.distribution = fur::kPerArea;
            r.perArea = 2.47f; // 124 hairs a face of area 50
            r.densityMap = dropping ? &half : nullptr;
            PlacedMesh mesh(gridMesh(1, 1));
            auto p = makeStatic(mesh, r);
            RecordingContext ctx;
            p->expand(ctx, 0);
            ASSERT_EQ(p->usedFaces, 2);
            for (int i = 0; i < p->usedFaces; ++i) {
                QUtils::StaticFurFace* f = p->face(i);
                ASSERT_EQ(f->hairCount, 124);
                ASSERT_NE(f->hairCount % QUtils::hairBatchSize(n), 0);
                f->expand(ctx, 0);
                std::vector<const QUtils::StaticHairStrand*> byHair(size_t(f->hairCount));
                for (auto* s = f->strandHead; s; s = s->next)
                    byHair[size_t(s->id - f->strandBase)] = s;
                const size_t knots = size_t(n);
                std::vector<Vector> k(knots), a(knots), b(knots);
                const size_t bytes = sizeof(Vector) * size_t(n);
                StaticBox box;
                box.init();
                int kept = 0;
                for (int h = 0; h < f->hairCount; ++h) {
                    const int ok = p->generateHair(f->id, h, f->verts, f->normals, k.data(),
                                                   a.data(), b.data());
                    const QUtils::StaticHairStrand* s = byHair[size_t(h)];
                    ASSERT_EQ(s != nullptr, ok == 1) << h;
                    if (!ok)
                        continue;
                    ++kept;
                    EXPECT_EQ(std::memcmp(s->knots, k.data(), bytes), 0) << h;
                    EXPECT_EQ(std::memcmp(s->frameA, a.data(), bytes), 0) << h;
                    EXPECT_EQ(std::memcmp(s->frameB, b.data(), bytes), 0) << h;
                    float w = r.thickness;
                    for (int j = 0; j < n; ++j)
                        w = std::max(w, QUtils::frameRadius(a[size_t(j)], b[size_t(j)]));
                    for (int j = 0; j < n; ++j)
                        QUtils::addWidened(box, k[size_t(j)], w);
                }
                if (dropping) {
                    EXPECT_GT(kept, 30);
                    EXPECT_LT(kept, 94);
                } else {
                    EXPECT_EQ(kept, f->hairCount);
                }
                StaticBox setUp;
                ASSERT_TRUE(p->faceBox(f->id, setUp));
                EXPECT_EQ(std::memcmp(&setUp, &box, sizeof box), 0) << i;
            }
            p->collapse(ctx, 0);
        }
    }
}

// The moving kind keeps a hair only where it exists at both times, with base and rate arrays
// from the hair at each: one face moves, the other folds flat at the second time and so keeps
// none.
TEST(FurPrimitiveTest, MovingFacesGrowTheHairsMadeOneAtATime) {
    ConstantTexmap half(AColor(0, 0, 0, 1), 0.5f);
    Mesh m = gridMesh(1, 1);
    Mesh folded = m;
    folded.setVert(3, Point3(5, 0, 0)); // the shared corner onto the first edge
    Matrix3 moved;
    moved.SetTrans(Point3(2, 0, 1));
    PlacedMesh mesh0(m), mesh1(folded, moved);
    for (int n : {2, 7}) {
        SCOPED_TRACE(n);
        MovingFurPrimitive p(nullptr, &mesh0.placed(), 0.0f, &mesh1.placed(), 0.5f, nullptr,
                             nullptr);
        p.parameters = baseRecord();
        p.parameters.numKnots = n;
        p.parameters.distribution = fur::kPerArea;
        p.parameters.perArea = 2.47f;
        p.parameters.densityMap = &half;
        p.buildFaces();
        RecordingContext ctx;
        p.expand(ctx, 0);
        for (const auto& c : ctx.childrenOf(&p)) {
            auto* f = static_cast<QUtils::MovingFurFace*>(c.child);
            ASSERT_EQ(f->hairCount, 124);
            f->expand(ctx, 0);
            std::vector<const QUtils::MovingHairStrand*> byHair(size_t(f->hairCount));
            for (auto* s = f->strandHead; s; s = s->next)
                byHair[size_t(s->id - f->strandBase)] = s;
            const size_t knots = size_t(n);
            std::vector<Vector> k0(knots), a0(knots), b0(knots), k1(knots), a1(knots), b1(knots);
            int kept = 0;
            for (int h = 0; h < f->hairCount; ++h) {
                const bool ok = p.generateHair(f->id, h, f->verts0, f->normals0, k0.data(),
                                               a0.data(), b0.data()) &&
                                p.generateHair(f->id, h, f->verts1, f->normals1, k1.data(),
                                               a1.data(), b1.data());
                const QUtils::MovingHairStrand* s = byHair[size_t(h)];
                ASSERT_EQ(s != nullptr, ok) << h;
                if (!ok)
                    continue;
                ++kept;
                for (int j = 0; j < n; ++j) {
                    const size_t u = size_t(j);
                    // Base and rate over the face's times 0 and 0.5.
                    const Vector rate = (k1[u] - k0[u]) / 0.5f;
                    EXPECT_EQ(s->knotRate[j], rate) << h;
                    EXPECT_EQ(s->knotBase[j], k0[u] - rate * 0.0f) << h;
                    EXPECT_EQ(s->frameARate[j], (a1[u] - a0[u]) / 0.5f) << h;
                    EXPECT_EQ(s->frameBRate[j], (b1[u] - b0[u]) / 0.5f) << h;
                }
            }
            if (f->id == p.faceBase) {
                EXPECT_EQ(kept, 0) << "the face folded at the second time";
            } else {
                EXPECT_GT(kept, 30);
                EXPECT_LT(kept, 94);
            }
            f->collapse(ctx, 0);
        }
        p.collapse(ctx, 0);
    }
}

// Faces of one primitive expand on several threads at once: each thread takes hair arrays from
// blocks of its own, and a collapse gives them all back.
TEST(FurPrimitiveTest, FacesExpandOnManyThreadsAtOnce) {
    PlacedMesh mesh(gridMesh(4, 4));
    FurParamRecord r = baseRecord();
    r.perArea = 0.5f;
    auto p = makeStatic(mesh, r);
    auto q = makeStatic(mesh, r);
    const int pooled = furpools::objectsInUse();
    RecordingContext ctx, alone;
    p->expand(ctx, 0);
    q->expand(alone, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            RecordingContext mine;
            mine.nextId = 1 << 20;
            for (int i = t; i < p->usedFaces; i += 8)
                p->face(i)->expand(mine, t == 7 ? 100 : t); // 100: past the own blocks
        });
    for (auto& t : threads)
        t.join();
    EXPECT_GT(p->knotBlockCount(), 1);
    for (int i = 0; i < q->usedFaces; ++i)
        q->face(i)->expand(alone, 0);
    // The same hairs as on one thread, array by array.
    const int n = p->knotCount();
    for (int i = 0; i < p->usedFaces; ++i) {
        auto* a = p->face(i)->strandHead;
        auto* b = q->face(i)->strandHead;
        for (; a && b; a = a->next, b = b->next)
            ASSERT_EQ(std::memcmp(a->knots, b->knots, sizeof(Vector) * size_t(3 * n)), 0) << i;
        EXPECT_EQ(a, nullptr);
        EXPECT_EQ(b, nullptr);
    }
    p->collapse(ctx, 0);
    q->collapse(alone, 0);
    EXPECT_EQ(p->knotBlockCount(), 0);
    EXPECT_EQ(furpools::objectsInUse(), pooled);
}

TEST(FurPrimitiveTest, DestroyingAnExpandedPrimitiveGivesEverythingBack) {
    PlacedMesh mesh(gridMesh(1, 1));
    const int pooled = furpools::objectsInUse();
    {
        auto p = makeStatic(mesh, baseRecord());
        RecordingContext ctx;
        ASSERT_FALSE(expandAll(*p, ctx).empty());
        EXPECT_GT(furpools::objectsInUse(), pooled);
    }
    EXPECT_EQ(furpools::objectsInUse(), pooled);
}

TEST(FurPrimitiveTest, HairsWithoutKnotBlocksAreLeftOut) {
    // A primitive that was never set up has no knot blocks to give: its faces expand into no
    // strands instead of writing through a missing block.
    PlacedMesh mesh(triangles(1));
    StaticFurPrimitive p(&mesh.placed(), nullptr, nullptr, nullptr);
    p.parameters = baseRecord();
    RecordingContext ctx;
    p.expand(ctx, 0);
    ASSERT_EQ(ctx.registered.size(), 1u);
    EXPECT_EQ(p.allocKnotBlock(0), nullptr);
    EXPECT_EQ(ctx.registered[0].child->expand(ctx, 0), 0);
    EXPECT_EQ(ctx.registered.size(), 1u);
    p.collapse(ctx, 0);
}

TEST(FurPrimitiveTest, MemoryAnswers) {
    PlacedMesh mesh(triangles(1));
    FurParamRecord r = baseRecord();
    r.numKnots = 5;
    auto p = makeStatic(mesh, r);
    RecordingContext ctx;
    EXPECT_EQ(p->expand(ctx, 0), staticFaceBytes());
    GenericPrimitive* face = ctx.registered.at(0).child;
    size_t mark = ctx.registered.size();
    int held = face->expand(ctx, 0);
    int strands = int(ctx.registered.size() - mark);
    ASSERT_GT(strands, 0);
    EXPECT_EQ(held, staticHairBytes(5) * strands);
    GenericPrimitive* strand = ctx.registered.back().child;
    EXPECT_EQ(strand->expand(ctx, 0), staticSegmentBytes() * 4);
    EXPECT_EQ(strand->collapse(ctx, 0), staticSegmentBytes() * 4);
    EXPECT_EQ(face->getMemorySize(), 0);
    EXPECT_EQ(strand->getMemorySize(), 0);
    EXPECT_EQ(face->collapse(ctx, 0), held);
    EXPECT_EQ(p->collapse(ctx, 0), staticFaceBytes());
}

TEST(FurPrimitiveTest, ShadeRecordOfAHit) {
    Mesh m = gridMesh(1, 1);
    PlacedMesh mesh(m);
    FurParamRecord r = baseRecord();
    r.numKnots = 2;
    r.bend = 0.0f; // straight hairs along +Z
    auto p = makeStatic(mesh, r);
    FurSurfaceProperties surface;
    FurShadeData shadeData;
    p->surfaceProperties = &surface;
    p->shadeData = &shadeData;
    RecordingContext ctx;
    ctx.nextId = 100;
    std::vector<TreeLeaf> tree = expandAll(*p, ctx);
    ASSERT_FALSE(tree.empty());
    // Each strand of a two-knot fur has one segment line, the strand's segmentBase.
    for (const TreeLeaf& l : tree)
        EXPECT_EQ(l.id, static_cast<QUtils::StaticHairStrand*>(l.strand)->segmentBase);
    // A ray across the first hair of face 1, half way up.
    auto* face = static_cast<QUtils::StaticFurFace*>(ctx.childrenOf(p.get()).at(1).child);
    QUtils::StaticHairStrand* strand = nullptr;
    for (auto* s = face->strandHead; s; s = s->next)
        if (s->id == face->strandBase)
            strand = s;
    ASSERT_NE(strand, nullptr);
    // (Off the ribbon's diagonal, which splits it into its two triangles.)
    Vector at = strand->knots[0] + (strand->knots[1] - strand->knots[0]) * 0.3f;
    RayHitRecord hit;
    hit.setRay(at - Vector(0, 10, 0), Vector(0, 1, 0));
    for (const TreeLeaf& l : tree) {
        if (l.strand == strand) {
            ASSERT_EQ(l.segment->intersect(hit), 1);
        }
    }
    QUtils::HitShadeRecord rec;
    hit.hitPrimitive->fillShadeRecord(hit, rec);
    EXPECT_EQ(rec.primitive, hit.hitPrimitive);
    EXPECT_EQ(rec.surfaceProperties, &surface);
    EXPECT_EQ(rec.shadeData, &shadeData);
    EXPECT_EQ(rec.hitId, hit.hitId);
    EXPECT_EQ(rec.distance, hit.bestDistance);
    EXPECT_EQ(rec.faceIndex, 1);
    Vector b = QUtils::hairRootBarycentric(1, 0);
    EXPECT_EQ(rec.barycentric, b);
    // 0.3 along the only segment of a two-knot hair: w = 0.3 / 2.
    EXPECT_NEAR(hit.hitV, 0.3f, 1e-5);
    EXPECT_NEAR(rec.w, 0.15f, 1e-5);
    EXPECT_GE(rec.w, 0.0f);
    EXPECT_LE(rec.w, 0.5f);
    EXPECT_EQ(rec.shadingNormal, hit.hitPrimitive->getShadingNormal(hit));
    EXPECT_NEAR(rec.point.y, at.y, 1e-4);
    const Face& f1 = m.face(1);
    EXPECT_EQ(rec.faceVertex0, Vector(m.getVert(int(f1.v[0])).x, m.getVert(int(f1.v[0])).y, 0));
    EXPECT_NEAR(length(rec.faceEdge1 - Vector(10, 10, 0)), 0.0f, 1e-6);
    EXPECT_NEAR(length(rec.faceEdge2 - Vector(0, 10, 0)), 0.0f, 1e-6);
}

// A segment line made by its strand's expansion reads its knots and frames in the strand's
// knot block, where they are the strand's own (also after a collapse and a new expansion).
TEST(FurPrimitiveTest, SegmentLinesReadTheirStrandsKnotsAndFrames) {
    PlacedMesh mesh(gridMesh(2, 2));
    FurParamRecord r = baseRecord();
    r.numKnots = 5;
    auto p = makeStatic(mesh, r);
    RecordingContext ctx;
    std::vector<TreeLeaf> tree = expandAll(*p, ctx);
    ASSERT_FALSE(tree.empty());
    auto expectOwn = [](const QUtils::StaticHairSegmentLine& line) {
        const QUtils::StaticHairStrand& s = *line.strand;
        const int k = line.id - s.segmentBase;
        ASSERT_GE(k, 0);
        ASSERT_LT(k, 4);
        QUtils::RibbonSegment g = line.geometry();
        EXPECT_EQ(g.p0, s.knots[k]);
        EXPECT_EQ(g.p1, s.knots[k + 1]);
        EXPECT_EQ(g.a0, s.frameA[k]);
        EXPECT_EQ(g.b0, s.frameB[k]);
        EXPECT_EQ(g.a1, s.frameA[k + 1]);
        EXPECT_EQ(g.b1, s.frameB[k + 1]);
    };
    for (const TreeLeaf& l : tree)
        expectOwn(*static_cast<QUtils::StaticHairSegmentLine*>(l.segment));
    auto* strand = static_cast<QUtils::StaticHairStrand*>(tree.back().strand);
    strand->collapse(ctx, 0);
    ASSERT_EQ(strand->expand(ctx, 0), staticSegmentBytes() * 4);
    for (auto* line = strand->segmentHead; line; line = line->next)
        expectOwn(*line);
}

// Every box of the chain of each brute-force hit holds it.
void expectHitsInsideBoxes(unsigned seed, const FurParamRecord& r) {
    PlacedMesh mesh(gridMesh(2, 2));
    auto p = makeStatic(mesh, r);
    RecordingContext ctx;
    std::vector<TreeLeaf> tree = expandAll(*p, ctx);
    ASSERT_FALSE(tree.empty());
    int hits = 0;
    for (auto& ray : randomRays(seed, 1500, p->bounds)) {
        RayHitRecord hit = bruteForce(tree, ray.first, ray.second);
        if (!hit.hasHit())
            continue;
        ++hits;
        Vector pt = hit.hitPoint();
        const TreeLeaf* leaf = nullptr;
        for (const TreeLeaf& l : tree)
            if (l.segment == hit.hitPrimitive)
                leaf = &l;
        ASSERT_NE(leaf, nullptr);
        StaticBox box;
        const float tol = 1e-4f;
        static_cast<QUtils::StaticPrimitive*>(leaf->segment)->getBBox(box);
        ASSERT_TRUE(box.contains(pt, tol)) << "segment";
        static_cast<QUtils::StaticPrimitive*>(leaf->strand)->getBBox(box);
        ASSERT_TRUE(box.contains(pt, tol)) << "strand";
        static_cast<QUtils::StaticPrimitive*>(leaf->face)->getBBox(box);
        ASSERT_TRUE(box.contains(pt, tol)) << "face";
        ASSERT_TRUE(p->bounds.contains(pt, tol)) << "primitive";
    }
    EXPECT_GT(hits, 100);
}

TEST(FurPrimitiveTest, BruteForceHitsLieInsideEveryBox) {
    expectHitsInsideBoxes(11u, baseRecord());
}

TEST(FurPrimitiveTest, ThickHairsFromAMapStayInsideTheirBoxes) {
    // A thickness map above 1 makes hairs thicker than the parameter the boxes start from.
    ConstantTexmap thick(AColor(1, 1, 1, 1), 2.5f);
    FurParamRecord r = baseRecord();
    r.thicknessMap = &thick;
    expectHitsInsideBoxes(12u, r);
}

TEST(FurPrimitiveTest, SplitsCutAtThePlaneAndKeepTheHairs) {
    PlacedMesh mesh(gridMesh(1, 1));
    auto p = makeStatic(mesh, baseRecord());
    RecordingContext ctx;
    std::vector<TreeLeaf> tree = expandAll(*p, ctx);
    const float cut = 5.0f;
    StaticBox left, right;
    p->splitBBox(0, cut, left, right);
    EXPECT_EQ(left.pmax.x, cut);
    EXPECT_EQ(right.pmin.x, cut);
    EXPECT_EQ(left.pmin, p->bounds.pmin);
    for (GenericPrimitive* face : {tree.front().face, tree.back().face}) {
        auto* f = static_cast<QUtils::StaticPrimitive*>(face);
        StaticBox whole;
        f->getBBox(whole);
        f->splitBBox(0, cut, left, right);
        EXPECT_EQ(left.pmax.x, cut);
        EXPECT_EQ(right.pmin.x, cut);
        // The two sides together reach no further than the corners of the hairs.
        EXPECT_LE(left.pmin.x, right.pmax.x);
    }
}

TEST(FurPrimitiveTest, MovingHairsFollowTheirTwoMeshes) {
    Mesh m = gridMesh(1, 1);
    Matrix3 moved;
    moved.SetTrans(Point3(2, 0, 0));
    PlacedMesh mesh0(m), mesh1(m, moved);
    MovingFurPrimitive p(nullptr, &mesh0.placed(), 0.0f, &mesh1.placed(), 0.5f, nullptr, nullptr);
    p.parameters = baseRecord();
    p.buildFaces();
    EXPECT_EQ(p.getMemorySize(), int(sizeof(MovingFurPrimitive) + 2 * sizeof(QUtils::MovingBox)));
    EXPECT_EQ(p.bounds.startTime, 0.0f);
    EXPECT_EQ(p.bounds.endTime, 0.5f);
    // Everything moves by (2, 0, 0) in half a shutter: a velocity of 4 along x.
    EXPECT_NEAR(p.bounds.velocity.pmin.x, 4.0f, 1e-4);
    EXPECT_NEAR(p.bounds.velocity.pmax.x, 4.0f, 1e-4);
    EXPECT_NEAR(p.bounds.velocity.pmax.z, 0.0f, 1e-4);

    RecordingContext ctx;
    EXPECT_EQ(p.expand(ctx, 0), 2 * movingFaceBytes());
    std::vector<TreeLeaf> tree;
    for (const auto& f : ctx.childrenOf(&p)) {
        size_t mark = ctx.registered.size();
        int held = f.child->expand(ctx, 0);
        int strands = int(ctx.registered.size() - mark);
        EXPECT_EQ(held, movingHairBytes(4) * strands);
        for (const auto& s : ctx.childrenOf(f.child, mark)) {
            size_t sm = ctx.registered.size();
            s.child->expand(ctx, 0);
            for (const auto& seg : ctx.childrenOf(s.child, sm))
                tree.push_back({seg.child, s.child, f.child, seg.id});
        }
    }
    ASSERT_FALSE(tree.empty());
    // A ray at time 0.25 sees the hairs shifted by (1, 0, 0); every hit lies in the boxes at
    // that time; no ray after the primitive's end hits anything.
    StaticBox around = p.bounds.at(0.25f);
    int hits = 0;
    for (auto& ray : randomRays(5u, 800, around)) {
        RayHitRecord hit = bruteForce(tree, ray.first, ray.second, 0.25f);
        RayHitRecord late = bruteForce(tree, ray.first, ray.second, 0.75f);
        EXPECT_FALSE(late.hasHit());
        if (!hit.hasHit())
            continue;
        ++hits;
        Vector pt = hit.hitPoint();
        for (const TreeLeaf& l : tree) {
            if (l.segment != hit.hitPrimitive)
                continue;
            for (GenericPrimitive* q : {l.segment, l.strand, l.face}) {
                MovingBox box;
                static_cast<QUtils::MovingPrimitive*>(q)->getBBox(box);
                // A moving hit lies on the tube's surface, up to the radius in front of the
                // ribbon, which near a knot can reach past the segment's end.
                EXPECT_TRUE(box.at(0.25f).contains(pt, p.parameters.thickness));
            }
            QUtils::HitShadeRecord rec;
            hit.hitPrimitive->fillShadeRecord(hit, rec);
            EXPECT_EQ(rec.shadeData, &p.shadeData);
            // The face's corners half way to the second mesh.
            auto* face = static_cast<QUtils::MovingFurFace*>(l.face);
            EXPECT_NEAR(rec.faceVertex0.x, face->verts0[0].x + 1.0f, 1e-5);
        }
    }
    EXPECT_GT(hits, 20);
    const int pooled = furpools::objectsInUse();
    EXPECT_GT(pooled, 0);
    // Collapsing the faces with their strands still expanded gives every object back.
    for (const auto& f : ctx.childrenOf(&p))
        f.child->collapse(ctx, 0);
    p.collapse(ctx, 0);
    EXPECT_EQ(furpools::objectsInUse(), 0);
}

// A moving face, strand and segment line cut only the box the split code chooses, keep their
// times and the other box, and lose none of their outline.
TEST(FurPrimitiveTest, MovingSplitsCutTheChosenBoxOnly) {
    Mesh m = gridMesh(1, 1);
    Matrix3 moved;
    moved.SetTrans(Point3(2, 0, 0));
    PlacedMesh mesh0(m), mesh1(m, moved);
    MovingFurPrimitive p(nullptr, &mesh0.placed(), 0.0f, &mesh1.placed(), 0.5f, nullptr, nullptr);
    p.parameters = baseRecord();
    p.buildFaces();
    RecordingContext ctx;
    p.expand(ctx, 0);
    auto faces = ctx.childrenOf(&p);
    ASSERT_FALSE(faces.empty());
    GenericPrimitive* face = faces.front().child;
    size_t mark = ctx.registered.size();
    face->expand(ctx, 0);
    auto strands = ctx.childrenOf(face, mark);
    ASSERT_FALSE(strands.empty());
    GenericPrimitive* strand = strands.front().child;
    mark = ctx.registered.size();
    strand->expand(ctx, 0);
    auto segments = ctx.childrenOf(strand, mark);
    ASSERT_FALSE(segments.empty());
    struct {
        GenericPrimitive* object;
        bool outlineIsTheBox;
    } cases[] = {{face, false}, {strand, true}, {segments.front().child, true}};
    for (auto c : cases) {
        auto* q = static_cast<QUtils::MovingPrimitive*>(c.object);
        MovingBox whole, left, right;
        q->getBBox(whole);
        // Code 1: the position box on y, cut through its middle.
        const float cut = 0.5f * (whole.position.pmin.y + whole.position.pmax.y);
        q->splitBBox(1, cut, left, right);
        EXPECT_EQ(left.startTime, 0.0f);
        EXPECT_EQ(right.endTime, 0.5f);
        EXPECT_EQ(left.velocity.pmin, whole.velocity.pmin);
        EXPECT_EQ(right.velocity.pmax, whole.velocity.pmax);
        EXPECT_EQ(left.position.pmax.y, cut);
        EXPECT_EQ(right.position.pmin.y, cut);
        // On the other axes the halves together reach exactly the corners that make the box
        // of a strand or segment line. (A face's box is its knots widened on every axis by the
        // hair's radius, which the corners' diagonals may pass, so it has no such rule.)
        for (int axis : {0, 2}) {
            if (!c.outlineIsTheBox)
                continue;
            float lo = std::min(QUtils::component(left.position.pmin, axis),
                                QUtils::component(right.position.pmin, axis));
            float hi = std::max(QUtils::component(left.position.pmax, axis),
                                QUtils::component(right.position.pmax, axis));
            EXPECT_NEAR(lo, QUtils::component(whole.position.pmin, axis), 1e-5f) << axis;
            EXPECT_NEAR(hi, QUtils::component(whole.position.pmax, axis), 1e-5f) << axis;
        }
        // Code 4: the velocity box on x. Every rate is (4, 0, 0), so all of it lies right of 3.
        q->splitBBox(4, 3.0f, left, right);
        EXPECT_EQ(left.position.pmin, whole.position.pmin);
        EXPECT_EQ(right.position.pmax, whole.position.pmax);
        EXPECT_TRUE(left.velocity.isEmpty());
        EXPECT_EQ(right.velocity.pmin.x, 3.0f);
        EXPECT_NEAR(right.velocity.pmax.x, 4.0f, 1e-4);
    }
    p.collapse(ctx, 0);
    EXPECT_EQ(furpools::objectsInUse(), 0);
}

TEST(FurPrimitiveTest, MovingPrimitiveOverMeshesOfDifferentFaceCounts) {
    PlacedMesh mesh0(gridMesh(2, 1)), mesh1(gridMesh(1, 1));
    MovingFurPrimitive p(nullptr, &mesh0.placed(), 0.0f, &mesh1.placed(), 1.0f, nullptr, nullptr);
    p.parameters = baseRecord();
    p.buildFaces();
    RecordingContext ctx;
    p.expand(ctx, 0);
    // Only the faces both samples have grow hair.
    EXPECT_EQ(p.usedFaces, 2);
    p.collapse(ctx, 0);
}

} // namespace
