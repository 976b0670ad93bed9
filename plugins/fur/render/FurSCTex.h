#pragma once
// The shading context a fur map is evaluated in at a hair root. The host's maps expect a host
// shading context; this one knows only the placed mesh, the source face, the root's barycentric
// coordinates and so the face's texture coordinates there. Point, normal, view and time are
// fixed (normal and view can be set), there is no render context and no light, so only maps
// driven by texture coordinates vary over the fur.
#include "standins/host/ShadeContext.h"
#include "standins/quon/QuonMath.h"

namespace QUtils {
class StaticTransformedMesh;
}

class FurSCTex : public ShadeContext {
public:
    FurSCTex(const QUtils::StaticTransformedMesh* mesh, int face, const QUtils::Vector& bary);

    // The interpolated texture coordinates of the face in a channel: c0 * b0 + c1 * b1 + c2 * b2;
    // (0, 0, 0) when the face has none there.
    Point3 UVW(int channel = 0) override;
    Point3 DUVW(int = 0) override { return duvw_; }
    void DPdUVW(Point3 dP[3], int = 0) override;

    Point3 Normal() override { return normal_; }
    void SetNormal(Point3 p) override { normal_ = p; }
    Point3 OrigNormal() override { return normal_; }
    Point3 GNormal() override { return normal_; }
    Point3 V() override { return view_; }
    void SetView(Point3 p) override { view_ = p; }
    Point3 OrigView() override { return view_; }

    // Min (0, 0, 0), max (box size, box size, box size).
    void ObjectBox(Point3& min, Point3& max) override;
    // Per axis 2 * (p - min) / (max - min) - 1 of the object-space point.
    Point3 PObjRelBox() override;
    float RayDiam() override { return dpoint_.Length(); }
    TimeValue CurTime() override { return curTime_; }

    // Reference frames are all the same here.
    Point3 PointTo(const Point3& p, RefFrame) override { return p; }
    Point3 PointFrom(const Point3& p, RefFrame) override { return p; }
    Point3 VectorTo(const Point3& p, RefFrame) override { return p; }
    Point3 VectorFrom(const Point3& p, RefFrame) override { return p; }

    // Constants.
    BOOL InMtlEditor() override { return 1; }
    int Antialias() override { return 0; }
    int ProjType() override { return PROJ_PARALLEL; }
    LightDesc* Light(int) override { return nullptr; }
    int NodeID() override { return -1; }
    int FaceNumber() override { return 0; }
    Point3 BarycentricCoords() override { return Point3(0.0f, 0.0f, 0.0f); }
    Point3 ReflectVector() override { return Point3(0.0f, 0.0f, 1.0f); }
    Point3 RefractVector(float) override { return Point3(0.0f, 0.0f, 1.0f); }
    Point3 CamPos() override { return Point3(0.0f, 0.0f, 0.0f); }
    Point3 P() override { return point_; }
    Point3 DP() override { return dpoint_; }
    Point3 PObj() override { return Point3(0.0f, 0.0f, 0.0f); }
    Point3 DPObj() override { return Point3(0.0f, 0.0f, 0.0f); }
    Point3 DPObjRelBox() override { return Point3(0.0f, 0.0f, 0.0f); }
    void ScreenUV(Point2& uv, Point2& duv) override;
    IPoint2 ScreenCoord() override { return IPoint2(0, 0); }
    AColor EvalEnvironMap(Texmap*, Point3) override { return AColor(0.0f, 0.0f, 0.0f, 1.0f); }
    AColor EvalGlobalEnvironMap(Point3) override { return AColor(0.0f, 0.0f, 0.0f, 0.0f); }
    void GetBGColor(Color&, Color&, BOOL = TRUE) override {}

private:
    const QUtils::StaticTransformedMesh* mesh_;
    int face_;
    QUtils::Vector bary_;
    float boxSize_ = 1.0f;
    Point3 duvw_{0.001f, 0.001f, 0.001f};
    Point3 normal_{0.0f, 0.0f, 1.0f};
    Point3 view_{0.0f, 0.0f, -1.0f};
    Point3 point_{0.0f, 0.0f, 0.0f};
    Point3 dpoint_{0.0f, 0.0f, 0.0f};
    TimeValue curTime_ = 0;
};
