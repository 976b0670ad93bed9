#pragma once
// Internal to the parameter blocks: the kinds of stored value behind the parameter types.
#include <cstdint>

#include "standins/host/INode.h"
#include "standins/host/IParamBlock2.h"
#include "standins/host/Texmap.h"

namespace pb2detail {

enum Kind { K_NONE, K_INT, K_FLOAT, K_POINT, K_STRING, K_TEXMAP, K_MTL, K_NODE, K_BITMAP };

inline Kind kindOf(int type) {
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
    case TYPE_BITMAP:
        return K_BITMAP;
    default:
        return K_NONE;
    }
}

// A float read or stored as an integer: toward zero as the cast does, saturated at the
// integer's limits, NaN as 0 (the cast itself is undefined there, and values that plug-ins
// must guard against are set into blocks on purpose).
inline int floatToInt(float f) {
    if (!(f == f))
        return 0;
    if (f >= 2147483648.0f)
        return INT32_MAX;
    if (f < -2147483648.0f)
        return INT32_MIN;
    return int(f);
}

inline bool isRef(Kind k) {
    return k == K_TEXMAP || k == K_MTL || k == K_NODE;
}

// Whether a value of kind `asked` may be read from or written to a parameter of kind `k`:
// the same kind, or integers and floats for each other.
inline bool compatible(Kind k, Kind asked) {
    return k == asked || (k == K_INT && asked == K_FLOAT) || (k == K_FLOAT && asked == K_INT);
}

inline ReferenceTarget* asRef(void* r) {
    return static_cast<ReferenceTarget*>(r);
}

// A reference of the right class for the parameter kind, or none.
inline ReferenceTarget* checkedRef(Kind k, ReferenceTarget* t) {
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

} // namespace pb2detail
