/*
 * Keeps one track per parameter of a descriptor: a static value and, for animated parameters, keys
 * ordered by time, read back by stepping or linear interpolation. The typed GetValue and SetValue
 * overloads funnel into valueAt, track, store and storeRef, which map each parameter type to a
 * storage kind and accept an int for a float or the reverse. Texmap, material and node parameters
 * are held as references whose slot number is the parameter index, so GetReference, SetReference
 * and reference messages index the same tracks. Every change records the parameter in lastNotify_
 * before notifying dependents. Save writes a header chunk and one chunk a parameter, which
 * loadParam reads back with bounds checks.
 */
#include "platform/host/IParamBlock2.h"

#include <cstring>

#include "platform/host/INode.h"
#include "platform/host/IParamMap2.h"
#include "platform/host/Interface.h"
#include "platform/host/SaveLoad.h"
#include "platform/host/Texmap.h"

namespace {

// Storage kinds: values are kept, converted, interpolated and saved by kind rather than by
// parameter type.
enum Kind { K_NONE, K_INT, K_FLOAT, K_POINT, K_STRING, K_TEXMAP, K_MTL, K_NODE };

// Types without a case map to K_NONE; such parameters match no accessor kind and are skipped on
// load.
Kind kindOf(int type) {
    switch (type) {
    case TYPE_INT:
    case TYPE_BOOL:
    case TYPE_TIMEVALUE:
    case TYPE_RADIOBTN_INDEX:
        return K_INT;
    case TYPE_FLOAT:
    case TYPE_ANGLE:
    case TYPE_PCNT_FRAC:
    case TYPE_WORLD:
        return K_FLOAT;
    case TYPE_POINT3:
    case TYPE_RGBA:
    case TYPE_FRGBA:
        return K_POINT;
    case TYPE_STRING:
    case TYPE_FILENAME:
        return K_STRING;
    case TYPE_TEXMAP:
        return K_TEXMAP;
    case TYPE_MTL:
        return K_MTL;
    case TYPE_INODE:
        return K_NODE;
    default:
        return K_NONE;
    }
}

// Kinds held through the reference system rather than in the track value itself; they never carry
// keys.
bool isRef(Kind k) {
    return k == K_TEXMAP || k == K_MTL || k == K_NODE;
}

// Whether a value of kind `asked` may be read from or written to a parameter of kind `k`:
// the same kind, or integers and floats for each other.
bool compatible(Kind k, Kind asked) {
    return k == asked || (k == K_INT && asked == K_FLOAT) || (k == K_FLOAT && asked == K_INT);
}

ReferenceTarget* asRef(void* r) {
    return static_cast<ReferenceTarget*>(r);
}

// A reference of the right class for the parameter kind, or none.
ReferenceTarget* checkedRef(Kind k, ReferenceTarget* t) {
    // dynamic_cast gives null for a target of another class, so a mismatched target ends up as an
    // empty slot rather than as the wrong type.
    switch (k) {
    case K_TEXMAP:
        return dynamic_cast<Texmap*>(t);
    case K_MTL:
        return dynamic_cast<Mtl*>(t);
    case K_NODE:
        return dynamic_cast<INode*>(t);
    default:
        return nullptr;
    }
}

// Chunk ids and the version written into the header; Load ignores the header's contents, so the
// version is not checked on reading.
constexpr USHORT kHeaderChunk = 0x0001;
constexpr USHORT kParamChunk = 0x0002;
constexpr uint32_t kFormatVersion = 1;

// Writes the raw bytes of v in host layout; it is used only with fixed-width types.
template <class T> IOResult put(ISave* s, T v) {
    ULONG n = 0;
    return s->Write(&v, sizeof v, &n);
}

// Adds the bytes actually read to used, even on failure, so loadParam keeps an exact count of what
// remains in the chunk.
template <class T> IOResult get(ILoad* l, T& v, size_t& used) {
    ULONG n = 0;
    IOResult r = l->Read(&v, sizeof v, &n);
    used += n;
    return r;
}

} // namespace

IParamBlock2::IParamBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner)
    : desc_(desc), owner_(owner) {
    tracks_.resize(size_t(desc_->Count()));
    for (int i = 0; i < desc_->Count(); ++i) {
        tracks_[size_t(i)].value = def(i).def;
        // The default's reference pointer is cleared because references enter a track value only
        // through SetReference.
        tracks_[size_t(i)].value.r = nullptr;
    }
}

