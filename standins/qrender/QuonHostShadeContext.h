#pragma once
// The host shade context a renderer context carries: a ShadeContext of the renderer's class
// (QUON_SHADE_CONTEXT_CLASS_ID) whose answers come from the renderer context's hit, and whose
// QuonShadeContextData names that context. Positions and directions are world space (the
// stand-in's renderer shades in world space; camera and object spaces are not kept).
#include "standins/qrender/QuonShadeContext.h"

namespace QUtils {

class QuonHostShadeContext final : public ShadeContext {
public:
    explicit QuonHostShadeContext(LightingContext& owner) { data_.context = &owner; }

    QuonShadeContextData& data() { return data_; }

    void* GetInterface(ULONG id) override;
    Class_ID ClassID() override { return QUON_SHADE_CONTEXT_CLASS_ID; }
    BOOL InMtlEditor() override { return FALSE; }
    int ProjType() override { return PROJ_PERSPECTIVE; }
    LightDesc* Light(int) override { return nullptr; }
    TimeValue CurTime() override;
    int FaceNumber() override;
    Point3 BarycentricCoords() override;
    Point3 Normal() override;
    void SetNormal(Point3 n) override;
    Point3 GNormal() override;
    Point3 V() override;
    void SetView(Point3 v) override;
    Point3 ReflectVector() override;
    Point3 RefractVector(float ior) override;
    Point3 CamPos() override;
    Point3 P() override;
    Point3 DP() override { return Point3(0.0f, 0.0f, 0.0f); }
    Point3 PObj() override { return P(); }
    Point3 DPObj() override { return Point3(0.0f, 0.0f, 0.0f); }
    void ObjectBox(Point3& min, Point3& max) override;
    Point3 PObjRelBox() override { return Point3(0.0f, 0.0f, 0.0f); }
    Point3 DPObjRelBox() override { return Point3(0.0f, 0.0f, 0.0f); }
    void ScreenUV(Point2& uv, Point2& duv) override;
    IPoint2 ScreenCoord() override { return IPoint2(0, 0); }
    // From the hit's shade data when it has one, else the barycentric coordinates.
    Point3 UVW(int channel = 0) override;
    Point3 DUVW(int = 0) override { return Point3(0.0f, 0.0f, 0.0f); }
    void DPdUVW(Point3 dP[3], int channel = 0) override;
    void GetBGColor(Color& bg, Color& transp, BOOL fogBG = TRUE) override;
    Point3 PointTo(const Point3& p, RefFrame) override { return p; }
    Point3 PointFrom(const Point3& p, RefFrame) override { return p; }
    Point3 VectorTo(const Point3& p, RefFrame) override { return p; }
    Point3 VectorFrom(const Point3& p, RefFrame) override { return p; }

private:
    QuonShadeContextData data_;
};

} // namespace QUtils
