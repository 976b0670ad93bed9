/*
 * Counts calls to the two init functions in atomics and remembers the last module handle. Tests
 * read them through ControlsRecord, and Clear sets all three back to zero and null.
 */
#include "standins/host/Controls.h"

#include <atomic>

namespace {
std::atomic<int> customInits{0};
std::atomic<int> commonInits{0};
std::atomic<HINSTANCE> lastInstance{nullptr};
} // namespace

void InitCustomControls(HINSTANCE hInst) {
    ++customInits;
    // Each call overwrites the handle, so only the latest module is remembered.
    lastInstance = hInst;
}

void InitCommonControls() {
    ++commonInits;
}

namespace ControlsRecord {
int CustomControlsInits() {
    return customInits;
}
int CommonControlsInits() {
    return commonInits;
}
HINSTANCE LastCustomControlsInstance() {
    return lastInstance;
}
void Clear() {
    customInits = 0;
    commonInits = 0;
    lastInstance = nullptr;
}
} // namespace ControlsRecord