IParamBlock2::~IParamBlock2() {
    // An open rollout outliving its block shows nothing any more.
    std::map<MapID, IParamMap2*> maps;
    // The maps are moved out first because SetParamBlock(nullptr) calls back into GetMap and
    // SetMap on this block; with maps_ already empty those calls find nothing and cannot erase
    // from the container being iterated.
    maps.swap(maps_);
    for (auto& m : maps)
        if (m.second && m.second->GetParamBlock() == this)
            m.second->SetParamBlock(nullptr);
}

int IParamBlock2::GetParameterType(ParamID id) const {
    const ParamDef* d = desc_->GetParamDef(id);
    // -1 for an id the descriptor does not know.
    return d ? int(d->type) : -1;
}

ReferenceMaker* IParamBlock2::GetOwner() const {
    // Falls back to the first dependent when no owner was given, as for clones, or when the owner
    // no longer depends on this block.
    if (owner_ && HasDependent(owner_))
        return owner_;
    return GetDependent(0);
}

IParamBlock2::Track* IParamBlock2::track(ParamID id, int kind) {
    int i = IDtoIndex(id);
    // Null when the id is unknown or the parameter's kind cannot hold the asked kind.
    if (i < 0 || !compatible(kindOf(def(i).type), Kind(kind)))
        return nullptr;
    return &tracks_[size_t(i)];
}

// The index must be valid. Without keys the static value is returned and ivalid is left alone;
// before the first key or after the last, that end key holds and ivalid is narrowed to the
// open-ended span over which it stays unchanged.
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
    // upper_bound gives the first key after t, so lo is the key at or before t; both exist because
    // t lies strictly between the end keys.
    auto hi = tr.keys.upper_bound(t);
    auto lo = std::prev(hi);
    // Integer parameters step: the earlier key holds until one tick before the next, e.g. keys at
    // 0 and 160 give that value over 0..159.
    if (kindOf(def(index).type) == K_INT) {
        ivalid &= Interval(lo->first, hi->first - 1);
        return lo->second;
    }
    if (lo->first == t) {
        ivalid &= Interval(t, t);
        return lo->second;
    }
    // An interpolated value changes with every tick, so it is valid only at t.
    ivalid &= Interval(t, t);
    // Linear blend: keys 0 → 0.0 and 100 → 10.0 at t = 25 give f = 0.25 and a result of 2.5;
    // fields other than f, p and a come from the earlier key.
    const float f = float(double(t - lo->first) / double(hi->first - lo->first));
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
    // A float parameter is truncated toward zero, so 2.7 reads as 2 and -2.7 as -2.
    v = kindOf(def(i).type) == K_INT ? x.i : int(x.f);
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
    // Colours are stored as points, so this reuses the Point3 read and its type check.
    v = Color(p);
    return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, AColor& v, Interval& ivalid, int) {
    int i = IDtoIndex(id);
    if (i < 0 || kindOf(def(i).type) != K_POINT)
        return FALSE;
    PB2Value x = valueAt(i, t, ivalid);
    // Only TYPE_FRGBA keeps an alpha; RGBA and Point3 parameters read as opaque.
    v = AColor(x.p.x, x.p.y, x.p.z, def(i).type == TYPE_FRGBA ? x.a : 1.0f);
    return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue, const char*& v, Interval&, int) {
    Track* tr = track(id, K_STRING);
    if (!tr)
        return FALSE;
    // Returns the static value through a pointer into the stored string, so a later change or
    // reset of this parameter can invalidate it.
    v = tr->value.s.c_str();
    return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue, Texmap*& v, Interval&, int) {
    Track* tr = track(id, K_TEXMAP);
    if (!tr)
        return FALSE;
    // An empty slot or a target of another class gives null while the call still returns TRUE.
    v = dynamic_cast<Texmap*>(asRef(tr->value.r));
    return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue, Mtl*& v, Interval&, int) {
    Track* tr = track(id, K_MTL);
    if (!tr)
        return FALSE;
    v = dynamic_cast<Mtl*>(asRef(tr->value.r));
    return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue, INode*& v, Interval&, int) {
    Track* tr = track(id, K_NODE);
    if (!tr)
        return FALSE;
    v = dynamic_cast<INode*>(asRef(tr->value.r));
    return TRUE;
}

