/*
 * Tests RenderCamera, which reads a camera source and drives the Quon core through a render.
 * renderBegin publishes sequence settings and marks rendering. frameBegin reads shutter records
 * across the motion-blur interval and publishes the interval and field of view. Rays are then
 * sampled per pixel, projected back to pixels and weighted by exposure. The fixture places the
 * camera at (1, 2, 3) looking along world +Y, in a 640 by 480 image at frame time 320, and
 * FakeCameraSource logs every parameter read with its time.
 */
#include "plugins/camera/RenderCamera.h"

#include <cmath>

#include <gtest/gtest.h>

#include "FakeCameraSource.h"
#include "standins/quon/QuonCore.h"

using namespace QUtils;
using cameratest::FakeCameraSource;

namespace {

// Distance reported when a ray never reaches a clip plane, and for the far distance when clipping
// is off.
constexpr double kFarAway = 1e18;

class RenderCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        QuonFrameData& f = core.getFrameData();
        // Looking along world +Y with Z up, from (1, 2, 3).
        f.cameraToWorld.m[0] = Vector3(1.0f, 0.0f, 0.0f);
        f.cameraToWorld.m[1] = Vector3(0.0f, 0.0f, 1.0f);
        f.cameraToWorld.m[2] = Vector3(0.0f, -1.0f, 0.0f);
        f.cameraToWorld.offs = Vector3(1.0f, 2.0f, 3.0f);
        // Derived from cameraToWorld, so projection and ray tests see the same transform.
        f.worldToCamera = f.cameraToWorld.inverse();
        f.imageWidth = 640;
        f.imageHeight = 480;
        f.pixelAspect = 1.0f;
        f.frameTime = 320.0;
    }
    void start() {
        camera.renderBegin(&core);
        camera.frameBegin(&core);
    }
    // The lens samples and shutter position default to 0. When the test doesn't ask for
    // derivatives, a local struct takes them.
    int sample(double x, double y, CameraRay& ray, double u1 = 0.0, double u2 = 0.0,
               double shutter = 0.0, double* nearD = nullptr, double* farD = nullptr,
               CameraColor* vignetting = nullptr, CameraRayDerivatives* derivs = nullptr) {
        CameraRayDerivatives d;
        return camera.sampleRayWithDerivatives(x, y, shutter, float(u1), float(u2), ray, nearD,
                                               farD, derivs ? *derivs : d, vignetting);
    }
    Vector3 toCamera(const Vector3& p) { return core.getFrameData().worldToCamera.point(p); }

    FakeCameraSource src;
    QuonCore core;
    // Declared after src and core, so both exist when camera is built and are destroyed after it.
    RenderCamera camera{src};
};

TEST_F(RenderCameraTest, RenderBeginAndEnd) {
    src.set(kCameraUseDof, 1.0f);
    src.set(kCameraUseMoblur, 1.0f);
    src.set(kCameraSubdivs, 9.0f);
    EXPECT_EQ(camera.renderingFlag(), 0);
    // renderBegin reads the sequence switches at time 0 only and notifies the source once;
    // renderEnd notifies it again.
    camera.renderBegin(&core);
    const QuonSequenceData& seq = core.getSequenceData();
    EXPECT_EQ(seq.dofOn, 1);
    EXPECT_EQ(seq.motionBlurOn, 1);
    for (int s : seq.subdivisions)
        EXPECT_EQ(s, 9);
    EXPECT_EQ(src.readTimes(kCameraUseDof), std::vector<int>{0});
    EXPECT_EQ(src.readTimes(kCameraSubdivs), std::vector<int>{0});
    EXPECT_EQ(camera.renderingFlag(), 1);
    EXPECT_EQ(camera.core(), &core);
    EXPECT_EQ(src.notifications, 1);
    camera.renderEnd(&core);
    EXPECT_EQ(camera.renderingFlag(), 0);
    EXPECT_EQ(src.notifications, 2);
    EXPECT_EQ(camera.core(), &core); // kept until the next render begins
    EXPECT_EQ(camera.query1(), 1);
    // query1 and query2 answer 1 and 0 here regardless of the render state.
    EXPECT_EQ(camera.query2(nullptr, nullptr, nullptr), 0);
}

