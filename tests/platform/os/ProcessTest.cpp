#include "platform/os/Process.h"
#include "platform/os/LastError.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace os;

namespace {

class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        out = dir.file("probe.txt");
        ::setenv("QK_PROBE_OUT", out.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("QK_PROBE_OUT");
        setDocumentOpener({"xdg-open"});
    }
    // Waits for the probe and answers what it wrote.
    std::string probeOutput(ProcessId id) {
        int code = -1;
        EXPECT_TRUE(waitForProcess(id, 10000, &code));
        EXPECT_EQ(code, 7);
        return qktest::readFile(out);
    }
    std::string cwd() const { return std::filesystem::current_path().string(); }

    qktest::TempDir dir;
    std::string out;
    const std::string probe = SPAWN_PROBE_PATH;
};

TEST_F(ProcessTest, CommandLineArgumentsArriveWhole) {
    // Shell syntax means nothing: no shell ever sees the line.
    const std::string line = "\"" + probe + "\"-a=\"x y\" $HOME `id` ;rm \"q\\\"uote\"";
    ProcessId id = 0;
    ASSERT_TRUE(startProcess(line.c_str(), nullptr, &id));
    EXPECT_EQ(probeOutput(id), cwd() + "\n-a=x y\n$HOME\n`id`\n;rm\nq\"uote\n");
}

TEST_F(ProcessTest, WorkingDirectoryAndBackslashPaths) {
    std::string windowsStyle = probe;
    for (char& c : windowsStyle) {
        if (c == '/')
            c = '\\';
    }
    ProcessId id = 0;
    ASSERT_TRUE(startProgram({windowsStyle, "C:\\kept\\as\\is"}, dir.path().c_str(), &id));
    EXPECT_EQ(probeOutput(id),
              std::filesystem::canonical(dir.path()).string() + "\nC:\\kept\\as\\is\n");
}

TEST_F(ProcessTest, FailuresAreReported) {
    EXPECT_FALSE(startProgram({dir.file("missing-program")}, nullptr, nullptr));
    EXPECT_EQ(getLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(startProgram({"qk-no-such-program-anywhere"}, nullptr, nullptr));
    EXPECT_FALSE(startProgram({}, nullptr, nullptr));
    EXPECT_FALSE(startProcess("   ", nullptr, nullptr));
    EXPECT_FALSE(startProgram({probe}, dir.file("no-such-dir").c_str(), nullptr));
    EXPECT_EQ(getLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(qktest::fileExists(out));
}

TEST_F(ProcessTest, DocumentsGoToTheOpener) {
    EXPECT_EQ(documentOpener(), std::vector<std::string>{"xdg-open"});
    setDocumentOpener({probe, "--open"});
    ProcessId id = 0;
    ASSERT_TRUE(openDocument("C:\\docs\\read me.txt", &id));
    EXPECT_EQ(probeOutput(id), cwd() + "\n--open\nC:/docs/read me.txt\n");
    EXPECT_FALSE(openDocument("", nullptr));
    setDocumentOpener({dir.file("no-opener")});
    EXPECT_FALSE(openDocument("x.txt", nullptr));
}

TEST_F(ProcessTest, WaitingForAProcessThatIsNotAChild) {
    int code = 0;
    EXPECT_FALSE(waitForProcess(1, 10, &code));
}

} // namespace
