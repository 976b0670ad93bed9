/*
 * Declares the shading context that maps and materials query at each shade point, and the
 * ShadeOutput record it carries. Plain public fields hold the evaluation state. Geometric and
 * coordinate queries are pure virtual, so each renderer supplies them. The other queries have
 * defaults that report nothing special: zero vectors, an IOR of 1, no node and no supersampling.
 * Several defaults are built on other virtuals (OrigNormal on Normal, RayDiam on DP), so
 * overriding the base query changes them too.
 */
#pragma once
// The host's shading context: what a texture map or material may ask about the point being
// shaded. The host's inline members come first; the queries are virtual, the geometric ones
// pure (every renderer or adapter answers them), the rest with the defaults given here.
#include <cstdio>
#include <vector>

#include "standins/host/Animatable.h"
#include "standins/host/Color.h"
#include "standins/host/Interval.h"
#include "standins/host/Matrix3.h"

class INode;
class Object;
class Texmap;
class LightDesc;
class RenderGlobalContext;
class IRenderElement;

enum RefFrame { REF_CAMERA = 0, REF_WORLD = 1, REF_OBJECT = 2 };

// Projection types.
constexpr int PROJ_PERSPECTIVE = 0;
constexpr int PROJ_PARALLEL = 1;

class ShadeOutput {
public:
    ULONG flags = 0;
    Color c;
    Color t;
    float ior = 1.0f;
    int gbufId = 0;

    // Puts every field back to its initial value: no flags, black colours, IOR 1 and G-buffer id
    // 0.
    void Reset() {
        flags = 0;
        c = Color(0.0f, 0.0f, 0.0f);
        t = Color(0.0f, 0.0f, 0.0f);
        ior = 1.0f;
        gbufId = 0;
    }
};

class ShadeContext {
public:
    // The host's inline members.
    ULONG mode = 0;
    BOOL doMaps = TRUE; // maps are evaluated
    BOOL filterMaps = FALSE;
    BOOL shadow = FALSE;
    BOOL backFace = FALSE;
    int mtlNum = 0;
    Color ambientLight;
    int nLights = 0;
    int rayLevel = 0;
    int xshadeID = 0;
    LightDesc* atmosSkipLight = nullptr;
    RenderGlobalContext* globContext = nullptr;
    // The result of the current evaluation; SetGBufferID writes into it.
    ShadeOutput out;

    virtual ~ShadeContext() = default;

    // Interfaces that maps attach to the context while they evaluate.
    void AddInterface(BaseInterface* i) { interfaces_.push_back(i); }
    BaseInterface* GetIInterface(Interface_ID id) const;
    int NumInterfaces() const { return int(interfaces_.size()); }
    // Forgets what was attached during an evaluation.
    void ReleaseAllInterfaces() { interfaces_.clear(); }

    virtual void* GetInterface(ULONG) { return nullptr; }
    virtual Class_ID ClassID() { return Class_ID(0, 0); }
    virtual BOOL InMtlEditor() = 0;
    virtual int Antialias() { return 0; }
    virtual int ProjType() = 0;
    virtual LightDesc* Light(int n) = 0;
    virtual TimeValue CurTime() = 0;
    virtual int NodeID() { return -1; }
    virtual INode* Node() { return nullptr; }
    virtual Object* GetEvalObject() { return nullptr; }
    virtual Point3 BarycentricCoords() { return Point3(0.0f, 0.0f, 0.0f); }
    virtual int FaceNumber() = 0;

    virtual Point3 Normal() = 0;
    virtual void SetNormal(Point3 p) = 0;
    // Without an override this is Normal() itself, so no separate original normal is kept.
    virtual Point3 OrigNormal() { return Normal(); }
    virtual Point3 GNormal() = 0;
    virtual float Curve() { return 0.0f; }
    virtual Point3 V() = 0;
    virtual void SetView(Point3 p) = 0;
    // Likewise V() unless overridden.
    virtual Point3 OrigView() { return V(); }
    virtual Point3 ReflectVector() = 0;
    virtual Point3 RefractVector(float ior) = 0;
    virtual void SetIOR(float) {}
    virtual float GetIOR() { return 1.0f; }

