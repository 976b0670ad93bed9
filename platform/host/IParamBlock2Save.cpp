// Saving and loading parameter blocks: a header chunk, then one chunk a parameter holding its
// id, type, key count, value and keys. Every count and length is checked against the chunk
// before anything is read or allocated.
//
// Values: int32 for integers, float32 for floats, four float32 for points and colours, a
// uint32 length and the bytes for texts, the int32 reference handle for references, and for a
// bitmap a uint32 1 followed by the picture's file name as a text (or a uint32 0 without a
// picture; 0xFFFFFFFF, as older blocks saved it, reads as none too).
#include "platform/host/IParamBlock2.h"
#include "platform/host/PBBitmap.h"
#include "platform/host/ParamBlockKinds.h"
#include "platform/host/SaveLoad.h"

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
    if (i < 0 || stored == K_NONE || stored != kindOf(def(i).type))
        return IO_OK; // a parameter this block no longer has, or of another kind: skipped
    const Kind k = stored;
    if ((isRef(k) || k == K_BITMAP) && keyCount != 0)
        return IO_ERROR;
    // Fixed-size values must fit in the chunk before anything is allocated.
    const size_t valueSize = k == K_POINT ? 16 : 4;
    if (k != K_STRING && k != K_BITMAP &&
        (size_t(keyCount) + 1) * valueSize + size_t(keyCount) * 4 > length - used)
        return IO_ERROR;
    if (k == K_STRING && size_t(keyCount) * 8 > length - used)
        return IO_ERROR;

    auto text = [&](std::string& s) -> IOResult {
        uint32_t n = 0;
        if (get(iload, n, used) != IO_OK || n > length - used)
            return IO_ERROR;
        s.assign(n, '\0');
        ULONG got = 0;
        IOResult r = n ? iload->Read(s.data(), n, &got) : IO_OK;
        used += got;
        return r == IO_OK && got != n ? IO_ERROR : r;
    };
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
        case K_STRING:
            return text(v.s);
        case K_BITMAP: {
            uint32_t present = 0;
            if (get(iload, present, used) != IO_OK)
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
        default: {
            int32_t handle = -1;
            IOResult r = get(iload, handle, used);
            v.r = iload->GetRefTarget(handle);
            return r;
        }
        }
    };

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
        tr.keys[t] = v;
    }
    if (isRef(k)) {
        ReplaceReference(i, checkedRef(k, asRef(tr.value.r)));
        return IO_OK;
    }
    tracks_[size_t(i)] = std::move(tr);
    return IO_OK;
}