TEST_F(RenderCameraTest, FieldOfViewPublishedAtFrameBegin) {
    struct Case {
        const char* name;
        int id;
        float value;
        float fov;
    } cases[] = {
        {"defaults", kCameraZoomFactor, 1.0f, 0.8455582f},
        {"zoom 2", kCameraZoomFactor, 2.0f, 2.0f * std::atan(std::tan(0.8455582f / 2.0f) / 2.0f)},
        // Level fixed axes stand in for the camera's; the automatic shift of such a view is 0.
        {"automatic shift", kCameraLensShiftAuto, 1.0f, 0.8455582f},
        {"manual shift", kCameraLensShift, 0.7f, 0.8455582f},
        {"zoom 1e-6", kCameraZoomFactor, 1e-6f, 3.1101768f},
    };
    for (const Case& c : cases) {
        // A fresh source per case, so every parameter except the one under test keeps its
        // constructor default.
        FakeCameraSource s;
        s.set(c.id, c.value);
        RenderCamera cam(s);
        cam.renderBegin(&core);
        cam.frameBegin(&core);
        EXPECT_NEAR(core.getFrameData().fieldOfView, c.fov, 2e-7f) << c.name;
    }
}

TEST_F(RenderCameraTest, OneRecordWithoutMotionBlur) {
    src.animate(kCameraFNumber, [](int t) { return 1.0f + t / 160.0f; });
    // Frame time 330.7 is read at tick 330, so the record's f-number is 1 + 330/160.
    core.getFrameData().frameTime = 330.7;
    core.getSequenceData().geometrySamples = 5;
    start();
    // Without motion blur there is one record, whatever geometrySamples asks, and every shutter
    // position samples it.
    ASSERT_EQ(camera.shutterRecords().count(), 1);
    EXPECT_FLOAT_EQ(camera.shutterRecords()[0].fNumber, 1.0f + 330.0f / 160.0f);
    for (double s : {0.0, 0.5, 1.0})
        EXPECT_EQ(camera.sampleAt(s).fNumber, camera.shutterRecords()[0].fNumber);
    EXPECT_EQ(camera.currentSample().fNumber, camera.shutterRecords()[0].fNumber);
}

TEST_F(RenderCameraTest, RecordsAcrossTheShutterWithMotionBlur) {
    src.set(kCameraUseMoblur, 1.0f);
    src.animate(kCameraFNumber, [](int t) { return 2.0f + t / 80.0f; });
    QuonFrameData& f = core.getFrameData();
    f.frameTime = 0.0;
    f.intervalStart = 0.0;
    f.intervalEnd = 160.0;
    core.getSequenceData().geometrySamples = 3;
    start();
    // Three records over [0, 160] are read at 0, 80 and 160, giving f-numbers 2, 3 and 4.
    const CameraRecordArray& records = camera.shutterRecords();
    ASSERT_EQ(records.count(), 3);
    EXPECT_EQ(records.capacity(), 100);
    EXPECT_FLOAT_EQ(records[0].fNumber, 2.0f);
    EXPECT_FLOAT_EQ(records[1].fNumber, 3.0f);
    EXPECT_FLOAT_EQ(records[2].fNumber, 4.0f);
    // Shutter 0.25 lies halfway between the first two records, so the values interpolate to 2.5.
    EXPECT_FLOAT_EQ(camera.sampleAt(0.25).fNumber, 2.5f);
    EXPECT_FLOAT_EQ(camera.sampleAt(1.0).fNumber, 4.0f);

    // More samples than the capacity: the next multiple of 100 above.
    core.getSequenceData().geometrySamples = 150;
    camera.frameBegin(&core);
    EXPECT_EQ(camera.shutterRecords().count(), 150);
    EXPECT_EQ(camera.shutterRecords().capacity(), 200);
    core.getSequenceData().geometrySamples = 2;
    camera.frameBegin(&core);
    EXPECT_EQ(camera.shutterRecords().count(), 2);
    // Fewer samples keep the grown capacity of 200; only the count shrinks.
    EXPECT_EQ(camera.shutterRecords().capacity(), 200);
}

