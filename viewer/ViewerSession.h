#pragma once
// The program-wide state of one viewer run: the map on show, its file name and what the
// display thread has to do with it.
//
// Division in time between the two threads: from its start until it hands the fitted view
// to the main thread (ViewerController::onViewReady, posted through the platform), the
// display thread alone creates, fills, builds and measures the map. From then on only the
// main thread touches the map, until the message loop has ended and the display thread is
// told to quit; it then clears and deletes the map. The hand-over goes through the
// platform's task queue and the quit through DisplayThread's signal, both of which order
// the memory accesses of the two threads.
#include <string>

#include "irradiance/IrradianceMap.h"

namespace lumascope {

// The current file name is held like a 512-character buffer: at most 511 characters.
inline constexpr std::size_t kFileNameCapacity = 512;

struct ViewerSession {
    IrradianceMap* map = nullptr;
    std::string fileName;
    // 1: the display thread loads fileName; 0: the map is already filled and only needs
    // building (a merge from the command line).
    int loadFlag = 1;
    // The map the run was started to show could not be loaded: the run ends with the load
    // failure's code, as a batch load does. Written by the display thread before it hands the
    // view over, read once it has ended.
    bool startLoadFailed = false;

    void setFileName(const std::string& name) { fileName = clippedFileName(name); }
    static std::string clippedFileName(const std::string& name) {
        return name.substr(0, kFileNameCapacity - 1);
    }
};

// The parameters the viewer gives its maps: the factory defaults, with the neighbour
// pass of mode 2.
IrradianceMapParams viewerMapParams();

} // namespace lumascope