// Each convenience getter returns Init when the lookup fails, because the GetValue overloads leave
// v untouched on failure; the validity interval is discarded.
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
#undef QK_GETTER

TimeValue IParamBlock2::GetTimeValue(ParamID id, TimeValue t, int tabIndex) {
    // TYPE_TIMEVALUE has the integer kind, so the int getter serves it.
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
    // Conversion fills the field the track reads: a float written to an integer parameter is
    // truncated, so 3.9 is stored as 3.
    if (k == K_INT && kind == K_FLOAT)
        x.i = int(v.f);
    if (k == K_FLOAT && kind == K_INT)
        x.f = float(v.i);
    Track& tr = tracks_[size_t(i)];
    // An animatable parameter gets a key at t while animating and keeps gaining keys once it has
    // any, even with animation off; otherwise the static value is replaced and t is ignored.
    if ((def(i).flags & P_ANIMATABLE) && (Animating() || !tr.keys.empty()))
        tr.keys[t] = x;
    else
        tr.value = x;
    // Set before notifying so the id is already in place while dependents handle REFMSG_CHANGE.
    lastNotify_ = id;
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    return TRUE;
}

BOOL IParamBlock2::storeRef(ParamID id, int kind, ReferenceTarget* r) {
    int i = IDtoIndex(id);
    // References need the exact kind; there is no conversion between texmap, material and node.
    if (i < 0 || kindOf(def(i).type) != Kind(kind))
        return FALSE;
    // Reference slot numbers are parameter indices, the same numbering GetReference and
    // SetReference use.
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
    // A Point3 has no alpha, so it is stored as opaque.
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
    // Null is stored as an empty text.
    x.s = v ? v : "";
    return store(id, t, K_STRING, x);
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
    // Zero for an unknown id and for reference parameters, which never have keys.
    return i < 0 ? 0 : int(tracks_[size_t(i)].keys.size());
}

TimeValue IParamBlock2::GetKeyTime(ParamID id, int k) const {
    int i = IDtoIndex(id);
    if (i < 0 || k < 0 || size_t(k) >= tracks_[size_t(i)].keys.size())
        return 0;
    // Keys are ordered by time, so k counts from the earliest; reaching it walks k entries, and an
    // out-of-range k gives 0.
    return std::next(tracks_[size_t(i)].keys.begin(), k)->first;
}

// ---- reset ----

void IParamBlock2::Reset(ParamID id, int, BOOL, BOOL) {
    int i = IDtoIndex(id);
    if (i < 0)
        return;
    Track& tr = tracks_[size_t(i)];
    tr.keys.clear();
    // The reference is released through the reference system before the default value is restored.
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
    // -1 marks a change to every parameter, sent as one notification for the whole reset.
    lastNotify_ = -1;
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

// ---- maps ----

IParamMap2* IParamBlock2::GetMap(MapID mapID) const {
    auto it = maps_.find(mapID);
    return it == maps_.end() ? nullptr : it->second;
}

void IParamBlock2::SetMap(IParamMap2* m, MapID mapID) {
    // A null map unregisters whatever map holds mapID.
    if (m)
        maps_[mapID] = m;
    else
        maps_.erase(mapID);
}

// ---- references ----

RefTargetHandle IParamBlock2::GetReference(int i) {
    // Null for indices out of range and for parameters that are not references.
    if (i < 0 || i >= NumParams() || !isRef(kindOf(def(i).type)))
        return nullptr;
    return asRef(tracks_[size_t(i)].value.r);
}

void IParamBlock2::SetReference(int i, RefTargetHandle t) {
    if (i < 0 || i >= NumParams())
        return;
    const Kind k = kindOf(def(i).type);
    // Indices of non-reference parameters are ignored.
    if (isRef(k))
        tracks_[size_t(i)].value.r = checkedRef(k, t);
}

RefResult IParamBlock2::NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&,
                                         RefMessage message) {
    int index = -1;
    // If one target fills several slots, the last of them is the one recorded and cleared.
    for (int i = 0; i < NumParams(); ++i)
        if (isRef(kindOf(def(i).type)) && asRef(tracks_[size_t(i)].value.r) == hTarget)
            index = i;
    if (index < 0)
        return REF_SUCCEED;
    lastNotify_ = IndextoID(index);
    // Only deletion of the target changes the block: its slot is emptied and dependents are told;
    // other messages just record the parameter, and every message returns REF_SUCCEED.
    if (message == REFMSG_TARGET_DELETED) {
        ReplaceReference(index, nullptr);
        NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    }
    return REF_SUCCEED;
}