// Record times are the interval's points and the frame time truncated toward zero, not floored.
TEST_F(RenderCameraTest, RecordTimesTruncateTowardZero) {
    src.set(kCameraUseMoblur, 1.0f);
    QuonFrameData& f = core.getFrameData();
    f.frameTime = -0.7;
    f.intervalStart = -100.5;
    f.intervalEnd = 59.5;
    core.getSequenceData().geometrySamples = 3;
    start();
    // Three shutter records at -100.5, -20.5 and 59.5, then the current record at -0.7.
    EXPECT_EQ(src.readTimes(kCameraFilmWidth), (std::vector<int>{-100, -20, 59, 0}));
    EXPECT_EQ(src.readTimes(kCameraClipOn), std::vector<int>{0});
}

// The interval rule follows the camera type at time 0; each record's shutter length follows the
// type at the record's own time.
TEST_F(RenderCameraTest, IntervalRuleFollowsTheTypeAtTimeZero) {
    src.set(kCameraUseMoblur, 1.0f);
    src.animate(kCameraType, [](int t) { return t == 0 ? 0.0f : 2.0f; }); // still, then video
    core.getSequenceData().geometrySamples = 1;
    QuonFrameData& f = core.getFrameData();
    f.frameTime = 320.0;
    start();
    // The interval rule is the still one, starting at the frame time, with motionBlurIntervalEnd
    // 0. Its length comes from the record read at 320, where the type is video with one frame of
    // shutter, so the interval ends at 320 + 160.
    EXPECT_EQ(camera.cameraTypeCache(), kStillCamera);
    EXPECT_FLOAT_EQ(camera.shutterRecords()[0].shutterFrames, 1.0f); // video, latency 0
    EXPECT_EQ(core.getSequenceData().motionBlurIntervalEnd, 0.0f);
    EXPECT_EQ(f.intervalStart, 320.0);
    EXPECT_EQ(f.intervalEnd, 320.0 + 160.0);
}

// A shutter that cannot be computed is no shutter: the renderer gets a finite, empty interval.
TEST_F(RenderCameraTest, ShutterSpeedZeroGivesAnEmptyInterval) {
    // Type 0 (still) and the unrecognised type 7 must both stay finite with a zero shutter.
    for (float type : {0.0f, 7.0f}) {
        FakeCameraSource s;
        s.set(kCameraUseMoblur, 1.0f);
        s.set(kCameraShutterSpeed, 0.0f);
        s.set(kCameraType, type);
        QuonCore k;
        k.getFrameData().frameTime = 320.0;
        k.getFrameData().intervalStart = 320.0;
        k.getFrameData().intervalEnd = 400.0;
        k.getSequenceData().geometrySamples = 2;
        RenderCamera cam(s);
        cam.renderBegin(&k);
        cam.frameBegin(&k);
        EXPECT_EQ(k.getSequenceData().motionBlurDuration, 0.0f) << type;
        EXPECT_TRUE(std::isfinite(k.getFrameData().intervalStart)) << type;
        EXPECT_TRUE(std::isfinite(k.getFrameData().intervalEnd)) << type;
        if (type == 0.0f) {
            EXPECT_EQ(k.getFrameData().intervalStart, 320.0);
            EXPECT_EQ(k.getFrameData().intervalEnd, 320.0);
        }
        CameraColor c{5.0f, 5.0f, 5.0f};
        cam.exposureMultiplier(c);
        // With no shutter duration the exposure multiplier is 0, not infinite or NaN.
        EXPECT_EQ(c.r, 0.0f) << type;
        EXPECT_TRUE(std::isfinite(k.getFrameData().fieldOfView)) << type;
    }
}

