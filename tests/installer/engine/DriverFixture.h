#pragma once
// Shared set-up of the page runner, install driver and uninstall tests: an installer with
// scripted platform operations whose temporary names lie in the test's folder, loaded with a
// payload archive and a parsed description, and a recording front end.
#include "installer/engine/records/RunFolder.h"

#include "ArchiveBuilder.h"
#include "RecordingUiHandler.h"
#include "ScriptedInstaller.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qktest {

class DriverInstaller : public ScriptedInstaller {
public:
    std::string folder;
    int tempNames = 0;
    // makeTempFileName fails from this call on (0-based); -1 never.
    int tempNameFailsAt = -1;

    // The run folder lies in the test's folder; failing makes it unavailable.
    bool runFolderFails = false;
    bool getRunFolder(const char* productName, RunFolder& run, std::string* problem) override {
        if (runFolderFails) {
            *problem = "no folder for the test";
            return false;
        }
        const std::string saved = getenv("XDG_STATE_HOME") ? getenv("XDG_STATE_HOME") : "";
        setenv("XDG_STATE_HOME", (folder + "/state").c_str(), 1);
        const bool made = makeRunFolder(productName, run, problem);
        setenv("XDG_STATE_HOME", saved.c_str(), 1);
        return made;
    }

    int makeTempFileName(char* buffer, int size) override {
        if (tempNameFailsAt >= 0 && tempNames >= tempNameFailsAt)
            return -1;
        const std::string name = folder + "/tmp" + std::to_string(tempNames++) + ".tmp";
        if (static_cast<int>(name.size()) >= size)
            return -1;
        std::memcpy(buffer, name.c_str(), name.size() + 1);
        writeFile(name, ""); // made as the system makes temporary names
        return 0;
    }
};

class DriverTest : public ::testing::Test {
protected:
    DriverTest() { installer.folder = dir.path(); }

    // Loads an archive with these entries (key, content) and the description.
    void load(const std::string& description,
              const std::vector<std::pair<std::string, std::string>>& entries = {}) {
        ArchiveBuilder builder;
        for (const auto& [key, content] : entries)
            builder.entry(key, content);
        const std::string path = dir.file("payload.bin");
        writeFile(path, builder.end().str());
        ASSERT_EQ(installer.loadPayloadArchive(path.c_str(), 0, 0), 0);
        parse(description, false);
    }

    // Parses the description and builds its tables as the run operation does.
    void parse(const std::string& description, bool uninstalling) {
        installer.description().document().parseXml(description.c_str());
        installer.description().readFileSets(installer.archive());
        installer.description().readPages(uninstalling);
        installer.description().readFields(uninstalling);
    }

    // Opens an action log for reading as the uninstall mode does.
    void openLog(const std::string& path) {
        ASSERT_EQ(installer.loadPayloadArchive(path.c_str(), 0, 1), 0);
    }

    std::string p(const std::string& name) const { return dir.file(name); }

    TempDir dir;
    DriverInstaller installer;
    RecordingUiHandler ui;
};

} // namespace qktest
