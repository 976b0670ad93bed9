/*
 * Implements the test camera source. The constructor fills the parameter table with defaults. Each
 * read logs its (id, time) pair, then answers from a registered animation, or else from the table.
 * readTimes filters that log so tests can check when the code under test sampled a parameter.
 */
#include "FakeCameraSource.h"

#include <gtest/gtest.h>

using namespace QUtils;

namespace cameratest {

FakeCameraSource::FakeCameraSource() {
    // Every parameter the camera code reads needs an entry here or an animation, or the read fails
    // the running test.
    values = {
        {kCameraFilmWidth, 36.0f},
        {kCameraFocalLength, 40.0f},
        {kCameraFNumber, 8.0f},
        {kCameraZoomFactor, 1.0f},
        {kCameraDistortion, 0.0f},
        {kCameraTargetDistance, 200.0f},
        {kCameraFocusDistance, 200.0f},
        {kCameraSpecifyFocus, 0.0f},
        {kCameraDofDisplayThresh, 0.001f},
        {kCameraExposure, 1.0f},
        {kCameraVignetting, 1.0f},
        {kCameraShutterSpeed, 200.0f},
        {kCameraType, 0.0f},
        {kCameraShutterAngle, 180.0f},
        {kCameraLatency, 0.0f},
        {kCameraISO, 100.0f},
        {kCameraShutterOffset, 0.0f},
        {kCameraLensShift, 0.0f},
        {kCameraUseBlades, 0.0f},
        {kCameraBladesNumber, 5.0f},
        {kCameraBladesRotation, 0.0f},
        {kCameraCenterBias, 0.0f},
        {kCameraAnisotropy, 0.0f},
        {kCameraUseDof, 0.0f},
        {kCameraUseMoblur, 0.0f},
        {kCameraSubdivs, 6.0f},
        {kCameraDistortionType, 0.0f},
        {kCameraLensShiftAuto, 0.0f},
        {kCameraClipOn, 0.0f},
        {kCameraClipNear, 0.0f},
        {kCameraClipFar, 1000.0f},
        {kCameraVignettingAmount, 1.0f},
    };
}

float FakeCameraSource::value(int id, int time) const {
    // Logged before the lookup, so animated reads and reads that fail still show up in readTimes.
    reads.emplace_back(id, time);
    // An animation takes precedence over the table; set() erases the animation, so a value set
    // later is used again.
    if (auto a = animated.find(id); a != animated.end())
        return a->second(time);
    auto v = values.find(id);
    if (v == values.end()) {
        // A nonfatal gtest failure: the test keeps running with 0 as the value.
        ADD_FAILURE() << "parameter " << id << " has no value";
        return 0.0f;
    }
    return v->second;
}

// Scans the whole log in order and keeps duplicates: reads of one id at 0, 320 and 0 give {0, 320,
// 0}.
std::vector<int> FakeCameraSource::readTimes(int id) const {
    std::vector<int> times;
    for (const auto& [param, time] : reads)
        if (param == id)
            times.push_back(time);
    return times;
}

} // namespace cameratest
