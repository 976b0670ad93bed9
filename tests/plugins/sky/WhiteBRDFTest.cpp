/*
 * Checks WhiteBRDF through its public faces. The filter calls hand back their argument and zero
 * it. eval scales the incoming light by the cosine between the light direction and the shading
 * normal, with an extra weight when the context asks for light sampling. shade fills the context's
 * result slots. getBRDF exposes the BRDF face only for kind 0. Each test builds its own sampler
 * and FakeLightingContext, so no state passes between tests.
 */
#include "plugins/sky/WhiteBRDF.h"

#include <gtest/gtest.h>

#include "tests/plugins/sky/FakeLightingContext.h"

namespace {

using QUtils::Vector;
using QUtils::WhiteBRDF;
using sky_test::FakeLightingContext;

// Both filter calls take the light by reference and must leave it zeroed, so a caller that reuses
// the vector starts the next sample from black.
TEST(WhiteBRDF, FiltersLightUnchangedAndClearsTheArgument) {
    WhiteBRDF brdf;
    Vector light(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(brdf.filterLight(light), Vector(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(light, Vector());
    Vector light2(4.0f, 5.0f, 6.0f);
    EXPECT_EQ(brdf.filterLight2(light2), Vector(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(light2, Vector());
}

TEST(WhiteBRDF, EvalIsCosineTimesLightWithOptionalLightSamplingWeight) {
    struct Case {
        Vector dir;
        int flags;
        int lightSampling;
        float weight;
        float expectedFactor;
    };
    // Worked: dot((0.8, 0, 0.6), (0, 0, 1)) = 0.6, and the direction already has unit length, so
    // the cosine needs no normalising.
    const float c = 0.6f; // light direction (0.8, 0, 0.6) against the normal (0, 0, 1)
    // Flags 1 and 3 give the same factor, so only the lowest bit decides whether diffuse light
    // counts. With sampling on and weight 5, the factor is 0.6·25/(1.44+25), about 0.567. With
    // weight 1e18 the squared weight 1e36 swamps 1.44 in float, so the ratio rounds to exactly 1.
    const Case cases[] = {
        {{0.8f, 0.0f, 0.6f}, 1, 0, 5.0f, c},
        {{0.8f, 0.0f, 0.6f}, 3, 0, 5.0f, c},
        {{0.8f, 0.0f, 0.6f}, 1, 1, 5.0f, c * 25.0f / ((2 * c) * (2 * c) + 25.0f)},
        {{0.8f, 0.0f, 0.6f}, 2, 1, 5.0f, 0.0f},  // no diffuse part asked for
        {{0.8f, 0.0f, -0.6f}, 1, 0, 5.0f, 0.0f}, // light from below
        {{0.8f, 0.0f, 0.6f}, 1, 1, 1e18f, c},    // a point-like sun weighs 1
    };
    for (const Case& k : cases) {
        FakeLightingContext ctx;
        ctx.shade.shadingNormal = Vector(0.0f, 0.0f, 1.0f);
        ctx.lightSampling = k.lightSampling;
        WhiteBRDF brdf;
        // Each axis has a different value, so a swapped or wrongly scaled component fails its own
        // check.
        Vector light(2.0f, 4.0f, 8.0f);
        Vector second(1.0f, 1.0f, 1.0f);
        Vector r = brdf.eval(ctx, k.dir, light, second, k.weight, k.flags);
        EXPECT_FLOAT_EQ(r.x, 2.0f * k.expectedFactor) << k.flags << " " << k.lightSampling;
        EXPECT_FLOAT_EQ(r.y, 4.0f * k.expectedFactor);
        EXPECT_FLOAT_EQ(r.z, 8.0f * k.expectedFactor);
        // Both light inputs are cleared in every case, including those whose factor is zero.
        EXPECT_EQ(light, Vector());
        EXPECT_EQ(second, Vector());
    }
}

// With flag 0 the colour is black even though indirect light is set, so the flag alone chooses
// between indirect light and black.
TEST(WhiteBRDF, ShadeWritesIndirectLightOrBlackWithWhiteAlpha) {
    for (int flag : {0, 1}) {
        FakeLightingContext ctx;
        ctx.indirect = Vector(0.1f, 0.2f, 0.3f);
        // Prefilled with 9s so the test can see that shade overwrites these slots rather than
        // leaving them.
        ctx.resultTransparency = ctx.resultFourth = Vector(9.0f, 9.0f, 9.0f);
        WhiteBRDF brdf;
        brdf.shade(ctx, flag);
        EXPECT_EQ(ctx.resultColor, flag ? Vector(0.1f, 0.2f, 0.3f) : Vector());
        EXPECT_EQ(ctx.resultTransparency, Vector());
        EXPECT_EQ(ctx.resultAlpha, Vector(1.0f, 1.0f, 1.0f));
        EXPECT_EQ(ctx.resultFourth, Vector());
    }
}

// Only kind 0 maps to the BRDF face; 1 and -1 both give null, so neither larger nor negative kinds
// are accepted.
TEST(WhiteBRDF, BSDFFaceServesKindZeroOnlyAndSitsBehindTheBRDFFace) {
    WhiteBRDF brdf;
    QUtils::BSDFSampler* bsdf = &brdf;
    EXPECT_EQ(bsdf->getBRDF(0), static_cast<QUtils::BRDFSampler*>(&brdf));
    EXPECT_EQ(bsdf->getBRDF(1), nullptr);
    EXPECT_EQ(bsdf->getBRDF(-1), nullptr);
    // Cast to each base, the two faces sit exactly one pointer apart with the BSDF face after the
    // BRDF face. Code that relies on this layout breaks if anything is added in front of the BSDF
    // base.
    const char* first = reinterpret_cast<const char*>(static_cast<QUtils::BRDFSampler*>(&brdf));
    const char* second = reinterpret_cast<const char*>(bsdf);
    EXPECT_EQ(second - first, static_cast<std::ptrdiff_t>(sizeof(void*)));
}

// Every answer here is fixed whatever the arguments. Null pointers are accepted without a crash,
// and copyColor returns its colour argument unchanged.
TEST(DefaultBRDFSampler, SharedSlotsAnswerTheirFixedValues) {
    WhiteBRDF brdf;
    FakeLightingContext ctx;
    ctx.contextColor = Vector(0.5f, 0.25f, 0.125f);
    EXPECT_EQ(brdf.getContextColor(ctx), Vector(0.5f, 0.25f, 0.125f));
    EXPECT_EQ(brdf.query6(), 1);
    EXPECT_EQ(brdf.query8(nullptr, nullptr), 0);
    EXPECT_EQ(brdf.query12(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(brdf.query13(1, 2, 3, 4), 0.0);
    EXPECT_EQ(brdf.query14(), 0);
    EXPECT_EQ(brdf.getTransparency(nullptr), Vector());
    EXPECT_EQ(brdf.getOpacity(nullptr, nullptr), Vector(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(brdf.copyColor(nullptr, Vector(3.0f, 2.0f, 1.0f)), Vector(3.0f, 2.0f, 1.0f));
}

} // namespace
