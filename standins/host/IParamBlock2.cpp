/*
 * Implements the parameter block. It holds one Track per descriptor parameter, with a constant
 * value and, for animated parameters, keys by time. Reads go through valueAt, which holds the end
 * keys outside their range, steps integer parameters and interpolates the others linearly. Writes
 * go through store, or for reference kinds through storeRef, which calls ReplaceReference with the
 * parameter's index so that SetReference puts the target into the track. Each write, reset and
 * deleted target records lastNotify_ and sends REFMSG_CHANGE to dependents.
 */
#include "standins/host/IParamBlock2.h"

#include <cstring>

#include "standins/host/IParamMap2.h"
#include "standins/host/Interface.h"
#include "standins/host/PBBitmap.h"
#include "standins/host/ParamBlockKinds.h"

using namespace pb2detail;

IParamBlock2::IParamBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner)
    : desc_(desc), owner_(owner) {
    tracks_.resize(size_t(desc_->Count()));
    for (int i = 0; i < desc_->Count(); ++i) {
        // Tracks start at the defaults with the reference slot cleared, since targets arrive only
        // through ReplaceReference.
        tracks_[size_t(i)].value = def(i).def;
        tracks_[size_t(i)].value.r = nullptr;
    }
}

IParamBlock2::~IParamBlock2() {
    // An open rollout outliving its block shows nothing any more.
    std::map<MapID, IParamMap2*> maps;
    // The maps are moved out first, so the loop walks a local copy. Only maps still showing this
    // block are detached.
    maps.swap(maps_);
    for (auto& m : maps)
        if (m.second && m.second->GetParamBlock() == this)
            m.second->SetParamBlock(nullptr);
}

int IParamBlock2::GetParameterType(ParamID id) const {
    const ParamDef* d = desc_->GetParamDef(id);
    return d ? int(d->type) : -1;
}

ReferenceMaker* IParamBlock2::GetOwner() const {
    // The owner is returned only while it still depends on the block; otherwise the first
    // dependent is.
    if (owner_ && HasDependent(owner_))
        return owner_;
    return GetDependent(0);
}

IParamBlock2::Track* IParamBlock2::track(ParamID id, int kind) {
    int i = IDtoIndex(id);
    // Null is returned for an unknown id or an incompatible kind.
    if (i < 0 || !compatible(kindOf(def(i).type), Kind(kind)))
        return nullptr;
    return &tracks_[size_t(i)];
}

PB2Value IParamBlock2::valueAt(int index, TimeValue t, Interval& ivalid) const {
    const Track& tr = tracks_[size_t(index)];
    if (tr.keys.empty())
        return tr.value;
    const auto first = tr.keys.begin();
    const auto last = std::prev(tr.keys.end());
    if (t <= first->first) {
        ivalid &= Interval(TIME_NegInfinity, first->first);
        return first->second;
    }
    if (t >= last->first) {
        ivalid &= Interval(last->first, TIME_PosInfinity);
        return last->second;
    }
    // lo is the key at or before t, and hi the first key after it. Integer parameters step: lo's
    // value holds until one tick before hi. Example: keys 0→2 and 100→5 at t=40 give 2, valid from
    // 0 to 99.
    auto hi = tr.keys.upper_bound(t);
    auto lo = std::prev(hi);
    if (kindOf(def(index).type) == K_INT) {
        ivalid &= Interval(lo->first, hi->first - 1);
        return lo->second;
    }
    // Exactly on a key, the value holds only at t.
    if (lo->first == t) {
        ivalid &= Interval(t, t);
        return lo->second;
    }
    ivalid &= Interval(t, t);
    const float f = float(KeyFraction(t, lo->first, hi->first));
    // Only f, p and a are interpolated; other members come from lo. For example, with f of 0.25,
    // float keys 0 and 10 give 2.5.
    PB2Value v = lo->second;
    v.f = lo->second.f + (hi->second.f - lo->second.f) * f;
    v.p = lo->second.p + (hi->second.p - lo->second.p) * f;
    v.a = lo->second.a + (hi->second.a - lo->second.a) * f;
    return v;
}