// A renderer asking for no geometry samples still gets one record to sample from.
TEST_F(RenderCameraTest, NoGeometrySamplesStillGivesARecord) {
    src.set(kCameraUseMoblur, 1.0f);
    core.getSequenceData().geometrySamples = 0;
    start();
    ASSERT_EQ(camera.shutterRecords().count(), 1);
    CameraRay ray;
    EXPECT_EQ(sample(320, 240, ray), 1);
    // A negative count is treated like 0 and still yields one record.
    core.getSequenceData().geometrySamples = -4;
    camera.frameBegin(&core);
    EXPECT_EQ(camera.shutterRecords().count(), 1);
}

TEST_F(RenderCameraTest, MotionBlurIntervalByCameraType) {
    struct Case {
        const char* name;
        float type, latency, offset;
        double start, end;
        float duration, intervalEnd;
    } cases[] = {
        {"still, 1/200 s", 0, 0, 0, 320, 320 + 0.15 * 160, 0.15f, 0.0f},
        {"video, no latency", 2, 0, 0, 160, 320, 1.0f, 1.0f},
        {"video, latency 0.05 s", 2, 0.05f, 0, 320 - 2.5 * 160, 320, 2.5f, 1.0f},
        {"movie, 180 degrees, offset 90", 1, 0, 90, 320 + 40, 320 + 120, 0.5f, 0.0f},
        // An unknown type leaves the renderer's interval as it was.
        {"unknown type", 5, 0, 0, 100, 500, 0.0f, 0.5f},
    };
    for (const Case& c : cases) {
        FakeCameraSource s;
        s.set(kCameraUseMoblur, 1.0f);
        s.set(kCameraType, c.type);
        s.set(kCameraLatency, c.latency);
        s.set(kCameraShutterOffset, c.offset);
        QuonCore k;
        k.getFrameData().frameTime = 320.0;
        k.getFrameData().intervalStart = 100.0;
        k.getFrameData().intervalEnd = 500.0;
        RenderCamera cam(s);
        cam.renderBegin(&k);
        cam.frameBegin(&k);
        EXPECT_EQ(cam.cameraTypeCache(), static_cast<int>(c.type)) << c.name;
        EXPECT_NEAR(k.getFrameData().intervalStart, c.start, 1e-3) << c.name;
        EXPECT_NEAR(k.getFrameData().intervalEnd, c.end, 1e-3) << c.name;
        EXPECT_FLOAT_EQ(k.getSequenceData().motionBlurDuration, c.duration) << c.name;
        EXPECT_EQ(k.getSequenceData().motionBlurIntervalEnd, c.intervalEnd) << c.name;
    }
}

TEST_F(RenderCameraTest, RaysThroughTheImage) {
    start();
    CameraRay ray;
    ASSERT_EQ(sample(320, 240, ray), 1);
    EXPECT_NEAR(ray.origin.x, 1.0f, 1e-6f);
    EXPECT_NEAR(ray.origin.y, 2.0f, 1e-6f);
    EXPECT_NEAR(ray.origin.z, 3.0f, 1e-6f);
    // The ray origin is the camera position in world space; the centre pixel looks straight along
    // the view axis.
    EXPECT_NEAR(ray.direction.y, 1.0f, 1e-6f); // straight ahead
    // The left edge looks left (-X), the top looks up (+Z); the edges span the field of view.
    CameraRay left, right, top;
    ASSERT_EQ(sample(0, 240, left), 1);
    ASSERT_EQ(sample(640, 240, right), 1);
    ASSERT_EQ(sample(320, 0, top), 1);
    EXPECT_LT(left.direction.x, 0.0f);
    EXPECT_GT(top.direction.z, 0.0f);
    // Directions are unit length, so the acos of their dot product is the angle between the
    // image's left and right edges.
    EXPECT_NEAR(std::acos(dot(left.direction, right.direction)), 0.8455582f, 1e-5f);
    EXPECT_NEAR(length(left.direction), 1.0f, 1e-6f);
}