    virtual Point3 CamPos() = 0;
    virtual Point3 P() = 0;
    virtual Point3 DP() = 0;
    // The two-vector form defaults to zero derivatives, independent of the single-vector DP().
    virtual void DP(Point3& dpdx, Point3& dpdy) {
        dpdx = Point3(0.0f, 0.0f, 0.0f);
        dpdy = Point3(0.0f, 0.0f, 0.0f);
    }
    virtual Point3 PObj() = 0;
    virtual Point3 DPObj() = 0;
    virtual void ObjectBox(Point3& min, Point3& max) = 0;
    virtual Point3 PObjRelBox() = 0;
    virtual Point3 DPObjRelBox() = 0;
    virtual void ScreenUV(Point2& uv, Point2& duv) = 0;
    virtual IPoint2 ScreenCoord() = 0;
    virtual Point2 SurfacePtScreen() { return Point2(0.0f, 0.0f); }

    virtual Point3 UVW(int channel = 0) = 0;
    virtual Point3 DUVW(int channel = 0) = 0;
    virtual void DPdUVW(Point3 dP[3], int channel = 0) = 0;
    // The default writes two zero vectors and returns 0; dP must have room for two entries.
    virtual int BumpBasisVectors(Point3 dP[2], int /*axis*/, int /*channel*/ = 0) {
        dP[0] = dP[1] = Point3(0.0f, 0.0f, 0.0f);
        return 0;
    }
    // The default is +Z for every channel.
    virtual Point3 UVWNormal(int /*channel*/ = 0) { return Point3(0.0f, 0.0f, 1.0f); }
    // The default takes the length of DP(): a DP() of (0.3, 0.4, 0) gives 0.5.
    virtual float RayDiam() { return DP().Length(); }
    virtual float RayConeAngle() { return 0.0f; }

    virtual BOOL IsSuperSampleOn() { return FALSE; }
    virtual BOOL IsTextureSuperSampleOn() { return FALSE; }
    virtual int GetNSuperSample() { return 0; }
    virtual float GetSampleSizeScale() { return 1.0f; }

    // Environment lookups default to transparent black.
    virtual AColor EvalEnvironMap(Texmap*, Point3) { return AColor(0.0f, 0.0f, 0.0f, 0.0f); }
    virtual AColor EvalGlobalEnvironMap(Point3) { return AColor(0.0f, 0.0f, 0.0f, 0.0f); }
    virtual void GetBGColor(Color& bgcol, Color& transp, BOOL fogBG = TRUE) = 0;
    virtual float CamNearRange() { return 0.0f; }
    virtual float CamFarRange() { return 0.0f; }

    virtual Point3 PointTo(const Point3& p, RefFrame ito) = 0;
    virtual Point3 PointFrom(const Point3& p, RefFrame ifrom) = 0;
    virtual Point3 VectorTo(const Point3& p, RefFrame ito) = 0;
    virtual Point3 VectorFrom(const Point3& p, RefFrame ifrom) = 0;
    // Without an override, the no-scale forms give the same result as the scaled ones.
    virtual Point3 VectorToNoScale(const Point3& p, RefFrame ito) { return VectorTo(p, ito); }
    virtual Point3 VectorFromNoScale(const Point3& p, RefFrame ifrom) {
        return VectorFrom(p, ifrom);
    }

    // Stores the id in out, where Reset sets it back to 0.
    virtual void SetGBufferID(int gbid) { out.gbufId = gbid; }
    virtual FILE* DebugFile() { return nullptr; }
    // The default ignores the command and returns 0.
    virtual int Execute(int /*cmd*/, ULONG_PTR = 0, ULONG_PTR = 0, ULONG_PTR = 0) { return 0; }
    // Render elements of the render (none without a global render context).
    virtual int NRenderElements() { return 0; }
    virtual IRenderElement* GetRenderElement(int) { return nullptr; }
    virtual Color DiffuseIllum() { return Color(0.0f, 0.0f, 0.0f); }

private:
    // GetIInterface returns the first entry with a matching id, and AddInterface does not reject
    // duplicates, so attachment order decides lookups. The vector holds only pointers; clearing it
    // deletes nothing.
    std::vector<BaseInterface*> interfaces_;
};
