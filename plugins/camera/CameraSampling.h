#pragma once
// Evaluation of the camera's state at a host time, and its blend between the records taken
// across the shutter interval.
#include "plugins/camera/CameraSource.h"
#include "plugins/camera/CameraTimeSample.h"

namespace QUtils {

// The record at host time `time`: lens geometry in scene units, shutter length in frames by
// camera type, and the colour multiplier (exposure by aperture, shutter and ISO, times the
// white balance; exactly 1 with exposure off). The focus comes from target_distance at time 0
// unless specify_focus is on. Nothing infinite or undefined leaves it: a shutter that cannot be
// computed (unknown camera type, shutter speed 0) is 0 frames long, and a colour multiplier
// that cannot be is black.
CameraTimeSample evalCameraSample(const CameraSource& source, int time);

// The record at shutter fraction s in [0, 1] over `count` records taken evenly across the
// shutter: float fields blend linearly between neighbours, integer fields come from the earlier
// one. No records give a zero record.
CameraTimeSample interpolateCameraSample(const CameraTimeSample* records, int count, double s);

} // namespace QUtils