TEST_F(RenderCameraTest, DerivativesAreCentralDifferences) {
    src.set(kCameraUseDof, 1.0f);
    start();
    CameraRay ray, l, r, u, d;
    CameraRayDerivatives derivs;
    ASSERT_EQ(sample(100, 50, ray, 0.3, 0.6, 0.0, nullptr, nullptr, nullptr, &derivs), 1);
    // Neighbour rays 0.01 pixel to each side, sampled with the same lens sample, so that only the
    // pixel position differs.
    sample(100 - 0.01, 50, l, 0.3, 0.6);
    sample(100 + 0.01, 50, r, 0.3, 0.6);
    sample(100, 50 - 0.01, u, 0.3, 0.6);
    sample(100, 50 + 0.01, d, 0.3, 0.6);
    auto expectDiff = [](const Vector3& got, const Vector3& plus, const Vector3& minus) {
        const Vector3 want = (plus - minus) / 0.02f;
        EXPECT_FLOAT_EQ(got.x, want.x);
        EXPECT_FLOAT_EQ(got.y, want.y);
        EXPECT_FLOAT_EQ(got.z, want.z);
    };
    expectDiff(derivs.originByX, r.origin, l.origin);
    expectDiff(derivs.originByY, d.origin, u.origin);
    expectDiff(derivs.directionByX, r.direction, l.direction);
    expectDiff(derivs.directionByY, d.direction, u.direction);
    // One pixel to the right turns the ray by about the field of view over the width.
    EXPECT_NEAR(length(derivs.directionByX), 0.8455582f / 640.0f, 2e-4f);
}

TEST_F(RenderCameraTest, LensSamplesOfAPixelMeetAtTheFocusPlane) {
    // A wide aperture and a near focus make the lens offsets large enough to test.
    src.set(kCameraFNumber, 1.4f);
    src.set(kCameraTargetDistance, 20.0f);
    start();
    CameraRay pin;
    ASSERT_EQ(sample(100, 50, pin), 1);
    // Where each ray reaches depth 20 along the view axis.
    auto atFocus = [&](const CameraRay& ray) {
        const Vector3 o = toCamera(ray.origin);
        const Vector3 d = toCamera(ray.origin + ray.direction) - o;
        // Steps along the ray to camera-space depth -20, since the camera looks down its -Z axis.
        return o + d * ((-20.0f - o.z) / d.z);
    };
    const Vector3 focus = atFocus(pin);
    for (double u1 : {0.2, 0.9})
        for (double u2 : {0.1, 0.6}) {
            CameraRay ray;
            ASSERT_EQ(sample(100, 50, ray, u1, u2), 1);
            EXPECT_GT(length(toCamera(ray.origin)), 1e-3f); // off the axis of the lens
            const Vector3 p = atFocus(ray);
            EXPECT_NEAR(p.x, focus.x, 2e-4f);
            EXPECT_NEAR(p.y, focus.y, 2e-4f);
        }
}

TEST_F(RenderCameraTest, ProjectionInvertsTheRayMap) {
    struct Case {
        const char* name;
        float type, k, shift, aspect;
    } cases[] = {
        {"no distortion", 0, 0.0f, 0.0f, 1.0f},
        {"quadratic", 0, 0.5f, 0.0f, 1.0f},
        {"quadratic, shifted, wide pixels", 0, -0.3f, 0.3f, 1.25f},
        {"cubic barrel", 1, 0.05f, 0.0f, 1.0f},
        {"cubic pincushion, shifted", 1, -0.2f, -0.4f, 0.8f},
        {"other type", 4, 0.7f, 0.2f, 1.0f},
    };
    for (const Case& c : cases) {
        FakeCameraSource s;
        s.set(kCameraDistortionType, c.type);
        s.set(kCameraDistortion, c.k);
        s.set(kCameraLensShift, c.shift);
        core.getFrameData().pixelAspect = c.aspect;
        RenderCamera cam(s);
        cam.renderBegin(&core);
        cam.frameBegin(&core);
        for (const auto& [x, y] : {std::pair{320.0, 240.0},
                                   {10.0, 20.0},
                                   {600.0, 400.0},
                                   {123.4, 321.0},
                                   {639.0, 1.0}}) {
            CameraRay ray;
            CameraRayDerivatives d;
            ASSERT_EQ(cam.sampleRayWithDerivatives(x, y, 0.0, 0.0f, 0.0f, ray, nullptr, nullptr, d,
                                                   nullptr),
                      1)
                << c.name;
            float pixel[2];
            // A point partway along a pinhole ray (u1 = u2 = 0) must project back to the pixel it
            // came from.
            cam.projectToPixel(pixel, ray.origin + ray.direction * 37.0f);
            EXPECT_NEAR(pixel[0], x, 2e-3) << c.name << " at " << x << "," << y;
            EXPECT_NEAR(pixel[1], y, 2e-3) << c.name << " at " << x << "," << y;
        }
    }
}

