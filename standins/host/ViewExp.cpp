/*
 * Maps each known UI-colour query to a fixed RGB triple in 0..1 and any other query to black. It
 * keeps no state, so each query always gives the same colour.
 */
#include "standins/host/ViewExp.h"

Point3 GetUIColor(int which) {
    switch (which) {
    case COLOR_SELECTION:
        return Point3(1.0f, 1.0f, 1.0f);
    case COLOR_FREEZE:
        return Point3(0.6f, 0.6f, 0.6f);
    case COLOR_LIGHT_OBJ:
        return Point3(1.0f, 1.0f, 0.0f);
    case COLOR_CAMERA_OBJ:
        return Point3(0.0f, 0.6f, 0.9f);
    case COLOR_TARGET_LINE:
        return Point3(0.3f, 0.3f, 1.0f);
    case COLOR_CAMERA_CONE:
        return Point3(0.5f, 0.5f, 1.0f);
    default:
        return Point3(0.0f, 0.0f, 0.0f);
    }
}
