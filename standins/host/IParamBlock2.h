#pragma once
// Parameter blocks: the values of one descriptor's parameters for one object.
//
// Values are read by id at a time. Animatable parameters hold either one value or keys
// (interpolated linearly between keys for numbers, points and colours, held for integers),
// and reading at a time narrows the caller's validity interval to the times the value read
// holds. Setting a value never clamps it to the descriptor's range (the plug-ins guard their
// own inputs), makes a key when the host animates or the parameter already has keys, records
// the parameter as the last changed one and tells the block's dependents (REFMSG_CHANGE).
//
// Texture-map, material and node parameters are references of the block: a changed map tells
// the owner through the block; a deleted node clears its parameter. Cloning clones the maps
// and materials through the remap directory and keeps the nodes. Bitmap parameters keep holders
// of their own (standins/host/PBBitmap.h), never animated; a clone gets copies.
//
// Save writes a header chunk and one chunk a parameter; Load reads the chunks it knows,
// checks every count and length against the chunk, and skips unknown chunks, unknown ids and
// parameters stored with another type.
#include <map>
#include <vector>

#include "standins/host/ParamBlockDesc2.h"
#include "standins/host/Reference.h"

class INode;
class PBBitmap;
class Texmap;
class Mtl;
class IParamMap2;

class IParamBlock2 : public ReferenceTarget {
public:
    IParamBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner);
    ~IParamBlock2() override;

    ParamBlockDesc2* GetDesc() const { return desc_; }
    BlockID ID() const { return desc_->ID; }
    int NumParams() const { return desc_->Count(); }
    int IDtoIndex(ParamID id) const { return desc_->IDtoIndex(id); }
    ParamID IndextoID(int i) const { return desc_->IndextoID(i); }
    // The parameter's type; -1 for an unknown id.
    int GetParameterType(ParamID id) const;
    // The object the block belongs to: the one it was made for while that still refers to
    // it, else its first dependent.
    ReferenceMaker* GetOwner() const;

    // Reading. Each answers FALSE for an unknown id or a parameter of another kind.
    BOOL GetValue(ParamID id, TimeValue t, int& v, Interval& ivalid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, float& v, Interval& ivalid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, Point3& v, Interval& ivalid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, Color& v, Interval& ivalid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, AColor& v, Interval& ivalid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, const char*& v, Interval& ivalid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, Texmap*& v, Interval& ivalid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, Mtl*& v, Interval& ivalid, int tabIndex = 0);
    BOOL GetValue(ParamID id, TimeValue t, INode*& v, Interval& ivalid, int tabIndex = 0);
    // The block's own holder of a bitmap parameter (none while it holds no picture).
    BOOL GetValue(ParamID id, TimeValue t, PBBitmap*& v, Interval& ivalid, int tabIndex = 0);

    // Reading without a validity (0 / none for an unknown id).
    int GetInt(ParamID id, TimeValue t = 0, int tabIndex = 0);
    float GetFloat(ParamID id, TimeValue t = 0, int tabIndex = 0);
    TimeValue GetTimeValue(ParamID id, TimeValue t = 0, int tabIndex = 0);
    Point3 GetPoint3(ParamID id, TimeValue t = 0, int tabIndex = 0);
    Color GetColor(ParamID id, TimeValue t = 0, int tabIndex = 0);
    AColor GetAColor(ParamID id, TimeValue t = 0, int tabIndex = 0);
    const char* GetStr(ParamID id, TimeValue t = 0, int tabIndex = 0);
    Texmap* GetTexmap(ParamID id, TimeValue t = 0, int tabIndex = 0);
    Mtl* GetMtl(ParamID id, TimeValue t = 0, int tabIndex = 0);
    INode* GetINode(ParamID id, TimeValue t = 0, int tabIndex = 0);
    PBBitmap* GetBitmap(ParamID id, TimeValue t = 0, int tabIndex = 0);

    // Writing. Each answers FALSE for an unknown id or a parameter of another kind.
    BOOL SetValue(ParamID id, TimeValue t, int v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, float v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, double v, int tabIndex = 0) {
        return SetValue(id, t, float(v), tabIndex);
    }
    BOOL SetValue(ParamID id, TimeValue t, const Point3& v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, const Color& v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, const AColor& v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, const char* v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, Texmap* v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, Mtl* v, int tabIndex = 0);
    BOOL SetValue(ParamID id, TimeValue t, INode* v, int tabIndex = 0);
    // Keeps a copy of the holder (none clears the parameter); the caller keeps its own.
    BOOL SetValue(ParamID id, TimeValue t, PBBitmap* v, int tabIndex = 0);

    // Keys of a parameter (0 for a constant one).
    int GetKeyCount(ParamID id) const;
    TimeValue GetKeyTime(ParamID id, int i) const;

    // The id of the parameter set (or whose map or node changed) last; -1 before any.
    ParamID LastNotifyParamID() const { return lastNotify_; }

    // Back to the descriptor's defaults (keys and references dropped); tells the dependents.
    void ResetAll(BOOL updateUI = TRUE, BOOL callSetHandlers = TRUE);
    void Reset(ParamID id, int tabIndex = -1, BOOL updateUI = TRUE, BOOL callSetHandlers = TRUE);

    // The rollout's parameter map showing this block, if one is open.
    IParamMap2* GetMap(MapID mapID = 0) const;
    void SetMap(IParamMap2* m, MapID mapID = 0);

    Class_ID ClassID() override { return paramBlock2ClassID; }
    SClass_ID SuperClassID() override { return PARAMETER_BLOCK2_CLASS_ID; }
    void GetClassName(TSTR& s) override { s = desc_->int_name; }

    int NumRefs() override { return NumParams(); }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle t) override;
    RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;
    ReferenceTarget* Clone(RemapDir& remap) override;

    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

private:
    struct Track {
        PB2Value value;
        std::map<TimeValue, PB2Value> keys;
    };
    Track* track(ParamID id, int kind);
    const ParamDef& def(int index) const { return desc_->paramdefs[size_t(index)]; }
    PB2Value valueAt(int index, TimeValue t, Interval& ivalid) const;
    BOOL store(ParamID id, TimeValue t, int kind, const PB2Value& v);
    BOOL storeRef(ParamID id, int kind, ReferenceTarget* r);
    IOResult loadParam(ILoad* iload);

    ParamBlockDesc2* desc_;
    ReferenceMaker* owner_;
    std::vector<Track> tracks_;
    std::map<MapID, IParamMap2*> maps_;
    ParamID lastNotify_ = -1;
};

// A new block for a descriptor with its defaults, made for an owner (which then refers to it).
IParamBlock2* CreateParameterBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner);
