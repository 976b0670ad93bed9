/*
 * Presents the renderer's lighting context to host shaders as a host shade context. Each query
 * reads or writes the shade and ray records of data_.context, which must be set before any call.
 * GetInterface hands out data_ so renderer-aware code can reach that context. Screen coordinates,
 * the background and the object box get fixed values.
 */
#include "standins/qrender/QuonHostShadeContext.h"

#include <cmath>

#include "standins/qrender/DefaultShadeData.h"
#include "standins/qrender/HostConvert.h"
#include "standins/quon/QuonCore.h"

namespace QUtils {

namespace {

Vector unit(const Vector& v) {
    float l = std::sqrt(dot(v, v));
    // A zero-length vector comes back unchanged instead of dividing by zero.
    return l > 0.0f ? v / l : v;
}

} // namespace

void* QuonHostShadeContext::GetInterface(ULONG id) {
    return id == QUON_SHADE_CONTEXT_DATA_ID ? &data_ : nullptr;
}

TimeValue QuonHostShadeContext::CurTime() {
    QuonCore* core = data_.context->core;
    // Without a core the time is 0.
    return core ? static_cast<TimeValue>(core->getFrameData().frameTime) : 0;
}

int QuonHostShadeContext::FaceNumber() {
    return data_.context->shade.faceIndex;
}

Point3 QuonHostShadeContext::BarycentricCoords() {
    return toPoint3(data_.context->shade.barycentric);
}

Point3 QuonHostShadeContext::Normal() {
    return toPoint3(data_.context->shade.shadingNormal);
}

void QuonHostShadeContext::SetNormal(Point3 n) {
    data_.context->shade.shadingNormal = toVector(n);
}

Point3 QuonHostShadeContext::GNormal() {
    return toPoint3(data_.context->shade.geometricNormal);
}

Point3 QuonHostShadeContext::V() {
    return toPoint3(unit(data_.context->ray.direction));
}

void QuonHostShadeContext::SetView(Point3 v) {
    data_.context->ray.direction = toVector(v);
}

Point3 QuonHostShadeContext::ReflectVector() {
    Vector v = unit(data_.context->ray.direction);
    Vector n = data_.context->shade.shadingNormal;
    // Mirror reflection with the shading normal as stored: v (0,0,-1) and n (0,0,1) give (0,0,1).
    return toPoint3(v - 2.0f * dot(v, n) * n);
}

Point3 QuonHostShadeContext::RefractVector(float) {
    return V();
}

Point3 QuonHostShadeContext::CamPos() {
    return toPoint3(data_.context->ray.origin);
}

Point3 QuonHostShadeContext::P() {
    return toPoint3(data_.context->shade.point);
}

void QuonHostShadeContext::ObjectBox(Point3& min, Point3& max) {
    // A zero-size box at the hit point.
    min = max = P();
}

void QuonHostShadeContext::ScreenUV(Point2& uv, Point2& duv) {
    uv = Point2(0.0f, 0.0f);
    duv = Point2(0.0f, 0.0f);
}

Point3 QuonHostShadeContext::UVW(int channel) {
    LightingContext& c = *data_.context;
    if (c.shade.shadeData)
        return toPoint3(c.shade.shadeData->getUVWcoords(c, channel));
    // Without shade data the barycentric weights serve as the coordinates.
    return toPoint3(c.shade.barycentric);
}

void QuonHostShadeContext::DPdUVW(Point3 dP[3], int channel) {
    LightingContext& c = *data_.context;
    Vector bases[3];
    // Without shade data all three bases stay zero vectors.
    if (c.shade.shadeData)
        c.shade.shadeData->getUVWbases(c, channel, bases);
    for (int i = 0; i < 3; ++i)
        dP[i] = toPoint3(bases[i]);
}

void QuonHostShadeContext::GetBGColor(Color& bg, Color& transp, BOOL) {
    bg = Color(0.0f, 0.0f, 0.0f);
    transp = Color(0.0f, 0.0f, 0.0f);
}

} // namespace QUtils
