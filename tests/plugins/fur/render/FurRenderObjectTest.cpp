// The fur's renderer object and render instances driven step by step in the renderer's order:
// the reference mesh and its area table, the mesh cache across frames, mesh samples with
// motion blur, map updates, faulty sources, and what the instances compile.
#include <gtest/gtest.h>

#include <climits>

#include "plugins/fur/FurParamRecord.h"
#include "plugins/fur/render/FurInstance.h"
#include "plugins/fur/render/FurPools.h"
#include "plugins/fur/render/FurPrimitive.h"
#include "plugins/fur/render/FurRenderObject.h"
#include "plugins/fur/render/MovingFurInstance.h"
#include "plugins/fur/render/MovingFurPrimitive.h"
#include "standins/quon/QuonCore.h"
#include "tests/plugins/fur/render/FurRenderSupport.h"
#include "tests/support/TestTexmaps.h"

namespace {

using namespace furrendertest;

// For times {0, 80, 160} the midpoints are 40 and 120. A time below 40 picks sample 0, 40 up to
// 119 picks 1, and 120 or later picks 2, so a time exactly on a midpoint goes to the later sample.
// Times before the first or after the last sample clamp to the end samples. One sample answers 0
// for any time, and a count of zero answers -1.
TEST(MeshSampleLookupTest, NearestSampleBelowTheMidpoints) {
    const TimeValue times[] = {0, 80, 160};
    const struct {
        TimeValue at;
        int sample;
    } cases[] = {{39, 0}, {40, 1}, {119, 1}, {120, 2}, {159, 2}, {500, 2}, {0, 0}, {-10, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(FurRenderObject::sampleIndexAt(times, 3, c.at), c.sample) << c.at;
    const TimeValue one[] = {50};
    EXPECT_EQ(FurRenderObject::sampleIndexAt(one, 1, 1000), 0);
    EXPECT_EQ(FurRenderObject::sampleIndexAt(one, 0, 0), -1);
    // Midpoints of times near the ends of the range do not overflow.
    const TimeValue wide[] = {INT_MAX - 10, INT_MAX - 2};
    // The midpoint of INT_MAX - 10 and INT_MAX - 2 is INT_MAX - 6, but their sum exceeds INT_MAX.
    // INT_MAX - 7 therefore lands below the midpoint and picks 0, while INT_MAX - 6 lands on it
    // and picks 1.
    EXPECT_EQ(FurRenderObject::sampleIndexAt(wide, 2, INT_MAX - 7), 0);
    EXPECT_EQ(FurRenderObject::sampleIndexAt(wide, 2, INT_MAX - 6), 1);
}

TEST(FurTimeTest, TicksTruncateTowardZeroWithinTheRange) {
    // Fractions are dropped toward zero in both signs. Values beyond the tick range saturate at
    // the positive and negative infinities, and NaN maps to 0.
    EXPECT_EQ(furTimeFromDouble(79.9), 79);
    EXPECT_EQ(furTimeFromDouble(-79.9), -79);
    EXPECT_EQ(furTimeFromDouble(1e30), TIME_PosInfinity);
    EXPECT_EQ(furTimeFromDouble(-1e30), TIME_NegInfinity);
    EXPECT_EQ(furTimeFromDouble(NAN), 0);
}

// One render driven by hand: render begin, then frames on request, render end at the end.
class Render {
public:
    // Motion blur and the sample count are written to the sequence data before init, render begin
    // and newRenderInstance, because newRenderInstance reads motionBlurOn to choose between the
    // still and the moving instance kind.
    Render(QuonFur* fur, INode* furNode, bool motionBlur, int samples = 2) : fur_(fur) {
        core_.getSequenceData().motionBlurOn = motionBlur ? 1 : 0;
        core_.getSequenceData().geometrySamples = samples;
        ro().init(nullptr, furNode, &core_);
        ro().renderBegin(0, &core_);
        instance_ = ro().newRenderInstance(furNode, &core_, 0);
        instance_->renderBegin(0, &core_);
    }
    // Teardown runs in the reverse of the constructor's order: the instance ends before the
    // object, and the instance is deleted last.
    ~Render() {
        core_.getRayServer().clear();
        instance_->renderEnd(&core_);
        ro().renderEnd(&core_);
        ro().deleteRenderInstance(instance_);
    }

    // Frame begin and compile; the compile's answer.
    int frame(TimeValue t, double shutterStart = 0, double shutterEnd = 0) {
        // The ray server is cleared first, so a topLevelCount read after a frame counts only that
        // frame's registrations.
        core_.getRayServer().clear();
        core_.getFrameData().frameTime = t;
        // With motion blur, the mesh samples are spread over this shutter interval.
        core_.getFrameData().intervalStart = shutterStart;
        core_.getFrameData().intervalEnd = shutterEnd;
        ro().frameBegin(t, &core_);
        instance_->frameBegin(t, &core_);
        // The tests read this value as the number of primitives registered: 1 for a still frame,
        // one per sample interval with motion blur, and 0 when nothing compiles.
        return instance_->compileGeometry(&core_);
    }

    FurRenderObject& ro() { return fur_->renderObject(); }
    QUtils::QRenderInstance* instance() { return instance_; }
    QUtils::QuonCore& core() { return core_; }

private:
    QuonFur* fur_;
    QUtils::QuonCore core_;
    QUtils::QRenderInstance* instance_ = nullptr;
};

using FurRenderObjectTest = FurScene;

TEST_F(FurRenderObjectTest, AnswersItsRendererFace) {
    QuonFur* f = makeFur(makeSource(gridMesh(1, 1)));
    void* face = f->GetInterface(QUtils::QRENDER_OBJECT_INTERFACE);
    // For the renderer interface id, the answer is the render object seen through its
    // QRenderObject base. Other ids answer null.
    EXPECT_EQ(face, static_cast<QUtils::QRenderObject*>(&f->renderObject()));
    EXPECT_EQ(f->GetInterface(ULONG(0x1234)), nullptr);
    f->ReleaseInterface(QUtils::QRENDER_OBJECT_INTERFACE, face);
}

TEST_F(FurRenderObjectTest, RenderBeginTakesTheReferenceFrameWithItsAreas) {
    INode* source = makeSource(gridMesh(1, 1));
    // The mesh grows with time; the reference frame is 160, where its cell is 20 wide, and a
    // third face there is degenerate.
    sourceObject->SetMeshFunction([](TimeValue t) {
        // At t = 160 the width is 10 + 160 / 16 = 20. The 20 by 20 cell gives two triangles of 200
        // each, and the face over vertices 0, 1, 1 has area 0.
        Mesh m = gridMesh(1, 1, 10.0f + float(t) / 16.0f);
        m.setNumFaces(3);
        m.face(2).setVerts(0, 1, 1);
        return m;
    });
    INode* furNode = nullptr;
    QuonFur* f = makeFur(source, &furNode);
    // Render begin evaluates the source at this reference frame, not at time 0.
    params(f)->SetValue(fur::referenceFrame, 0, 160);
    {
        Render r(f, furNode, false);
        ASSERT_EQ(f->faceCount(), 3);
        EXPECT_FLOAT_EQ(f->faceAreas()[0], 200.0f);
        EXPECT_FLOAT_EQ(f->faceAreas()[1], 200.0f);
        EXPECT_EQ(f->faceAreas()[2], 0.0f);
        EXPECT_EQ(r.ro().sourceMesh.getMesh().getNumFaces(), 3);
        FurParamRecord rec;
        readFurParams(f, rec, 0);
        EXPECT_EQ(rec.areaCount, 3);
        // The parameter record holds the same area table pointer, not a copy.
        EXPECT_EQ(rec.faceAreas, f->faceAreas());
        // A second render begin builds a new table (the old one is not leaked).
        r.ro().renderBegin(0, &r.core());
        EXPECT_EQ(f->faceCount(), 3);
        // Init drops the area table and count. Render begin then rebuilds them, so the
        // destructor's render end still has a table to free.
        r.ro().init(nullptr, furNode, &r.core());
        EXPECT_EQ(f->faceCount(), 0);
        EXPECT_EQ(f->faceAreas(), nullptr);
        r.ro().renderBegin(0, &r.core());
    }
    // Render end frees everything.
    EXPECT_EQ(f->faceCount(), 0);
    EXPECT_EQ(f->faceAreas(), nullptr);
    EXPECT_EQ(f->renderObject().sourceMesh.getMesh().getNumFaces(), 0);
}

TEST_F(FurRenderObjectTest, AStaticSourceIsEvaluatedOnce) {
    INode* furNode = nullptr;
    QuonFur* f = makeFur(makeSource(gridMesh(1, 1)), &furNode);
    {
        Render r(f, furNode, false);
        // Every frame compiles one primitive, yet the source's validity covers all three times.
        for (TimeValue t : {0, 160, 320})
            EXPECT_EQ(r.frame(t), 1);
    }
    EXPECT_EQ(sourceObject->EvalCount(), 1);
    EXPECT_EQ(sourceObject->MeshCount(), 1);
}

TEST_F(FurRenderObjectTest, AChangingSourceIsEvaluatedWhenItsValidityEnds) {
    INode* furNode = nullptr;
    QuonFur* f = makeFur(makeSource(gridMesh(1, 1)), &furNode);
    // Valid for a frame at a time.
    sourceObject->SetValidityFunction(
        [](TimeValue t) { return Interval(t / 160 * 160, t / 160 * 160 + 159); });
    Render r(f, furNode, false);
    r.frame(0);   // within the reference frame's validity
    r.frame(100); // still
    r.frame(160);
    r.frame(320);
    EXPECT_EQ(sourceObject->EvalCount(), 3);
}

TEST_F(FurRenderObjectTest, MotionBlurTakesAtLeastTwoSamples) {
    INode* furNode = nullptr;
    QuonFur* f = makeFur(makeSource(gridMesh(1, 1)), &furNode);
    {
        // A sample count of 1 is raised to 2, and the two samples fall on the shutter's ends, 0
        // and 80. The single primitive spans the whole shutter, from fraction 0 to 1.
        Render r(f, furNode, true, 1);
        EXPECT_EQ(r.frame(0, 0.0, 80.0), 1);
        ASSERT_EQ(r.ro().meshSampleCount, 2);
        EXPECT_EQ(r.ro().meshSampleTimes, (std::vector<TimeValue>{0, 80}));
        auto* inst = static_cast<MovingQuonFurInstance*>(r.instance());
        EXPECT_EQ(inst->movingFlag, 1);
        EXPECT_EQ(inst->sampleCount, 2);
        ASSERT_EQ(inst->primitives.size(), 1u);
        EXPECT_EQ(inst->primitives[0]->time0, 0.0f);
        EXPECT_EQ(inst->primitives[0]->time1, 1.0f);
        // The source holds for all time: the next frame reuses the samples.
        int evaluations = sourceObject->EvalCount();
        r.frame(160, 160.0, 240.0);
        EXPECT_EQ(sourceObject->EvalCount(), evaluations);
    }
    // Render end resets the sample count to zero.
    EXPECT_EQ(f->renderObject().meshSampleCount, 0);
}

TEST_F(FurRenderObjectTest, FiveSamplesMakeFourPrimitives) {
    INode* furNode = nullptr;
    QuonFur* f = makeFur(makeSource(gridMesh(1, 1)), &furNode);
    sourceObject->SetValidityFunction([](TimeValue t) { return Interval(t, t); });
    Render r(f, furNode, true, 5);
    // Five samples over [-40, 40] are 80 / 4 = 20 apart. The four gaps between neighbouring
    // samples each become a primitive covering d / 4 to (d + 1) / 4 of the shutter.
    EXPECT_EQ(r.frame(0, -40.0, 40.0), 4);
    EXPECT_EQ(r.ro().meshSampleTimes, (std::vector<TimeValue>{-40, -20, 0, 20, 40}));
    auto* inst = static_cast<MovingQuonFurInstance*>(r.instance());
    EXPECT_EQ(inst->sampleCount, 5);
    EXPECT_EQ(inst->primitiveCount, 4);
    for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(inst->primitives[size_t(d)]->time0, float(d) / 4.0f);
        EXPECT_EQ(inst->primitives[size_t(d)]->time1, float(d + 1) / 4.0f);
        EXPECT_EQ(inst->transformedMeshes[size_t(d)].getTimeFraction(), float(d) / 4.0f);
    }
    // Each placed mesh takes the sample nearest its time.
    EXPECT_EQ(inst->transformedMeshes[4].getMeshInfo(), &r.ro().meshSamples[4]);
    // One top-level registration is made for each primitive.
    EXPECT_EQ(r.core().getRayServer().topLevelCount(), 4);
    // Validity of an instant: the next frame takes new samples.
    int evaluations = sourceObject->EvalCount();
    r.frame(160, 120.0, 200.0);
    // The validity is a single instant, so all five samples are evaluated again for the new
    // shutter.
    EXPECT_EQ(sourceObject->EvalCount(), evaluations + 5);
}

TEST_F(FurRenderObjectTest, AFaultySourceLeavesNoGeometryButMapsAreUpdated) {
    INode* furNode = nullptr;
    QuonFur* f = makeFur(makeSource(gridMesh(1, 1)), &furNode);
    ConstantTexmap map(AColor(1, 1, 1, 1));
    maps(f)->SetValue(fur::map_length, 0, &map);
    sourceObject->SetFailing(true);
    // The same failing source and length map are used for both instance kinds.
    for (bool motionBlur : {false, true}) {
        SCOPED_TRACE(motionBlur);
        Render r(f, furNode, motionBlur);
        // A failing source leaves render begin without an area table.
        EXPECT_EQ(f->faceAreas(), nullptr);
        int compiled = r.frame(0, 0.0, 80.0);
        EXPECT_EQ(r.ro().meshSampleCount, 0);
        if (motionBlur) {
            EXPECT_EQ(compiled, 0);
            EXPECT_EQ(r.core().getRayServer().topLevelCount(), 0);
        } else {
            // A primitive over an empty mesh: registered, but without hairs.
            EXPECT_TRUE(static_cast<QuonFurInstance*>(r.instance())->primitive->bounds.isEmpty());
        }
    }
    // Each of the two renders compiles one frame, and each of those frames updates the length map
    // once, even though no geometry was made.
    EXPECT_EQ(map.UpdateCount(), 2);
}

TEST_F(FurRenderObjectTest, OnlyMapsThatAreSwitchedOnAreUpdated) {
    INode* furNode = nullptr;
    QuonFur* f = makeFur(makeSource(gridMesh(1, 1)), &furNode);
    const ParamID slots[][2] = {{fur::map_length_on, fur::map_length},
                                {fur::map_direction_on, fur::map_direction},
                                {fur::map_initialDirection_on, fur::map_initialDirection},
                                {fur::map_bend_on, fur::map_bend},
                                {fur::map_gravity_on, fur::map_gravity},
                                {fur::map_density_on, fur::map_density},
                                {fur::map_thickness_on, fur::map_thickness}};
    std::vector<std::unique_ptr<ConstantTexmap>> owned;
    for (int i = 0; i < 7; ++i) {
        owned.push_back(std::make_unique<ConstantTexmap>(AColor(0.5f, 0.5f, 1, 1), 1.0f));
        maps(f)->SetValue(slots[i][1], 0, owned.back().get());
        // The odd slots 1, 3 and 5 are switched on, and the even ones are off.
        maps(f)->SetValue(slots[i][0], 0, i % 2); // every second one on
    }
    {
        Render r(f, furNode, false);
        r.frame(0);
        r.frame(160);
        // What compiled: the maps switched off reach the primitive as none.
        const FurParamRecord& rec =
            static_cast<QuonFurInstance*>(r.instance())->primitive->parameters;
        Texmap* const got[7] = {rec.lengthMap,   rec.directionMap, rec.initialDirectionMap,
                                rec.bendMap,     rec.gravityMap,   rec.densityMap,
                                rec.thicknessMap};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(got[i], i % 2 ? owned[size_t(i)].get() : nullptr) << i;
    }
    for (int i = 0; i < 7; ++i) {
        // Maps that are on are updated once per frame, at times 0 and 160. Maps that are off are
        // never updated.
        EXPECT_EQ(owned[size_t(i)]->UpdateCount(), i % 2 ? 2 : 0) << i;
        if (i % 2) {
            EXPECT_EQ(owned[size_t(i)]->UpdateTimes(), (std::vector<TimeValue>{0, 160}));
        }
    }
}

TEST_F(FurRenderObjectTest, CompiledParameters) {
    INode* source = makeSource(gridMesh(1, 1));
    INode* furNode = nullptr;
    QuonFur* f = makeFur(source, &furNode);
    // A material id of 1 reaches the compiled record as index 0.
    params(f)->SetValue(fur::materialID, 0, 1);
    params(f)->SetValue(fur::generateWcoord, 0, 1);
    params(f)->SetValue(fur::wChannel, 0, 3);
    Matrix3 tm;
    tm.SetTrans(Point3(5, 0, 0));
    // The source is moved 5 along x while the fur node stays at the origin.
    source->SetNodeTM(0, tm);
    Render r(f, furNode, false);
    int registered = r.frame(0);
    EXPECT_EQ(registered, 1);
    auto* inst = static_cast<QuonFurInstance*>(r.instance());
    ASSERT_TRUE(inst->primitive);
    EXPECT_EQ(inst->movingFlag, 0);
    EXPECT_EQ(inst->primitive->parameters.materialIndex, 0);
    EXPECT_EQ(inst->primitive->parameters.numKnots, 4);
    EXPECT_EQ(inst->generateW, 1);
    EXPECT_EQ(inst->wChannel, 3);
    EXPECT_EQ(inst->shadeData.wChannel, 3);
    // The source node's placement, not the fur node's.
    EXPECT_EQ(inst->objToWorld.GetTrans(), Point3(5, 0, 0));
    // The bounds start no more than 0.2 below the source's offset and stay under 6.
    EXPECT_GE(inst->primitive->bounds.pmin.x, 5.0f - 0.2f);
    EXPECT_LT(inst->primitive->bounds.pmin.x, 6.0f);
    // A still instance points its mesh at its own host mesh.
    EXPECT_EQ(inst->mesh, &inst->hostMesh);
    // The shading faces answer their ids.
    EXPECT_NE(inst->surfaceProperties.findInterface(FUR_SURFACE_PROPERTIES_ID), nullptr);
    EXPECT_NE(inst->shadeData.findInterface(QUtils::DEFAULT_QUON_SHADE_DATA_ID), nullptr);
    // An id the shade data does not know answers null.
    EXPECT_EQ(inst->shadeData.findInterface(0x1FFFF0002ull), nullptr);
    // Without a source node nothing is compiled.
    params(f)->SetValue(fur::sourceNode, 0, static_cast<INode*>(nullptr));
    // Once the source node is cleared, the frame registers nothing and the instance drops its
    // previous primitive.
    EXPECT_EQ(r.frame(160), 0);
    EXPECT_FALSE(inst->primitive);
}

TEST_F(FurRenderObjectTest, InstancesOfBothKinds) {
    INode* furNode = nullptr;
    QuonFur* f = makeFur(makeSource(gridMesh(1, 1)), &furNode);
    QUtils::QuonCore core;
    FurRenderObject& ro = f->renderObject();
    // Instances made directly, without a render begin, keep their flags and a link back to their
    // render object.
    QUtils::QRenderInstance* still = ro.newRenderInstance(furNode, &core, 7);
    EXPECT_NE(dynamic_cast<QuonFurInstance*>(still), nullptr);
    EXPECT_EQ(still->renderFlags, 7);
    EXPECT_EQ(still->renderObject, &ro);
    core.getSequenceData().motionBlurOn = 1;
    // Switching motionBlurOn alone switches the kind of instance made.
    QUtils::QRenderInstance* moving = ro.newRenderInstance(furNode, &core, 0);
    EXPECT_NE(dynamic_cast<MovingQuonFurInstance*>(moving), nullptr);
    ro.deleteRenderInstance(still);
    ro.deleteRenderInstance(moving);
}

} // namespace