ReferenceTarget* IParamBlock2::Clone(RemapDir& remap) {
    // The clone starts with no owner, so its GetOwner falls back to its first dependent.
    auto* c = new IParamBlock2(desc_, nullptr);
    for (int i = 0; i < NumParams(); ++i) {
        const Kind k = kindOf(def(i).type);
        if (!isRef(k)) {
            // Plain tracks are copied whole, keys included.
            c->tracks_[size_t(i)] = tracks_[size_t(i)];
            continue;
        }
        ReferenceTarget* t = asRef(tracks_[size_t(i)].value.r);
        // Texmaps and materials are cloned through remap, falling back to sharing the original
        // when CloneRef gives nothing; nodes are always shared.
        if (t && k != K_NODE) {
            if (ReferenceTarget* copy = remap.CloneRef(t))
                t = copy;
        }
        c->ReplaceReference(i, t);
    }
    BaseClone(this, c, remap);
    return c;
}

// ---- save and load ----

IOResult IParamBlock2::Save(ISave* isave) {
    // Header chunk: block id as int16, format version, parameter count.
    isave->BeginChunk(kHeaderChunk);
    if (put(isave, int16_t(ID())) != IO_OK || put(isave, kFormatVersion) != IO_OK ||
        put(isave, uint32_t(NumParams())) != IO_OK)
        return IO_ERROR;
    if (isave->EndChunk() != IO_OK)
        return IO_ERROR;
    for (int i = 0; i < NumParams(); ++i) {
        const ParamDef& d = def(i);
        const Kind k = kindOf(d.type);
        const Track& tr = tracks_[size_t(i)];
        // Each parameter chunk holds an int16 id, int32 type, uint32 key count, the static value,
        // then an int32 time and a value for each key; references write a count of 0 and no keys.
        isave->BeginChunk(kParamChunk);
        IOResult r = put(isave, int16_t(d.ID));
        if (r == IO_OK)
            r = put(isave, int32_t(d.type));
        if (r == IO_OK)
            r = put(isave, uint32_t(isRef(k) ? 0 : tr.keys.size()));
        auto value = [&](const PB2Value& v) {
            switch (k) {
            case K_INT:
                return put(isave, int32_t(v.i));
            case K_FLOAT:
                return put(isave, v.f);
            case K_POINT: {
                // Points and colours always take 16 bytes, alpha last, which loadParam relies on
                // in its size check.
                const float f[4] = {v.p.x, v.p.y, v.p.z, v.a};
                ULONG n = 0;
                return isave->Write(f, sizeof f, &n);
            }
            case K_STRING: {
                // Texts are a uint32 length followed by the bytes, with no terminator.
                IOResult w = put(isave, uint32_t(v.s.size()));
                ULONG n = 0;
                return w == IO_OK ? isave->Write(v.s.data(), ULONG(v.s.size()), &n) : w;
            }
            default:
                // References are saved as the handle ISave assigns to the target.
                return put(isave, int32_t(isave->GetRefID(asRef(v.r))));
            }
        };
        if (r == IO_OK)
            r = value(tr.value);
        if (!isRef(k))
            for (auto it = tr.keys.begin(); r == IO_OK && it != tr.keys.end(); ++it) {
                r = put(isave, int32_t(it->first));
                if (r == IO_OK)
                    r = value(it->second);
            }
        if (r != IO_OK || isave->EndChunk() != IO_OK)
            return IO_ERROR;
    }
    return IO_OK;
}

IOResult IParamBlock2::Load(ILoad* iload) {
    for (;;) {
        IOResult r = iload->OpenChunk();
        if (r == IO_END)
            return IO_OK;
        if (r != IO_OK)
            return IO_ERROR;
        // A failing parameter aborts the whole load, while a skipped one still returns IO_OK.
        if (iload->CurChunkID() == kParamChunk && loadParam(iload) != IO_OK)
            return IO_ERROR;
        // Header and unknown chunks need nothing; closing skips what was not read.
        if (iload->CloseChunk() != IO_OK)
            return IO_ERROR;
    }
}

