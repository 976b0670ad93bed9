/*
 * Hair generation's trigonometry goes through the C library's std::sin and std::cos here.
 */
#include "plugins/fur/hair/HairSine.h"

#include <cmath>

namespace QUtils {

double hairStreamSine(double a) {
    return std::sin(a);
}

void hairFrameCosSin(float angle, float& cosine, float& sine) {
    cosine = std::cos(angle);
    sine = std::sin(angle);
}

} // namespace QUtils