TEST_F(RenderCameraTest, PointsTheCameraCannotSee) {
    float pixel[2] = {5.0f, 5.0f};
    // Before any render the camera has no frame, so it reports (-1, -1).
    camera.projectToPixel(pixel, Vector3(1.0f, 10.0f, 3.0f)); // before any render
    EXPECT_EQ(pixel[0], -1.0f);
    EXPECT_EQ(pixel[1], -1.0f);
    // Shift 1 moves the projection horizon, which is what the last two cases test.
    src.set(kCameraLensShift, 1.0f);
    start();
    struct Case {
        const char* name;
        Vector3 cameraPoint;
    } cases[] = {
        {"behind", {0.0f, 0.0f, 5.0f}},
        {"beside", {3.0f, 1.0f, 0.0f}},
        {"beyond the shifted horizon", {0.0f, 2.0f, -1.0f}},
        {"on the shifted horizon", {0.5f, 1.0f, -1.0f}},
    };
    for (const Case& c : cases) {
        pixel[0] = pixel[1] = 5.0f;
        camera.projectToPixel(pixel, core.getFrameData().cameraToWorld.point(c.cameraPoint));
        EXPECT_EQ(pixel[0], -1.0f) << c.name;
        EXPECT_EQ(pixel[1], -1.0f) << c.name;
    }
    camera.projectToPixel(pixel, core.getFrameData().cameraToWorld.point({0.0f, 0.0f, -5.0f}));
    // A point straight ahead still projects, landing on the centre column 320.
    EXPECT_NEAR(pixel[0], 320.0f, 1e-3f);
}

TEST_F(RenderCameraTest, Clipping) {
    src.set(kCameraClipOn, 1.0f);
    src.set(kCameraClipNear, 2.0f);
    src.set(kCameraClipFar, 50.0f);
    start();
    // The clip planes are read once per frame, at the frame time 320.
    EXPECT_EQ(src.readTimes(kCameraClipNear), std::vector<int>{320});
    CameraRay ray;
    double nearD = -1.0, farD = -1.0;
    ASSERT_EQ(sample(320, 240, ray, 0.0, 0.0, 0.0, &nearD, &farD), 1);
    EXPECT_NEAR(nearD, 2.0, 1e-6);
    EXPECT_NEAR(farD, 50.0, 1e-5);
    ASSERT_EQ(sample(0, 240, ray, 0.0, 0.0, 0.0, &nearD, &farD), 1);
    // The clip planes are perpendicular to the view axis, so along the edge ray, at half the field
    // of view off axis, the distances grow by 1 / cos of that angle.
    const double forward = std::cos(0.8455582 / 2.0);
    EXPECT_NEAR(nearD, 2.0 / forward, 1e-5);
    EXPECT_NEAR(farD, 50.0 / forward, 1e-4);

    // A ray that does not point forward reaches neither plane.
    src.set(kCameraZoomFactor, 1e-7f);
    camera.frameBegin(&core);
    ASSERT_EQ(sample(0, 240, ray, 0.0, 0.0, 0.0, &nearD, &farD), 1);
    EXPECT_EQ(nearD, kFarAway);
    EXPECT_EQ(farD, kFarAway);

    src.set(kCameraClipOn, 0.0f);
    camera.frameBegin(&core);
    ASSERT_EQ(sample(320, 240, ray, 0.0, 0.0, 0.0, &nearD, &farD), 1);
    // Clipping off reports 0 for near and kFarAway for far.
    EXPECT_EQ(nearD, 0.0);
    EXPECT_EQ(farD, kFarAway);
}

