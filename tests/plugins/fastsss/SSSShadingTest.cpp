// The arithmetic of the sub-surface model against answers worked out by hand from its
// formulas: layer colours and their attenuation, the rough diffuse lobe, the light-sampling
// weight, the Naive path's frame, sample count and layer choice, the back-scatter weight.
#include <climits>
#include <cmath>

#include <gtest/gtest.h>

#include "plugins/fastsss/SSSLayers.h"
#include "plugins/fastsss/SSSShading.h"

namespace {

using fastsss::Vector;

void expectNear(const Vector& v, const Vector& want, float tol = 1e-4f) {
    EXPECT_NEAR(v.x, want.x, tol);
    EXPECT_NEAR(v.y, want.y, tol);
    EXPECT_NEAR(v.z, want.z, tol);
}

TEST(SSSShading, DefaultColoursAttenuateDeepAndBackByTheLayersAbove) {
    const fastsss::LayerColors c = fastsss::attenuateLayers(
        Vector(0.616f, 0.584f, 0.357f), Vector(0.8f, 0.0f, 0.0f), Vector(1.0f, 0.0f, 0.0f));
    expectNear(c.shallow, Vector(0.616f, 0.584f, 0.357f));
    expectNear(c.deep, Vector(0.3072f, 0.0f, 0.0f));
    expectNear(c.back, Vector(0.0768f, 0.0f, 0.0f));
    expectNear(c.shallow + c.deep, Vector(0.9232f, 0.584f, 0.357f));
}

TEST(SSSShading, WhiteShallowLeavesNoDeepOrBack) {
    const fastsss::LayerColors c = fastsss::attenuateLayers(
        Vector(1.0f, 1.0f, 1.0f), Vector(0.8f, 0.5f, 0.2f), Vector(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(c.deep, Vector());
    EXPECT_EQ(c.back, Vector());
    EXPECT_EQ(fastsss::layerChoiceValue(c.shallow, c.deep), 0.0f);
}

TEST(SSSShading, ViewportDiffuseIsShallowPlusTheDeepItLetsThrough) {
    expectNear(fastsss::viewportDiffuse(Vector(0.5f, 0.5f, 0.5f), Vector(1.0f, 0.0f, 0.0f)),
               Vector(1.0f, 0.5f, 0.5f));
}

TEST(SSSShading, MapBlendIsPremultipliedAndClamped) {
    const Vector base(0.2f, 0.4f, 0.6f);
    // Alpha 0.5 at full multiplier: c + base / 2 (half the base; the map's colour whole).
    expectNear(fastsss::blendLayerMap(base, Vector(0.5f, 0.5f, 0.5f), 0.5f, 1.0f),
               Vector(0.6f, 0.7f, 0.8f));
    // Half multiplier, opaque map: c/2 + base/2.
    expectNear(fastsss::blendLayerMap(base, Vector(1.0f, 0.0f, 0.0f), 1.0f, 0.5f),
               Vector(0.6f, 0.2f, 0.3f));
    // Negative colours count as 0, alpha outside [0, 1] is clamped.
    expectNear(fastsss::blendLayerMap(base, Vector(-1.0f, 0.0f, 0.0f), 2.0f, 1.0f), Vector());
    expectNear(fastsss::blendLayerMap(base, Vector(0.0f, 0.0f, 0.0f), -1.0f, 1.0f), base);
    // The power applies after the blend.
    expectNear(fastsss::layerColor(Vector(0.5f, 0.25f, 1.0f), nullptr, 1.0f, 2.0f, nullptr),
               Vector(0.25f, 0.0625f, 1.0f));
}

TEST(SSSShading, RoughDiffuseLobe) {
    EXPECT_NEAR(fastsss::roughDiffuseLobe(1.0f, 0.25f), 0.875f, 1e-6f);
    EXPECT_NEAR(fastsss::roughDiffuseLobe(0.5f, 0.25f), 0.5203f, 1e-4f);
    // Roughness 0 is Lambert's cosine.
    EXPECT_NEAR(fastsss::roughDiffuseLobe(0.3f, 0.0f), 0.3f, 1e-6f);
}

TEST(SSSShading, LightSamplingWeightIsBlackWhereNoLightArrives) {
    EXPECT_NEAR(fastsss::lightSamplingWeight(0.5f, 1.0f), 0.5f, 1e-6f);
    EXPECT_NEAR(fastsss::lightSamplingWeight(1.0f, 2.0f), 0.5f, 1e-6f);
    // c = w = 0 would be 0/0.
    EXPECT_EQ(fastsss::lightSamplingWeight(0.0f, 0.0f), 0.0f);
    EXPECT_EQ(fastsss::lightSamplingWeight(-0.5f, 1.0f), 0.0f);
}

TEST(SSSShading, BiasExponents) {
    EXPECT_FLOAT_EQ(fastsss::biasExponent(-1.0f), 0.5f);
    EXPECT_FLOAT_EQ(fastsss::biasExponent(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(fastsss::biasExponent(1.0f), 2.0f);
}

TEST(SSSShading, NaiveSampleCountIsTheSquareClampedToInt) {
    EXPECT_EQ(fastsss::naiveSampleCount(8), 64);
    EXPECT_EQ(fastsss::naiveSampleCount(1), 1);
    EXPECT_EQ(fastsss::naiveSampleCount(46340), 46340 * 46340);
    EXPECT_EQ(fastsss::naiveSampleCount(46341), INT_MAX);
    EXPECT_EQ(fastsss::naiveSampleCount(1000000), INT_MAX);
    // Below the range, as a damaged scene may hold it: one sample, not the square.
    EXPECT_EQ(fastsss::naiveSampleCount(0), 1);
    EXPECT_EQ(fastsss::naiveSampleCount(-46341), 1);
    EXPECT_EQ(fastsss::naiveSampleCount(INT_MIN), 1);
}

TEST(SSSShading, NaiveFrame) {
    Vector a1, a2;
    fastsss::naiveFrame(Vector(0.0f, 0.0f, 1.0f), a1, a2);
    expectNear(a1, Vector(-0.836896f, 0.547361f, 0.0f), 1e-5f);
    expectNear(a2, Vector(-0.547361f, -0.836896f, 0.0f), 1e-5f);
    fastsss::naiveFrame(Vector(1.0f, 0.0f, 0.0f), a1, a2);
    expectNear(a1, Vector(0.0f, -0.313209f, 0.949684f), 1e-5f);
    // A normal along the first helper direction takes the second one.
    const Vector n = QUtils::normalize(Vector(0.643782f, 0.98432f, 0.324632f));
    fastsss::naiveFrame(n, a1, a2);
    EXPECT_NEAR(QUtils::length(a1), 1.0f, 1e-5f);
    EXPECT_NEAR(dot(a1, n), 0.0f, 1e-5f);
    EXPECT_NEAR(dot(a2, n), 0.0f, 1e-5f);
    EXPECT_NEAR(dot(a1, a2), 0.0f, 1e-5f);
}

TEST(SSSShading, LayerChoice) {
    const Vector s(0.5f, 0.5f, 0.5f);
    const Vector qd = fastsss::mul(fastsss::oneMinusClamped(s), Vector(1.0f, 1.0f, 1.0f));
    const float c = fastsss::layerChoiceValue(s, qd);
    EXPECT_FLOAT_EQ(c, 0.5f);

    const fastsss::LayerChoice shallow = fastsss::chooseLayer(0.75f, c, 5.0f, 10.0f, 1.0f);
    EXPECT_TRUE(shallow.shallow);
    EXPECT_FLOAT_EQ(shallow.weight, 2.0f);
    EXPECT_NEAR(shallow.radius, 3.5355f, 1e-4f);
    EXPECT_NEAR(shallow.biasedRadius, 3.5355f, 1e-4f);

    const fastsss::LayerChoice deep = fastsss::chooseLayer(0.25f, c, 5.0f, 10.0f, 1.0f);
    EXPECT_FALSE(deep.shallow);
    EXPECT_FLOAT_EQ(deep.weight, 2.0f);
    EXPECT_NEAR(deep.radius, 8.5355f, 1e-4f);

    // bias 1: exponent 2 pulls the radius in.
    EXPECT_NEAR(fastsss::chooseLayer(0.75f, c, 5.0f, 10.0f, 2.0f).biasedRadius, 1.25f, 1e-4f);
    // x exactly C: the centre, no 0/0.
    EXPECT_EQ(fastsss::chooseLayer(0.5f, c, 5.0f, 10.0f, 2.0f).biasedRadius, 0.0f);
    // A zero deep radius leaves no disc.
    EXPECT_EQ(fastsss::chooseLayer(0.75f, c, 5.0f, 0.0f, 1.0f).biasedRadius, 0.0f);
}

TEST(SSSShading, LayerChoiceOfBlackLayersIsZero) {
    EXPECT_EQ(fastsss::layerChoiceValue(Vector(), Vector()), 0.0f);
    EXPECT_EQ(fastsss::layerChoiceValue(Vector(), Vector(1.0f, 0.0f, 0.0f)), 1.0f);
}

TEST(SSSShading, BackScatterWeight) {
    EXPECT_FLOAT_EQ(fastsss::backScatterWeight(0.5f, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(fastsss::backScatterWeight(0.0f, 2.0f), 1.0f);
    EXPECT_EQ(fastsss::backScatterWeight(1.0f, 1.0f), 0.0f);
    EXPECT_EQ(fastsss::backScatterWeight(0.0f, 0.0f), 0.0f);
    EXPECT_EQ(fastsss::backScatterWeight(NAN, 1.0f), 0.0f);
}

} // namespace