// ---- reading ----

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, int& v, Interval& ivalid, int) {
    int i = IDtoIndex(id);
    if (i < 0 || !compatible(kindOf(def(i).type), K_INT))
        return FALSE;
    PB2Value x = valueAt(i, t, ivalid);
    // An int read from a float parameter goes through floatToInt; compatible decides which kinds
    // may convert.
    v = kindOf(def(i).type) == K_INT ? x.i : floatToInt(x.f);
    return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, float& v, Interval& ivalid, int) {
    int i = IDtoIndex(id);
    if (i < 0 || !compatible(kindOf(def(i).type), K_FLOAT))
        return FALSE;
    PB2Value x = valueAt(i, t, ivalid);
    v = kindOf(def(i).type) == K_FLOAT ? x.f : float(x.i);
    return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Point3& v, Interval& ivalid, int) {
    int i = IDtoIndex(id);
    if (i < 0 || kindOf(def(i).type) != K_POINT)
        return FALSE;
    v = valueAt(i, t, ivalid).p;
    return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Color& v, Interval& ivalid, int tabIndex) {
    Point3 p;
    if (!GetValue(id, t, p, ivalid, tabIndex))
        return FALSE;
    v = Color(p);
    return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, AColor& v, Interval& ivalid, int) {
    int i = IDtoIndex(id);
    if (i < 0 || kindOf(def(i).type) != K_POINT)
        return FALSE;
    PB2Value x = valueAt(i, t, ivalid);
    // Alpha is kept only for TYPE_FRGBA; other point types read as opaque.
    v = AColor(x.p.x, x.p.y, x.p.z, def(i).type == TYPE_FRGBA ? x.a : 1.0f);
    return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue, const char*& v, Interval&, int) {
    Track* tr = track(id, K_STRING);
    if (!tr)
        return FALSE;
    // Strings are not keyed, so the current value is returned, and the pointer lasts until the
    // string changes.
    v = tr->value.s.c_str();
    return TRUE;
}

namespace {

// A reference parameter's target as the type asked for; FALSE where the block has no such
// parameter of that kind.
template <class T, class TrackT> BOOL referenceValue(TrackT* tr, T*& v) {
    if (!tr)
        return FALSE;
    // A target of another dynamic type yields null but still returns TRUE.
    v = dynamic_cast<T*>(asRef(tr->value.r));
    return TRUE;
}

} // namespace

BOOL IParamBlock2::GetValue(ParamID id, TimeValue, Texmap*& v, Interval&, int) {
    return referenceValue(track(id, K_TEXMAP), v);
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue, Mtl*& v, Interval&, int) {
    return referenceValue(track(id, K_MTL), v);
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue, INode*& v, Interval&, int) {
    return referenceValue(track(id, K_NODE), v);
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue, PBBitmap*& v, Interval&, int) {
    Track* tr = track(id, K_BITMAP);
    if (!tr)
        return FALSE;
    // This is the block's own copy, not the bitmap given to SetValue.
    v = tr->value.bmp.get();
    return TRUE;
}

// The quick getters drop validity and return Init when GetValue fails.
#define QK_GETTER(Type, Name, Init)                                                                \
    Type IParamBlock2::Name(ParamID id, TimeValue t, int tabIndex) {                               \
        Type v = Init;                                                                             \
        Interval iv = FOREVER;                                                                     \
        GetValue(id, t, v, iv, tabIndex);                                                          \
        return v;                                                                                  \
    }
