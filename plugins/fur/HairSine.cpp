/*
 * Forwards straight to std::sin, the stream's only sine.
 */
#include "plugins/fur/HairSine.h"

#include <cmath>

namespace QUtils {

double hairStreamSine(double a) {
    return std::sin(a);
}

} // namespace QUtils
