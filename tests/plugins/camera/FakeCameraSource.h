#pragma once
// A camera object for tests: parameter values from a table (the block's defaults unless a test
// sets them), optionally animated by a function of time, plus fixed host settings. Every read is
// logged with its time.
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "plugins/camera/CameraSource.h"

namespace cameratest {

class FakeCameraSource : public QUtils::CameraSource {
public:
    FakeCameraSource();

    void set(int id, float value) {
        values[id] = value;
        animated.erase(id);
    }
    void animate(int id, std::function<float(int)> f) { animated[id] = std::move(f); }

    int paramInt(int id, int time) const override { return static_cast<int>(value(id, time)); }
    float paramFloat(int id, int time) const override { return value(id, time); }
    QUtils::CameraColor paramColor(int id, int time) const override {
        reads.emplace_back(id, time);
        return whiteBalance;
    }
    double masterScaleMetres() const override { return masterScale; }
    int frameRate() const override { return fps; }
    int ticksPerFrame() const override { return tpf; }
    bool rendererExposureFlags(bool& exposureMode, bool& photometricScale) const override {
        exposureMode = rendererExposureMode;
        photometricScale = rendererPhotometricScale;
        return hasRenderer;
    }
    bool toneOperatorPhysicalScale(int, float& scale) const override {
        scale = physicalScale;
        return hasToneOperator;
    }
    void notifyRenderingChanged() override { ++notifications; }

    // Times at which a parameter was read, in order.
    std::vector<int> readTimes(int id) const;

    std::map<int, float> values;
    std::map<int, std::function<float(int)>> animated;
    QUtils::CameraColor whiteBalance{1.0f, 1.0f, 1.0f};
    double masterScale = 1.0; // one scene unit is a metre
    int fps = 30;
    int tpf = 160;
    bool hasRenderer = true;
    bool rendererExposureMode = false;
    bool rendererPhotometricScale = true;
    bool hasToneOperator = false;
    float physicalScale = 1500.0f;
    int notifications = 0;
    mutable std::vector<std::pair<int, int>> reads;

private:
    float value(int id, int time) const;
};

} // namespace cameratest
