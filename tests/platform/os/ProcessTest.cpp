/*
 * Starts the SPAWN_PROBE_PATH program through the os process functions and checks what it reports.
 * Each test points QK_PROBE_OUT at a file in a fresh temporary folder. The probe writes its
 * working directory and then its arguments, one per line, and exits with 7. probeOutput waits for
 * it and reads that file. The cases cover command lines split without a shell, backslash paths,
 * reported failures, the document opener and the ownership and mode checks that
 * startTrustedProgram makes before it runs anything.
 */
#include "platform/os/Process.h"
#include "platform/os/LastError.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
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
        // Puts the opener back to the value DocumentsGoToTheOpener expects as the default, so a
        // change made by one test does not reach the next.
        setDocumentOpener({"xdg-open"});
    }
    // Waits for the probe and answers what it wrote.
    std::string probeOutput(ProcessId id) {
        int code = -1;
        // Exit code 7 shows that the probe ran to its end, not that it failed early; 10000 ms
        // bounds the wait if it hangs.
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
    // The program name ends at its closing quote even though -a= follows with no space. "x y"
    // stays one argument without its quotes, \" gives a literal quote, and $HOME, `id` and ;rm
    // pass through unchanged.
    EXPECT_EQ(probeOutput(id), cwd() + "\n-a=x y\n$HOME\n`id`\n;rm\nq\"uote\n");
}

TEST_F(ProcessTest, WorkingDirectoryAndBackslashPaths) {
    // Every '/' becomes '\\', so startProgram must turn the path back before it can find the
    // program; the second argument shows that arguments are not converted.
    std::string windowsStyle = probe;
    for (char& c : windowsStyle) {
        if (c == '/')
            c = '\\';
    }
    ProcessId id = 0;
    ASSERT_TRUE(startProgram({windowsStyle, "C:\\kept\\as\\is"}, dir.path().c_str(), &id));
    // The working directory is compared in canonical form, because the probe reports a resolved
    // path rather than dir.path() as it was written.
    EXPECT_EQ(probeOutput(id),
              std::filesystem::canonical(dir.path()).string() + "\nC:\\kept\\as\\is\n");
}