IOResult IParamBlock2::loadParam(ILoad* iload) {
    // used counts the bytes read from this chunk, so length - used is what remains for every bound
    // below.
    const size_t length = iload->CurChunkLength();
    size_t used = 0;
    int16_t id = 0;
    int32_t type = 0;
    uint32_t keyCount = 0;
    if (get(iload, id, used) != IO_OK || get(iload, type, used) != IO_OK ||
        get(iload, keyCount, used) != IO_OK)
        return IO_ERROR;
    const int i = IDtoIndex(id);
    const Kind stored = kindOf(type);
    // A skipped parameter keeps its current value, and Load's CloseChunk passes over the rest of
    // the chunk.
    if (i < 0 || stored == K_NONE || stored != kindOf(def(i).type))
        return IO_OK; // a parameter this block no longer has, or of another kind: skipped
    const Kind k = stored;
    // References never have keys, so a nonzero count marks a damaged chunk.
    if (isRef(k) && keyCount != 0)
        return IO_ERROR;
    // Fixed-size values must fit in the chunk before anything is allocated.
    const size_t valueSize = k == K_POINT ? 16 : 4;
    // Example: a float with 2 keys needs 3 values of 4 bytes plus 2 times of 4 bytes, 20 bytes; a
    // point with 1 key needs 2 × 16 + 4 = 36.
    if (k != K_STRING && (size_t(keyCount) + 1) * valueSize + size_t(keyCount) * 4 > length - used)
        return IO_ERROR;
    // Texts vary in size, so only the minimum of 8 bytes a key (time plus length) is checked here;
    // each length is checked as it is read.
    if (k == K_STRING && size_t(keyCount) * 8 > length - used)
        return IO_ERROR;

    auto value = [&](PB2Value& v) -> IOResult {
        switch (k) {
        case K_INT: {
            int32_t x = 0;
            IOResult r = get(iload, x, used);
            v.i = x;
            return r;
        }
        case K_FLOAT:
            return get(iload, v.f, used);
        case K_POINT: {
            float f[4];
            ULONG n = 0;
            IOResult r = iload->Read(f, sizeof f, &n);
            used += n;
            v.p = Point3(f[0], f[1], f[2]);
            v.a = f[3];
            return r;
        }
        case K_STRING: {
            uint32_t n = 0;
            // The length is bounded by what remains of the chunk before the string is sized, so a
            // corrupt length cannot force a large allocation.
            if (get(iload, n, used) != IO_OK || n > length - used)
                return IO_ERROR;
            v.s.assign(n, '\0');
            ULONG got = 0;
            IOResult r = n ? iload->Read(v.s.data(), n, &got) : IO_OK;
            used += got;
            return r;
        }
        default: {
            int32_t handle = -1;
            IOResult r = get(iload, handle, used);
            // GetRefTarget turns the saved handle back into a target; checkedRef later drops one
            // of the wrong class.
            v.r = iload->GetRefTarget(handle);
            return r;
        }
        }
    };

    // Read into a local track so that a failure partway leaves the block's current values
    // untouched.
    Track tr;
    tr.value = def(i).def;
    tr.value.r = nullptr;
    if (value(tr.value) != IO_OK)
        return IO_ERROR;
    for (uint32_t n = 0; n < keyCount; ++n) {
        int32_t t = 0;
        PB2Value v;
        if (get(iload, t, used) != IO_OK || value(v) != IO_OK)
            return IO_ERROR;
        // A repeated time keeps the last value read for it.
        tr.keys[t] = v;
    }
    if (isRef(k)) {
        // Only the reference is taken over; the rest of the loaded value is dropped.
        ReplaceReference(i, checkedRef(k, asRef(tr.value.r)));
        return IO_OK;
    }
    tracks_[size_t(i)] = std::move(tr);
    return IO_OK;
}

IParamBlock2* CreateParameterBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner) {
    // Null without a descriptor.
    return desc ? new IParamBlock2(desc, owner) : nullptr;
}
