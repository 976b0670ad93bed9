#pragma once
// A Windows installer over a registry, a folder and event names of the test's own.
#include "installer/windows/WindowsInstaller.h"

#include "RecordingUiHandler.h"
#include "TempDir.h"
#include "platform/os/Registry.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace qktest {

class WindowsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("QK_REGISTRY_ROOT", dir.file("registry").c_str(), 1);
        ::setenv("QK_EVENT_PREFIX", dir.prefix().c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("QK_REGISTRY_ROOT");
        ::unsetenv("QK_EVENT_PREFIX");
    }

    // The list lines the handler was given, as the recording shows them.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const std::string& call : ui.callsNamed("addListLine"))
            out.push_back(call.substr(std::string("addListLine(null, null, ").size(),
                                      call.size() - std::string("addListLine(null, null, ").size() -
                                          std::string(", 0, 0)").size()));
        return out;
    }

    TempDir dir;
    RecordingUiHandler ui;
};

} // namespace qktest
