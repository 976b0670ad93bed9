// Saving and loading parameter blocks: a header chunk, then one chunk a parameter holding its
// id, type, key count, value and keys. Every count and length is checked against the chunk
// before anything is read or allocated.
//
// Values: int32 for integers, float32 for floats, four float32 for points and colours, a
// uint32 length and the bytes for texts, the int32 reference handle for references, and for a
// bitmap a uint32 1 followed by the picture's file name as a text (or a uint32 0 without a
// picture; 0xFFFFFFFF, as older blocks saved it, reads as none too).
#include "standins/host/IParamBlock2.h"
#include "standins/host/PBBitmap.h"
#include "standins/host/ParamBlockKinds.h"
#include "standins/host/SaveLoad.h"

using namespace pb2detail;

namespace {

constexpr USHORT kHeaderChunk = 0x0001;
constexpr USHORT kParamChunk = 0x0002;
constexpr uint32_t kFormatVersion = 1;
constexpr uint32_t kEmptyReference = 0xFFFFFFFF;

template <class T> IOResult put(ISave* s, T v) {
    ULONG n = 0;
    return s->Write(&v, sizeof v, &n);
}

IOResult putText(ISave* s, const std::string& text) {
    IOResult w = put(s, uint32_t(text.size()));
    ULONG n = 0;
    return w == IO_OK ? s->Write(text.data(), ULONG(text.size()), &n) : w;
}

template <class T> IOResult get(ILoad* l, T& v, size_t& used) {
    ULONG n = 0;
    IOResult r = l->Read(&v, sizeof v, &n);
    used += n;
    return r;
}

// Reads one parameter chunk's values, counting the bytes used so that no length taken from the
// chunk can reach past it.
class ParamChunkReader {
public:
    explicit ParamChunkReader(ILoad* iload) : iload_(iload), length_(iload->CurChunkLength()) {}

    template <class T> IOResult get(T& v) { return ::get(iload_, v, used_); }
    // Bytes of the chunk not read yet.
    size_t left() const { return length_ - used_; }

    // One value of the kind.
    IOResult value(Kind k, PB2Value& v) {
        switch (k) {
        case K_INT:
            return intValue(v);
        case K_FLOAT:
            return get(v.f);
        case K_POINT:
            return pointValue(v);
        case K_STRING:
            return text(v.s);
        case K_BITMAP:
            return bitmapValue(v);
        default:
            return referenceValue(v);
        }
    }

private:
    IOResult intValue(PB2Value& v) {
        int32_t x = 0;
        IOResult r = get(x);
        v.i = x;
        return r;
    }

    IOResult pointValue(PB2Value& v) {
        float f[4];
        ULONG n = 0;
        IOResult r = iload_->Read(f, sizeof f, &n);
        used_ += n;
        v.p = Point3(f[0], f[1], f[2]);
        v.a = f[3];
        return r;
    }

    IOResult text(std::string& s) {
        uint32_t n = 0;
        if (get(n) != IO_OK || n > left())
            return IO_ERROR;
        s.assign(n, '\0');
        ULONG got = 0;
        IOResult r = n ? iload_->Read(s.data(), n, &got) : IO_OK;
        used_ += got;
        return r == IO_OK && got != n ? IO_ERROR : r;
    }

    IOResult bitmapValue(PB2Value& v) {
        uint32_t present = 0;
        if (get(present) != IO_OK)
            return IO_ERROR;
        // Blocks saved before bitmaps were kept wrote an empty reference handle (-1) here.
        if (present == 0 || present == kEmptyReference)
            return IO_OK;
        if (present != 1)
            return IO_ERROR;
        std::string name;
        if (text(name) != IO_OK)
            return IO_ERROR;
        v.bmp = std::make_shared<PBBitmap>();
        v.bmp->bi.SetName(name.c_str());
        return IO_OK;
    }

    IOResult referenceValue(PB2Value& v) {
        int32_t handle = -1;
        IOResult r = get(handle);
        v.r = iload_->GetRefTarget(handle);
        return r;
    }

    ILoad* iload_;
    size_t length_;
    size_t used_ = 0;
};

// Whether the value and keyCount keys can be in what is left of the chunk, judged before
// anything is allocated: fixed-size values exactly, texts by their length words.
bool valuesFit(Kind k, uint32_t keyCount, size_t left) {
    const size_t valueSize = k == K_POINT ? 16 : 4;
    if (k != K_STRING && k != K_BITMAP &&
        (size_t(keyCount) + 1) * valueSize + size_t(keyCount) * 4 > left)
        return false;
    return !(k == K_STRING && size_t(keyCount) * 8 > left);
}

} // namespace

IOResult IParamBlock2::Save(ISave* isave) {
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
        isave->BeginChunk(kParamChunk);
        IOResult r = put(isave, int16_t(d.ID));
        if (r == IO_OK)
            r = put(isave, int32_t(d.type));
        if (r == IO_OK)
            r = put(isave, uint32_t(isRef(k) || k == K_BITMAP ? 0 : tr.keys.size()));
        auto value = [&](const PB2Value& v) {
            switch (k) {
            case K_INT:
                return put(isave, int32_t(v.i));
            case K_FLOAT:
                return put(isave, v.f);
            case K_POINT: {
                const float f[4] = {v.p.x, v.p.y, v.p.z, v.a};
                ULONG n = 0;
                return isave->Write(f, sizeof f, &n);
            }
            case K_STRING:
                return putText(isave, v.s);
            case K_BITMAP: {
                IOResult w = put(isave, uint32_t(v.bmp ? 1 : 0));
                return w == IO_OK && v.bmp ? putText(isave, v.bmp->bi.Name()) : w;
            }
            default:
                return put(isave, int32_t(isave->GetRefID(asRef(v.r))));
            }
        };
        if (r == IO_OK)
            r = value(tr.value);
        if (!isRef(k) && k != K_BITMAP)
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
        if (iload->CurChunkID() == kParamChunk && loadParam(iload) != IO_OK)
            return IO_ERROR;
        // Header and unknown chunks need nothing; closing skips what was not read.
        if (iload->CloseChunk() != IO_OK)
            return IO_ERROR;
    }
}

IOResult IParamBlock2::loadParam(ILoad* iload) {
    ParamChunkReader in(iload);
    int16_t id = 0;
    int32_t type = 0;
    uint32_t keyCount = 0;
    if (in.get(id) != IO_OK || in.get(type) != IO_OK || in.get(keyCount) != IO_OK)
        return IO_ERROR;
    const int i = IDtoIndex(id);
    const Kind stored = kindOf(type);
    if (i < 0 || stored == K_NONE || stored != kindOf(def(i).type))
        return IO_OK; // a parameter this block no longer has, or of another kind: skipped
    const Kind k = stored;
    if ((isRef(k) || k == K_BITMAP) && keyCount != 0)
        return IO_ERROR;
    if (!valuesFit(k, keyCount, in.left()))
        return IO_ERROR;

    Track tr;
    tr.value = def(i).def;
    tr.value.r = nullptr;
    if (in.value(k, tr.value) != IO_OK)
        return IO_ERROR;
    for (uint32_t n = 0; n < keyCount; ++n) {
        int32_t t = 0;
        PB2Value v;
        if (in.get(t) != IO_OK || in.value(k, v) != IO_OK)
            return IO_ERROR;
        tr.keys[t] = v;
    }
    if (isRef(k)) {
        ReplaceReference(i, checkedRef(k, asRef(tr.value.r)));
        return IO_OK;
    }
    tracks_[size_t(i)] = std::move(tr);
    return IO_OK;
}
