/*
 * Answers each shading query from public fields a test sets directly and gives fixed answers for
 * the rest: the projection is perspective, there are no lights, screen UVs and position
 * derivatives relative to the box are zero, the background is black, and every reference-frame
 * conversion returns its input unchanged.
 */
#pragma once
// A shading context whose answers are plain fields, for driving texture maps in tests.
// Texture coordinates are kept per channel; a channel never set answers (0, 0, 0).
#include <map>

#include "standins/host/ShadeContext.h"

class TestShadeContext : public ShadeContext {
public:
    std::map<int, Point3> uvw;
    Point3 duvw{0.0f, 0.0f, 0.0f};
    // dp answers both DP and DPObj.
    Point3 p{0.0f, 0.0f, 0.0f}, dp{0.0f, 0.0f, 0.0f}, pObj{0.0f, 0.0f, 0.0f};
    // normal answers both Normal and GNormal, so SetNormal changes both.
    Point3 normal{0.0f, 0.0f, 1.0f}, view{0.0f, 0.0f, -1.0f}, camPos{0.0f, 0.0f, 0.0f};
    Point3 boxMin{0.0f, 0.0f, 0.0f}, boxMax{1.0f, 1.0f, 1.0f};
    IPoint2 screen{0, 0};
    TimeValue time = 0;
    int face = 0;
    BOOL mtlEditor = FALSE;

    BOOL InMtlEditor() override { return mtlEditor; }
    int ProjType() override { return PROJ_PERSPECTIVE; }
    LightDesc* Light(int) override { return nullptr; }
    TimeValue CurTime() override { return time; }
    int FaceNumber() override { return face; }
    Point3 Normal() override { return normal; }
    void SetNormal(Point3 n) override { normal = n; }
    Point3 GNormal() override { return normal; }
    Point3 V() override { return view; }
    void SetView(Point3 v) override { view = v; }
    // Mirrors view about normal, with % as the dot product: view (0,0,-1) and normal (0,0,1) give
    // (0,0,1).
    Point3 ReflectVector() override { return view - 2.0f * (view % normal) * normal; }
    Point3 RefractVector(float) override { return view; }
    Point3 CamPos() override { return camPos; }
    Point3 P() override { return p; }
    Point3 DP() override { return dp; }
    Point3 PObj() override { return pObj; }
    Point3 DPObj() override { return dp; }
    void ObjectBox(Point3& mn, Point3& mx) override {
        mn = boxMin;
        mx = boxMax;
    }
    Point3 PObjRelBox() override {
        Point3 r;
        for (int i = 0; i < 3; ++i)
            r[i] = 2.0f * (pObj[i] - boxMin[i]) / (boxMax[i] - boxMin[i]) - 1.0f;
        return r;
    }
    Point3 DPObjRelBox() override { return Point3(0.0f, 0.0f, 0.0f); }
    void ScreenUV(Point2& uv, Point2& duv) override {
        uv = Point2(0.0f, 0.0f);
        duv = Point2(0.0f, 0.0f);
    }
    IPoint2 ScreenCoord() override { return screen; }
    Point3 UVW(int channel = 0) override {
        auto it = uvw.find(channel);
        // Only channels present in uvw answer a stored value.
        return it == uvw.end() ? Point3(0.0f, 0.0f, 0.0f) : it->second;
    }
    // A single duvw answers for every channel.
    Point3 DUVW(int = 0) override { return duvw; }
    void DPdUVW(Point3 dP[3], int = 0) override {
        dP[0] = dP[1] = dP[2] = Point3(0.0f, 0.0f, 0.0f);
    }
    void GetBGColor(Color& bg, Color& transp, BOOL = TRUE) override {
        bg = Color(0.0f, 0.0f, 0.0f);
        transp = Color(0.0f, 0.0f, 0.0f);
    }
    Point3 PointTo(const Point3& q, RefFrame) override { return q; }
    Point3 PointFrom(const Point3& q, RefFrame) override { return q; }
    Point3 VectorTo(const Point3& q, RefFrame) override { return q; }
    Point3 VectorFrom(const Point3& q, RefFrame) override { return q; }
};