QK_GETTER(int, GetInt, 0)
QK_GETTER(float, GetFloat, 0.0f)
QK_GETTER(Point3, GetPoint3, Point3())
QK_GETTER(Color, GetColor, Color())
QK_GETTER(AColor, GetAColor, AColor())
QK_GETTER(const char*, GetStr, nullptr)
QK_GETTER(Texmap*, GetTexmap, nullptr)
QK_GETTER(Mtl*, GetMtl, nullptr)
QK_GETTER(INode*, GetINode, nullptr)
QK_GETTER(PBBitmap*, GetBitmap, nullptr)
#undef QK_GETTER

TimeValue IParamBlock2::GetTimeValue(ParamID id, TimeValue t, int tabIndex) {
    return GetInt(id, t, tabIndex);
}

// ---- writing ----

BOOL IParamBlock2::store(ParamID id, TimeValue t, int kind, const PB2Value& v) {
    int i = IDtoIndex(id);
    if (i < 0)
        return FALSE;
    const Kind k = kindOf(def(i).type);
    if (!compatible(k, Kind(kind)))
        return FALSE;
    PB2Value x = v;
    // The value is converted to the parameter's kind. For example, 2.6 written to an int parameter
    // goes through floatToInt.
    if (k == K_INT && kind == K_FLOAT)
        x.i = floatToInt(v.f);
    if (k == K_FLOAT && kind == K_INT)
        x.f = float(v.i);
    Track& tr = tracks_[size_t(i)];
    // A key is written only for animatable non-bitmap parameters while animating or once keys
    // exist; otherwise the constant is replaced.
    if (k != K_BITMAP && (def(i).flags & P_ANIMATABLE) && (Animating() || !tr.keys.empty()))
        tr.keys[t] = x;
    else
        tr.value = x;
    lastNotify_ = id;
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    return TRUE;
}

BOOL IParamBlock2::storeRef(ParamID id, int kind, ReferenceTarget* r) {
    int i = IDtoIndex(id);
    // Reference kinds must match exactly, unlike value kinds.
    if (i < 0 || kindOf(def(i).type) != Kind(kind))
        return FALSE;
    ReplaceReference(i, r);
    lastNotify_ = id;
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    return TRUE;
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, int v, int) {
    PB2Value x;
    x.i = v;
    return store(id, t, K_INT, x);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, float v, int) {
    PB2Value x;
    x.f = v;
    return store(id, t, K_FLOAT, x);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const Point3& v, int) {
    PB2Value x;
    x.p = v;
    // Alpha 1 makes a colour set without alpha read back opaque through AColor.
    x.a = 1.0f;
    return store(id, t, K_POINT, x);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const Color& v, int tabIndex) {
    return SetValue(id, t, Point3(v.r, v.g, v.b), tabIndex);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const AColor& v, int) {
    PB2Value x;
    x.p = Point3(v.r, v.g, v.b);
    x.a = v.a;
    return store(id, t, K_POINT, x);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const char* v, int) {
    PB2Value x;
    x.s = v ? v : "";
    return store(id, t, K_STRING, x);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, PBBitmap* v, int) {
    PB2Value x;
    // The block keeps its own copy; null stores an empty holder.
    if (v)
        x.bmp = std::make_shared<PBBitmap>(*v);
    return store(id, t, K_BITMAP, x);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue, Texmap* v, int) {
    return storeRef(id, K_TEXMAP, v);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue, Mtl* v, int) {
    return storeRef(id, K_MTL, v);
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue, INode* v, int) {
    return storeRef(id, K_NODE, v);
}

int IParamBlock2::GetKeyCount(ParamID id) const {
    int i = IDtoIndex(id);
    return i < 0 ? 0 : int(tracks_[size_t(i)].keys.size());
}

TimeValue IParamBlock2::GetKeyTime(ParamID id, int k) const {
    int i = IDtoIndex(id);
    if (i < 0 || k < 0 || size_t(k) >= tracks_[size_t(i)].keys.size())
        return 0;
    // Keys are ordered by time, so the k-th entry in the map is the k-th earliest key.
    return std::next(tracks_[size_t(i)].keys.begin(), k)->first;
}

// ---- reset ----

