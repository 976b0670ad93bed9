/*
 * Stores the scene unit as a length in metres, starting at one inch, and converts it to and from
 * unit types through a table of metres per unit.
 */
#include "standins/host/Units.h"

namespace {

double metresPerUnit = 0.0254;

// Metres in one unit of each type.
double metresIn(int type) {
    switch (type) {
    case UNITS_INCHES:
        return 0.0254;
    case UNITS_FEET:
        return 0.3048;
    case UNITS_MILES:
        return 1609.344;
    case UNITS_MILLIMETERS:
        return 0.001;
    case UNITS_CENTIMETERS:
        return 0.01;
    case UNITS_METERS:
        return 1.0;
    case UNITS_KILOMETERS:
        return 1000.0;
    default:
        return 0.0;
    }
}

} // namespace

double GetMasterScale(int type) {
    const double m = metresIn(type);
    // At the default of 0.0254 m, inches give 1 and millimetres give 25.4.
    return m > 0.0 ? metresPerUnit / m : 0.0;
}

void SetMasterScale(int type, double length) {
    const double m = metresIn(type);
    // Setting 2 in feet stores 0.6096 m.
    if (m > 0.0 && length > 0.0)
        metresPerUnit = length * m;
}
