/*
 * Implements the render-time camera face. renderBegin and renderEnd switch the rendering flag and
 * notify the source. renderBegin also copies the depth-of-field, motion-blur and subdivision
 * switches into the sequence settings and keeps the core. Each frameBegin then fills the shutter
 * records, the current record, the field of view, the motion-blur interval and the clipping cache.
 * The ray, projection and multiplier queries read only those records, that cache and the kept
 * core's frame data. Ray derivatives come from central differences of five rays traced through
 * cameraRayAt.
 */
#include "plugins/camera/RenderCamera.h"

#include <algorithm>
#include <cmath>

#include "plugins/camera/CameraSampling.h"
#include "plugins/camera/LensModel.h"
#include "standins/quon/QuonCore.h"

namespace QUtils {

namespace {

// The distance reported where a ray has no limit: the far distance before any clipping, and both
// distances of a ray that never reaches the planes.
constexpr double kFarAway = 1e18;
// The pixel offset h of the neighbour rays; difference divides by 2h, so derivatives are per
// pixel.
constexpr double kDerivativeStep = 0.01;

// A host time from a time in ticks, truncated toward zero (and held to the range of ticks).
int ticks(double t) {
    // NaN is the only value that fails t == t; it becomes time 0, since clamp would pass it
    // through and a NaN cannot become an int.
    if (!(t == t))
        return 0;
    // E.g. 3e9 becomes 2147483647 and -7.9 truncates to -7.
    return static_cast<int>(std::clamp(std::trunc(t), -2147483648.0, 2147483647.0));
}

bool isFinite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// E.g. origins 0.02 apart at x - 0.01 and x + 0.01 give 0.02 / 0.02 = 1 unit per pixel.
Vector3 difference(const Vector3& plus, const Vector3& minus) {
    return (plus - minus) / float(2.0 * kDerivativeStep);
}

} // namespace

// Reads only records_, which frameBegin alone rewrites.
CameraTimeSample RenderCamera::sampleAt(double shutter) const {
    return interpolateCameraSample(records_.data(), records_.count(), shutter);
}

void RenderCamera::renderBegin(QuonCore* core) {
    // Set before the source is notified; the flag later reaches the lens functions as their
    // rendering switch.
    renderingFlag_ = 1;
    source_.notifyRenderingChanged();
    if (core) {
        QuonSequenceData& seq = core->getSequenceData();
        // The switches are read at time 0, once per render, not per frame.
        seq.dofOn = source_.paramInt(kCameraUseDof, 0);
        seq.motionBlurOn = source_.paramInt(kCameraUseMoblur, 0);
        const int subdivs = source_.paramInt(kCameraSubdivs, 0);
        for (int& s : seq.subdivisions)
            s = subdivs;
    }
    // Kept even when null, in which case the ray and projection queries answer nothing.
    core_ = core;
}

void RenderCamera::renderEnd(QuonCore*) {
    renderingFlag_ = 0;
    source_.notifyRenderingChanged();
}

void RenderCamera::frameBegin(QuonCore* core) {
    if (!core)
        return;
    QuonSequenceData& seq = core->getSequenceData();
    QuonFrameData& frame = core->getFrameData();

    // Without motion blur one record at the frame's time; with it one per geometry sample
    // across the renderer's interval (always at least one).
    const int n = seq.motionBlurOn ? std::max(seq.geometrySamples, 1) : 1;
    records_.resize(n);
    if (n == 1) {
        records_[0] = evalCameraSample(source_, ticks(frame.frameTime));
    } else {
        // Record i sits at fraction i / (n - 1) with both ends included, e.g. n = 3 over [0, 160]
        // ticks samples 0, 80 and 160.
        const double start = frame.intervalStart, end = frame.intervalEnd;
        for (int i = 0; i < n; ++i)
            records_[i] = evalCameraSample(source_, ticks(start + (end - start) * i / (n - 1)));
    }
    cameraTypeCache_ = source_.paramInt(kCameraType, 0);
    // The record at the frame's own time, apart from the shutter records; it alone sets the field
    // of view.
    current_ = evalCameraSample(source_, ticks(frame.frameTime));
    frame.fieldOfView = lensFieldOfView(current_, renderingFlag_ != 0);

    // The records above used the interval as it stood on entry; from here it is rewritten from the
    // first record's shutter.
    if (seq.motionBlurOn) {
        const CameraTimeSample& first = records_[0];
        seq.motionBlurDuration = first.shutterFrames;
        const double tpf = source_.ticksPerFrame();
        // D is the shutter in ticks, e.g. 160 ticks per frame times 0.5 frames gives 80.
        const double D = tpf * seq.motionBlurDuration;
        switch (cameraTypeCache_) {
        // The interval ends at the frame time, e.g. frame time 4800 and D 80 give [4720, 4800].
        case kVideoCamera:
            seq.motionBlurIntervalEnd = 1.0f;
            frame.intervalEnd = frame.frameTime;
            frame.intervalStart = frame.intervalEnd - D;
            break;
        // The interval opens at the frame time, e.g. [4800, 4880].
        case kStillCamera:
            seq.motionBlurIntervalEnd = 0.0f;
            frame.intervalStart = frame.frameTime;
            frame.intervalEnd = frame.intervalStart + D;
            break;
        // The interval is shifted by the offset in frames, e.g. offset -0.25 gives [4760, 4840].
        case kMovieCamera:
            seq.motionBlurIntervalEnd = 0.0f;
            frame.intervalStart = frame.frameTime + tpf * first.shutterOffsetFraction;
            frame.intervalEnd =
                frame.frameTime + tpf * (seq.motionBlurDuration + first.shutterOffsetFraction);
            break;
        // Other types leave the interval and the blur end as they were.
        default:
            break;
        }
    }

    // Clipping is read once per frame, so every ray of the frame uses the same planes.
    const int t = ticks(frame.frameTime);
    clipOn_ = source_.paramInt(kCameraClipOn, t);
    clipNear_ = source_.paramFloat(kCameraClipNear, t);
    clipFar_ = source_.paramFloat(kCameraClipFar, t);
}

bool RenderCamera::cameraRayAt(const QuonFrameData& frame, double x, double y, double u1, double u2,
                               double shutter, CameraRay& ray, double* nearDistance,
                               double* farDistance, CameraColor* vignetting) const {
    const double W = frame.imageWidth, H = frame.imageHeight;
    const double widthOnScreen = W * frame.pixelAspect;
    // A zero, negative or non-finite width has no screen point; the ray fails before the lens is
    // asked.
    if (!(W > 0.0 && widthOnScreen > 0.0 && std::isfinite(widthOnScreen)))
        return false;
    // The normalised screen point, both coordinates in units of the image width.
    const double sx = 0.5 - x / W;
    // E.g. for a 640 by 480 image with aspect 1, pixel (0, 0) maps to (0.5, -0.375) and the centre
    // maps to (0, 0).
    const double sy = (y - H / 2.0) / widthOnScreen;

    // Each ray interpolates its own record, so rays at different shutter fractions see the
    // parameters at different times.
    const CameraTimeSample r = sampleAt(shutter);
    const Transform& toWorld = frame.cameraToWorld;
    int valid = 0;
    // The lens sets valid when it formed a ray and may darken vignetting.
    const LensRay lens = lensRay(r, sx, sy, u1, u2, toWorld.m[1], toWorld.m[2], renderingFlag_ != 0,
                                 &valid, vignetting);
    const Vector3 d = normalize(lens.direction);

    // Clipping planes as distances along the ray: where its depth along the view axis (-Z)
    // reaches the near and far planes. A ray that does not point forward never reaches them.
    if (clipOn_ && nearDistance && farDistance) {
        // The small tolerance also excludes rays nearly perpendicular to the axis, whose division
        // would grow without bound. E.g. near 1, far 100 and d.z = -0.5 give 2 and 200.
        if (d.z > -1e-6f) {
            *nearDistance = kFarAway;
            *farDistance = kFarAway;
        } else {
            *nearDistance = -double(clipNear_) / d.z;
            *farDistance = -double(clipFar_) / d.z;
        }
    }

    ray.origin = toWorld.point(lens.origin);
    ray.direction = toWorld.vector(d);
    // Nothing that is not a number reaches the renderer as a valid ray.
    return valid != 0 && isFinite(ray.origin) && isFinite(ray.direction);
}

int RenderCamera::sampleRayWithDerivatives(double x, double y, double shutter, float u1, float u2,
                                           CameraRay& ray, double* nearDistance,
                                           double* farDistance, CameraRayDerivatives& derivatives,
                                           CameraColor* vignetting) {
    // These defaults stand on every early return and whenever clipping is off.
    if (nearDistance)
        *nearDistance = 0.0;
    if (farDistance)
        *farDistance = kFarAway;
    // Without a core from renderBegin there is no frame data, so the call answers 0.
    if (!core_)
        return 0;
    const QuonFrameData& frame = core_->getFrameData();
    const double h = kDerivativeStep;
    CameraRay left, right, up, down;
    // The same lens point and shutter go to all five rays, so only the image position differs;
    // only the centre ray reports clipping and vignetting.
    const bool ok =
        cameraRayAt(frame, x, y, u1, u2, shutter, ray, nearDistance, farDistance, vignetting);
    const bool okLeft =
        cameraRayAt(frame, x - h, y, u1, u2, shutter, left, nullptr, nullptr, nullptr);
    const bool okRight =
        cameraRayAt(frame, x + h, y, u1, u2, shutter, right, nullptr, nullptr, nullptr);
    const bool okUp = cameraRayAt(frame, x, y - h, u1, u2, shutter, up, nullptr, nullptr, nullptr);
    const bool okDown =
        cameraRayAt(frame, x, y + h, u1, u2, shutter, down, nullptr, nullptr, nullptr);
    // A failed neighbour fails the sample, since its derivatives cannot be formed.
    if (!(ok && okLeft && okRight && okUp && okDown))
        return 0;
    derivatives.originByX = difference(right.origin, left.origin);
    // Down minus up, matching pixel y that grows downward.
    derivatives.originByY = difference(down.origin, up.origin);
    derivatives.directionByX = difference(right.direction, left.direction);
    derivatives.directionByY = difference(down.direction, up.direction);
    return 1;
}

void RenderCamera::projectToPixel(float pixel[2], const Vector3& point) {
    // Every early return keeps (-1, -1).
    pixel[0] = pixel[1] = -1.0f;
    if (!core_)
        return;
    const QuonFrameData& frame = core_->getFrameData();
    const Vector3 c = frame.worldToCamera.point(point);
    // Only points at negative camera z project; NaN fails the test too.
    if (!(c.z < 0.0f))
        return;
    const CameraTimeSample r = sampleAt(0.0);
    const double s = r.verticalShift;
    const double e = r.imageDistance;
    // The shift tilts the depth, e.g. s = 0.1 and point (0, 1, -10) give den = 9.9.
    const double den = -(double(c.z) + s * c.y);
    // A point on or behind the shifted focus plane's horizon has no image.
    if (!(den > 0.0))
        return;
    const double X0 = c.x * e / den;
    const double Y0 = c.y * std::sqrt(s * s + 1.0) * e / den;
    // Zoom over film width puts both coordinates in image widths, as in cameraRayAt.
    double X = X0 * r.zoomFactor / r.filmWidth;
    double Y = Y0 * r.zoomFactor / r.filmWidth;
    const double k = r.distortionAmount;
    if (r.distortionType == kQuadraticDistortion) {
        // With the undistorted radius r, k = 0.5 and r = e give a scale of 1 / sqrt(1.5), about
        // 0.816.
        const double f = std::sqrt(1.0 / (1.0 + k * (X0 * X0 + Y0 * Y0) / (e * e)));
        X *= f;
        Y *= f;
    } else if (r.distortionType == kCubicDistortion) {
        // E.g. X = 0.25, Y = 0 gives q = 0.25, and k = 0.2 moves X to 0.2375.
        const double q = (2.0 * X) * (2.0 * X) + (2.0 * Y) * (2.0 * Y);
        X -= X * q * k;
        Y -= Y * q * k;
    }
    const double W = frame.imageWidth, H = frame.imageHeight;
    const double px = (X + 0.5) * W;
    // Y, in image widths, is rescaled by W times aspect over H to a fraction of the height, so
    // positive Y lands above the centre row.
    const double py = H * (0.5 - Y * W * frame.pixelAspect / H);
    if (!(std::isfinite(px) && std::isfinite(py)))
        return;
    pixel[0] = static_cast<float>(px);
    pixel[1] = static_cast<float>(py);
}

CameraColor& RenderCamera::exposureMultiplier(CameraColor& out) {
    // Uses the record at shutter fraction 0 and writes it into out, which is also returned.
    out = sampleAt(0.0).colorMultiplier;
    return out;
}

} // namespace QUtils
