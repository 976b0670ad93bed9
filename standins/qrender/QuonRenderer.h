#pragma once
// The renderer as the host knows it, as far as plug-ins ask it for something: its exposure
// interface, found under QUON_EXPOSURE_INTERFACE_ID, whose two flags choose how cameras and
// skies scale exposure and luminance. Callers that find no such interface take 0 and 1.
#include "standins/host/Animatable.h"

namespace QUtils {

inline const Interface_ID QUON_EXPOSURE_INTERFACE_ID(0x08c17f84, 0x1747358c);

class QuonExposureInterface : public BaseInterface {
public:
    Interface_ID GetID() override { return QUON_EXPOSURE_INTERFACE_ID; }
    BYTE exposureModeFlag = 0;
    BYTE photometricScaleFlag = 1;
};

class QuonRenderer : public Animatable {
public:
    using Animatable::GetInterface;
    // The exposure interface for its id while answersExposure is set; none otherwise.
    BaseInterface* GetInterface(Interface_ID id) override;

    QuonExposureInterface exposure;
    bool answersExposure = true;
};

} // namespace QUtils
