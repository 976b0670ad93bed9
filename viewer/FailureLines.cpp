/*
 * Builds the console lines for failed loads, saves and sample indexing, and picks the message-box
 * text of a failed load.
 */
#include "viewer/FailureLines.h"

#include "viewer/ViewerMenu.h"

namespace lumascope {

namespace {

std::string failureLine(const char* verb, const std::string& fileName, IrradianceMap* map) {
    const char* reason = map ? QUtils::irradianceMapFailureReason(map) : "";
    // A null map means none could be made, so memory is blamed, while a map with no reason gives
    // "unknown reason". Example: saving "out.map" with no map gives lumascope: cannot save
    // "out.map": not enough memory.
    if (!*reason)
        reason = map ? "unknown reason" : "not enough memory";
    return std::string("lumascope: cannot ") + verb + " \"" + fileName + "\": " + reason + "\n";
}

} // namespace

std::string loadFailureLine(const std::string& fileName, IrradianceMap* map) {
    return failureLine("load", fileName, map);
}

std::string saveFailureLine(const std::string& fileName, IrradianceMap* map) {
    return failureLine("save", fileName, map);
}

std::string buildFailureLine(const std::string& fileName, const char* reason) {
    return std::string("lumascope: cannot index the samples of \"") + fileName +
           "\": not enough memory: " + reason + "\n";
}

const char* loadFailureText(IrradianceMap* map, int code) {
    // A null map or the out-of-memory code gives the memory text; any other code gives the
    // unrecognised-format text.
    return !map || code == kIrradianceOutOfMemory ? kOutOfMemoryText : kUnrecognizedFormatText;
}

} // namespace lumascope