void IParamBlock2::Reset(ParamID id, int, BOOL, BOOL) {
    int i = IDtoIndex(id);
    if (i < 0)
        return;
    Track& tr = tracks_[size_t(i)];
    tr.keys.clear();
    // The target is released through ReplaceReference before the default is restored.
    if (isRef(kindOf(def(i).type)))
        ReplaceReference(i, nullptr);
    tr.value = def(i).def;
    tr.value.r = nullptr;
    lastNotify_ = id;
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

void IParamBlock2::ResetAll(BOOL, BOOL) {
    for (int i = 0; i < NumParams(); ++i) {
        Track& tr = tracks_[size_t(i)];
        tr.keys.clear();
        if (isRef(kindOf(def(i).type)))
            ReplaceReference(i, nullptr);
        tr.value = def(i).def;
        tr.value.r = nullptr;
    }
    // -1 means no single parameter changed.
    lastNotify_ = -1;
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

// ---- maps ----

IParamMap2* IParamBlock2::GetMap(MapID mapID) const {
    auto it = maps_.find(mapID);
    return it == maps_.end() ? nullptr : it->second;
}

void IParamBlock2::SetMap(IParamMap2* m, MapID mapID) {
    // A null map removes the entry.
    if (m)
        maps_[mapID] = m;
    else
        maps_.erase(mapID);
}

// ---- references ----

RefTargetHandle IParamBlock2::GetReference(int i) {
    // Reference index equals parameter index; non-reference parameters have no target.
    if (i < 0 || i >= NumParams() || !isRef(kindOf(def(i).type)))
        return nullptr;
    return asRef(tracks_[size_t(i)].value.r);
}

void IParamBlock2::SetReference(int i, RefTargetHandle t) {
    if (i < 0 || i >= NumParams())
        return;
    const Kind k = kindOf(def(i).type);
    if (isRef(k))
        tracks_[size_t(i)].value.r = checkedRef(k, t);
}

RefResult IParamBlock2::NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&,
                                         RefMessage message) {
    int index = -1;
    // When a target appears in several parameters, the last one wins.
    for (int i = 0; i < NumParams(); ++i)
        if (isRef(kindOf(def(i).type)) && asRef(tracks_[size_t(i)].value.r) == hTarget)
            index = i;
    if (index < 0)
        return REF_SUCCEED;
    lastNotify_ = IndextoID(index);
    // Other messages only record lastNotify_ and are not passed on.
    if (message == REFMSG_TARGET_DELETED) {
        ReplaceReference(index, nullptr);
        NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    }
    return REF_SUCCEED;
}

ReferenceTarget* IParamBlock2::Clone(RemapDir& remap) {
    auto* c = new IParamBlock2(desc_, nullptr);
    for (int i = 0; i < NumParams(); ++i) {
        const Kind k = kindOf(def(i).type);
        if (!isRef(k)) {
            // Non-reference tracks are copied with their keys.
            c->tracks_[size_t(i)] = tracks_[size_t(i)];
            // The clone's own holder, so that either block can go without the other.
            if (const auto& held = tracks_[size_t(i)].value.bmp)
                c->tracks_[size_t(i)].value.bmp = std::make_shared<PBBitmap>(*held);
            continue;
        }
        ReferenceTarget* t = asRef(tracks_[size_t(i)].value.r);
        // Nodes are shared, not cloned. Other targets are cloned through remap and fall back to
        // the original when CloneRef returns null.
        if (t && k != K_NODE) {
            if (ReferenceTarget* copy = remap.CloneRef(t))
                t = copy;
        }
        // Going through ReplaceReference makes the clone reference the target, just like the
        // source block.
        c->ReplaceReference(i, t);
    }
    BaseClone(this, c, remap);
    return c;
}

IParamBlock2* CreateParameterBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner) {
    // A null descriptor gives no block.
    return desc ? new IParamBlock2(desc, owner) : nullptr;
}
