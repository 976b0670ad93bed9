#pragma once
// The scene's system units: the master scale (the length of one scene unit) asked in a unit
// type, settable for tests. The default is one inch a unit.
constexpr int UNITS_INCHES = 0;
constexpr int UNITS_FEET = 1;
constexpr int UNITS_MILES = 2;
constexpr int UNITS_MILLIMETERS = 3;
constexpr int UNITS_CENTIMETERS = 4;
constexpr int UNITS_METERS = 5;
constexpr int UNITS_KILOMETERS = 6;

// The length of one scene unit in the given unit type; 0 for an unknown type.
double GetMasterScale(int type);
// Sets the length of one scene unit in the given unit type (ignored for an unknown type or a
// length that is not positive).
void SetMasterScale(int type, double length);
