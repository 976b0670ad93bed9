// The SSS material when the renderer core's map factory answers no map: the owners hand the
// core nothing, nothing is built or deleted, and the Fast path traces the back-scatter at
// primary points instead of looking it up. This binary brings its own factory pair in place
// of the core's, which answers null while told to.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "plugins/fastsss/SSSClassDesc.h"
#include "plugins/fastsss/SSSParamBlock.h"
#include "plugins/fastsss/SSSShading.h"
#include "plugins/fastsss/SkeletonTexmap.h"
#include "standins/host/IParamBlock2.h"
#include "standins/host/Interface.h"
#include "standins/qrender/RenderDriver.h"
#include "standins/quon/CoreIrradianceMap.h"
#include "tests/support/RenderScenes.h"

namespace {
std::atomic<bool> refuse{false};
std::atomic<int> made{0}, deleted{0};
} // namespace

namespace QUtils {

IrradianceMap* newDefaultIrradianceMap() {
    if (refuse)
        return nullptr;
    ++made;
    return new CoreIrradianceMap();
}

void deleteDefaultIrradianceMap(IrradianceMap* map) {
    ++deleted;
    delete static_cast<CoreIrradianceMap*>(map);
}

} // namespace QUtils

namespace {

using namespace fastsss;
using QUtils::Vector;

TEST(SSSNullMap, WithoutMapsFromTheFactoryTheFastPathTracesTheBackScatter) {
    // A slab of depth 1 lit from behind and seen along its normal; back-scatter depth 2: the
    // exit point's light b' 0.875 at weight 0.5, exact when traced, within the packing of the
    // map's colours (1%) when looked up.
    const Vector want = Vector(0.0768f, 0.0f, 0.0f) * (0.875f * 0.5f);
    for (bool refusing : {true, false}) {
        GetCOREInterface()->ResetScene();
        refuse = refusing;
        made = deleted = 0;
        auto* m = static_cast<SkeletonTexmap*>(
            static_cast<ReferenceMaker*>(GetSkeletonTexmapDesc()->Create()));
        m->GetParamBlock(0)->SetValue(backscatter_depth, 0, 2.0f);
        QUtils::RenderSettings s = qktest::topView(4, 2000.0f, 0.006f);
        auto behind = qktest::lightBehind();
        s.lights = {behind.get()};
        QUtils::RenderDriver d(s);
        d.addNode(qktest::addSlab(1.0f, 50.0f, Matrix3(), m));
        d.render();
        EXPECT_EQ(made, refusing ? 0 : 2);
        EXPECT_EQ(deleted, made.load());
        EXPECT_EQ(d.core().irradianceMapOwnerCount(), 0);
        for (const QUtils::HitSample& h : d.hits(0)) {
            ASSERT_EQ(h.hit, 1);
            const float tolerance = refusing ? 1e-6f : 0.01f * want.x;
            EXPECT_NEAR(h.color.x, want.x, tolerance) << (refusing ? "traced" : "looked up");
            EXPECT_EQ(h.color.y, 0.0f);
        }
        EXPECT_FALSE(m->bsdfPool().hasLists());
    }
    refuse = false;
    GetCOREInterface()->ResetScene();
}

} // namespace