TEST_F(ProcessTest, FailuresAreReported) {
    EXPECT_FALSE(startProgram({dir.file("missing-program")}, nullptr, nullptr));
    // A missing program sets ERROR_FILE_NOT_FOUND, while a missing working directory below sets
    // ERROR_PATH_NOT_FOUND, so callers can tell which one was missing.
    EXPECT_EQ(getLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(startProgram({"qk-no-such-program-anywhere"}, nullptr, nullptr));
    EXPECT_FALSE(startProgram({}, nullptr, nullptr));
    EXPECT_FALSE(startProcess("   ", nullptr, nullptr));
    EXPECT_FALSE(startProgram({probe}, dir.file("no-such-dir").c_str(), nullptr));
    EXPECT_EQ(getLastError(), ERROR_PATH_NOT_FOUND);
    // No failed start ran the probe, so it wrote no output file.
    EXPECT_FALSE(qktest::fileExists(out));
}

TEST_F(ProcessTest, DocumentsGoToTheOpener) {
    EXPECT_EQ(documentOpener(), std::vector<std::string>{"xdg-open"});
    setDocumentOpener({probe, "--open"});
    ProcessId id = 0;
    ASSERT_TRUE(openDocument("C:\\docs\\read me.txt", &id));
    // The opener's own arguments come first. The document path has its backslashes turned into
    // '/', and its space stays inside one argument.
    EXPECT_EQ(probeOutput(id), cwd() + "\n--open\nC:/docs/read me.txt\n");
    // An empty document name fails, and so does an opener that cannot be found.
    EXPECT_FALSE(openDocument("", nullptr));
    setDocumentOpener({dir.file("no-opener")});
    EXPECT_FALSE(openDocument("x.txt", nullptr));
}

// A program is started as trusted only when no other user could have put it, or anything on
// its way, there; what was checked is what runs (a script too, read through its descriptor).
TEST_F(ProcessTest, TrustedProgramsAreOnlyThoseNoOtherUserCouldHavePut) {
    namespace fs = std::filesystem;
    // Only root can chown files to uid 65534, so the foreign cases are skipped otherwise.
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        unsigned folderMode;
        unsigned programMode;
        bool foreignFolder; // the folder belongs to uid 65534 (root only)
        bool foreignProgram;
        const char* problem; // "" when it starts; else the reason after the path
    };
    const Case cases[] = {
        {"private", 0755, 0755, false, false, ""},
        {"sticky", 01777, 0755, false, false, ""},
        {"program-shared", 0755, 0777, false, false, " can be written by other users"},
        {"program-group", 0755, 0775, false, false, " can be written by other users"},
        {"not-executable", 0755, 0644, false, false, " is not executable"},
        {"folder-shared", 0777, 0755, false, false, " can be written by other users"},
        {"folder-foreign", 0755, 0755, true, false, " belongs to another user"},
        {"program-foreign", 0755, 0755, false, true, " belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if ((c.foreignFolder || c.foreignProgram) && !root) {
            std::fprintf(stderr, "not root: no file of another user can be made (%s)\n", c.name);
            continue;
        }
        const std::string folder = dir.file(c.name);
        const std::string program = folder + "/program";
        fs::create_directory(folder);
        fs::copy_file(probe, program);
        ASSERT_EQ(::chmod(program.c_str(), c.programMode), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        if (c.foreignFolder) {
            ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        }
        if (c.foreignProgram) {
            ASSERT_EQ(::chown(program.c_str(), 65534, 65534), 0);
        }
        // The previous case's output is removed, so the fileExists check below reflects only this
        // case.
        fs::remove(out);
        std::string why = "untouched";
        ProcessId id = 0;
        const bool started = startTrustedProgram({program, "--x"}, nullptr, &id, &why);
        // An empty problem means the start must succeed and the probe must run with the --x
        // argument.
        if (*c.problem == '\0') {
            ASSERT_TRUE(started) << why;
            EXPECT_EQ(probeOutput(id), cwd() + "\n--x\n");
            continue;
        }
        EXPECT_FALSE(started);
        // Folder faults name the folder and all others name the program. For example,
        // folder-shared gives "the folder <dir>/folder-shared can be written by other users". The
        // sticky 01777 folder is accepted.
        const std::string expected = c.foreignFolder || c.folderMode == 0777
                                         ? "the folder " + folder + c.problem
                                         : "the program " + program + c.problem;
        EXPECT_EQ(why, expected);
        EXPECT_FALSE(qktest::fileExists(out));
    }
    // A script runs through its descriptor as well; a link on the way is resolved first.
    const std::string script = dir.file("private/script");
    qktest::writeFile(script, "#!/bin/sh\necho \"script $*\" >\"$QK_PROBE_OUT\"\nexit 7\n");
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    // link points at private, so the script is reached through a symbolic link that has to be
    // resolved before the checks.
    fs::create_directory_symlink(dir.file("private"), dir.file("link"));
    std::string why;
    ProcessId id = 0;
    ASSERT_TRUE(startTrustedProgram({dir.file("link/script"), "a", "b"}, nullptr, &id, &why))
        << why;
    EXPECT_EQ(probeOutput(id), "script a b\n");
    // Only an absolute path names one program.
    EXPECT_FALSE(startTrustedProgram({"program"}, nullptr, nullptr, &why));
    EXPECT_EQ(why, "the program program is not named by an absolute path");
    EXPECT_FALSE(startTrustedProgram({dir.file("missing")}, nullptr, nullptr, &why));
    EXPECT_EQ(why, "the program " + dir.file("missing") + " cannot be found");
}

TEST_F(ProcessTest, WaitingForAProcessThatIsNotAChild) {
    int code = 0;
    // Process 1 is not a child of this test process, so the wait fails instead of waiting out its
    // 10 ms.
    EXPECT_FALSE(waitForProcess(1, 10, &code));
}

} // namespace
