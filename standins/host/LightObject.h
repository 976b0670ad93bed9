#pragma once
// Lights of the host: the state a light reports, the exclusion list of nodes a light leaves
// out, the render-time light descriptor a light hands out for one node, and the light object
// (super class 0x30) that light plug-ins derive from.
#include <string>
#include <vector>

#include "standins/host/Color.h"
#include "standins/host/Matrix3.h"
#include "standins/host/Object.h"
#include "standins/host/SaveLoad.h"

class INode;
class ShadeContext;
class RenderGlobalContext;

enum LightType { OMNI_LGT, SPOT_LGT, DIRECT_LGT, AMBIENT_LGT };
constexpr int RECT_LIGHT = 0;
constexpr int CIRCLE_LIGHT = 1;

// What a light tells the host at one time.
struct LightState {
    LightType type = OMNI_LGT;
    Matrix3 tm;
    Color color;
    float intens = 0.0f;
    float hotsize = 0.0f;
    float fallsize = 0.0f;
    int useNearAtten = 0;
    float nearAttenStart = 0.0f, nearAttenEnd = 0.0f;
    int useAtten = 0;
    float attenStart = 0.0f, attenEnd = 0.0f;
    int shape = CIRCLE_LIGHT;
    float aspect = 1.0f;
    int overshoot = 0;
    int shadow = 0;
    int on = 0;
    int affectDiffuse = 0;
    int affectSpecular = 0;
    int ambientOnly = 0;
};

// The nodes a light excludes (or, with the include flag, the only ones it lights), kept by
// name; the host resolves the names against the scene.
class ExclList {
public:
    static constexpr ULONG kInclude = 1;

    int Count() const { return int(names_.size()); }
    const std::string& operator[](int i) const { return names_[size_t(i)]; }
    void Append(const std::string& name) { names_.push_back(name); }
    void RemoveAll() { names_.clear(); }
    ULONG Flags() const { return flags_; }
    void SetFlags(ULONG flags) { flags_ = flags; }

    // Flags, count and the names, inside the caller's open chunk.
    IOResult Save(ISave* isave) const;
    // The same data; a count larger than the chunk holds is an error and changes nothing.
    IOResult Load(ILoad* iload);

private:
    ULONG flags_ = 0;
    std::vector<std::string> names_;
};

// The host's dialog that edits an exclusion list; the stand-in shows nothing and counts the
// lists it was opened for.
BOOL DoExclusionListDialog(ExclList* list);
int ExclusionListDialogCount();
ExclList* LastExclusionListDialogList();

// The render context handed to light descriptors' Update (nothing the stand-in's lights read).
struct RendContext {};

// A light's render-time state for one node. The host makes one per light node and render.
class ObjLightDesc {
public:
    explicit ObjLightDesc(INode* n) : inode(n) {}
    virtual ~ObjLightDesc();

    // The base records the node's object transform at t (light to world) and its inverse.
    virtual int Update(TimeValue t, const RendContext& rc, RenderGlobalContext* rgc, BOOL shadows,
                       BOOL shadowGeomChanged);
    virtual BaseInterface* GetInterface(Interface_ID) { return nullptr; }
    virtual ExclList* GetExclList() { return nullptr; }
    // The light reaching the shade point: colour, direction towards the light (in the shade
    // context's space), N.L and the diffuse coefficient; FALSE when it does not light it.
    virtual BOOL Illuminate(ShadeContext&, Point3& /*normal*/, Color& /*color*/, Point3& /*dir*/,
                            float& /*dotNL*/, float& /*diffuseCoef*/) {
        return FALSE;
    }
    virtual void DeleteThis() { delete this; }

    INode* inode;
    Matrix3 lightToWorld;
    Matrix3 worldToLight;
};

class LightObject : public Object {
public:
    SClass_ID SuperClassID() override { return LIGHT_CLASS_ID; }
    virtual RefResult EvalLightState(TimeValue t, Interval& valid, LightState* ls) = 0;
    // A descriptor for the node, or none.
    virtual ObjLightDesc* CreateLightDesc(INode*, BOOL /*forceShadowBuf*/ = FALSE) {
        return nullptr;
    }
    virtual void SetUseLight(int) {}
    virtual BOOL GetUseLight() { return FALSE; }
    virtual void SetMapBias(TimeValue, float) {}
    virtual float GetMapBias(TimeValue, Interval&) { return 0.0f; }
    virtual Point3 GetRGBColor(TimeValue, Interval&) { return Point3(1.0f, 1.0f, 1.0f); }
    virtual ExclList& GetExclusionList() = 0;
};

// The host's general light base.
class GenLight : public LightObject {};