TEST_F(RenderCameraTest, VignettingThroughTheRay) {
    start();
    CameraRay ray;
    CameraColor centre{1.0f, 1.0f, 1.0f};
    ASSERT_EQ(sample(320, 240, ray, 0.0, 0.0, 0.0, nullptr, nullptr, &centre), 1);
    EXPECT_EQ(centre.r, 1.0f);
    EXPECT_EQ(centre.b, 1.0f);
    CameraColor edge{1.0f, 1.0f, 1.0f};
    ASSERT_EQ(sample(0, 240, ray, 0.0, 0.0, 0.0, nullptr, nullptr, &edge), 1);
    // With the default vignetting amount 1, the edge pixel gets the full cos^4 of half the field
    // of view.
    EXPECT_NEAR(edge.g, std::pow(std::cos(0.8455582 / 2.0), 4.0), 1e-5);
}

TEST_F(RenderCameraTest, InvalidRays) {
    CameraRay ray;
    double nearD = -1.0, farD = -1.0;
    // Before any render begins there is nothing to sample.
    EXPECT_EQ(sample(320, 240, ray, 0.0, 0.0, 0.0, &nearD, &farD), 0);
    // Even an invalid ray sets the clip outputs to their unclipped values.
    EXPECT_EQ(nearD, 0.0);
    EXPECT_EQ(farD, kFarAway);

    struct Case {
        const char* name;
        int id;
        float value;
        double x;
    } cases[] = {
        {"out of the distortion's reach", kCameraDistortion, 1e6f, 0.0},
        {"no zoom", kCameraZoomFactor, 0.0f, 10.0},
        {"focus at the focal length", kCameraTargetDistance, 0.04f, 10.0},
    };
    for (const Case& c : cases) {
        FakeCameraSource s;
        s.set(c.id, c.value);
        RenderCamera cam(s);
        cam.renderBegin(&core);
        cam.frameBegin(&core);
        CameraRayDerivatives d;
        EXPECT_EQ(cam.sampleRayWithDerivatives(c.x, 240, 0.0, 0.5f, 0.5f, ray, nullptr, nullptr, d,
                                               nullptr),
                  0)
            << c.name;
    }
    // An image without width has no rays.
    start();
    // Sampling is guarded against a zero width after frameBegin.
    core.getFrameData().imageWidth = 0;
    EXPECT_EQ(sample(0, 0, ray), 0);
}

TEST_F(RenderCameraTest, ExposureMultiplierAtTheShutterOpening) {
    src.set(kCameraUseMoblur, 1.0f);
    src.animate(kCameraISO, [](int t) { return 100.0f + t; });
    QuonFrameData& f = core.getFrameData();
    f.intervalStart = 320.0;
    f.intervalEnd = 480.0;
    start();
    CameraColor c;
    // exposureMultiplier writes into its argument and returns that same object.
    EXPECT_EQ(&camera.exposureMultiplier(c), &c);
    EXPECT_FLOAT_EQ(c.g, camera.shutterRecords()[0].colorMultiplier.g);
    // ISO rises with time, so the later record has the larger multiplier; the one returned is the
    // first record's, at the shutter opening.
    EXPECT_GT(camera.shutterRecords()[1].colorMultiplier.g, c.g);

    // Exposure off makes the multiplier neutral white.
    src.set(kCameraExposure, 0.0f);
    camera.frameBegin(&core);
    camera.exposureMultiplier(c);
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 1.0f);
    EXPECT_EQ(c.b, 1.0f);
}

} // namespace
