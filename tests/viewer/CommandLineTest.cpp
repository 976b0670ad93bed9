// The command line of the lumascope program, run as a process without a display.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>

#include "ByteBuilder.h"
#include "FakeViewer.h"
#include "MemoryLimit.h"
#include "ProcessRunner.h"
#include "TempDir.h"

namespace lumascope {
namespace {

// Exact text the program prints on standard output when it shows its help. The table cases expect
// it, with exit code 1, for every help option and for each malformed command line.
const char* const kUsage =
    "Quon irradiance map viewer\n"
    "\n"
    "Usage:\n"
    "\n"
    "lumascope\n"
    "  opens a dialog for choosing an irradiance map\n"
    "\n"
    "lumascope <filename>\n"
    "  displays the specified irradiance map\n"
    "\n"
    "lumascope -load <filename> {-load <filename>} [-save <filename>] [-nodisplay]\n"
    "  merges the specified irradiance maps and writes them to the specified file\n"
    "\n"
    "lumascope -help\n"
    "  prints this help message\n"
    "\n";

// Progress output for adding a map of three samples. Each step starts with a carriage return, so a
// terminal redraws the same line. The steps are 1/3, 2/3 and 3/3 as percentages with two decimals,
// and the line ends with "done", trailing spaces and the only newline.
std::string progress3() {
    return "Adding samples...\rAdding samples...33.33\rAdding samples...66.66"
           "\rAdding samples...100.00\rAdding samples...done      \n";
}

// Progress output for a map of two samples, such as b: the steps 50.00 and 100.00, then done.
std::string progress2() {
    return "Adding samples...\rAdding samples...50.00"
           "\rAdding samples...100.00\rAdding samples...done      \n";
}

// Reads four bytes at offset as a host-order integer; memcpy avoids an unaligned read. The caller
// must keep offset + 4 within the string.
uint32_t u32At(const std::string& bytes, size_t offset) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

// Reads a float the same way as u32At, with the same precondition.
float f32At(const std::string& bytes, size_t offset) {
    float v = 0;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

// Each test gets a fresh temporary folder holding a, a current-format map of three samples, b, a
// version-1 map of two samples, and empty, a map of no samples. The path out is only named, not
// created.
class CommandLineTest : public testing::Test {
protected:
    CommandLineTest() {
        a = dir.file("a.qnmap");
        b = dir.file("b.qnmap");
        out = dir.file("out.qnmap");
        qktest::writeFile(a, test::mapFileBytes({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
        qktest::writeFile(b, test::mapFileBytesV1({{-1, -1, -1}, {-2, -2, -2}}));
        empty = dir.file("empty.qnmap");
        qktest::writeFile(empty, test::mapFileBytes({}));
    }

    // Runs the built program with the temporary folder as its working folder and returns its exit
    // code and both output streams.
    test::ProcessResult run(const std::vector<std::string>& args) {
        return test::runProcess(LUMASCOPE_PATH, args, dir.path());
    }

    qktest::TempDir dir;
    std::string a, b, out, empty;
};

// One row of the table test. stderrText defaults to empty, so a row that omits it expects nothing
// at all on standard error.
struct Case {
    const char* name;
    std::vector<std::string> args; // "@a", "@b", "@out", "@missing", "@unwritable" stand for files
    int exitCode;
    std::string stdoutText; // "@a" etc. are replaced here too
    std::string stderrText = "";
};

// Replaces every occurrence of each placeholder with its path. No key is a prefix of another, so
// the map's order of replacement cannot change the result.
std::string expand(std::string s, const std::map<std::string, std::string>& names) {
    for (const auto& [key, value] : names) {
        size_t pos;
        while ((pos = s.find(key)) != std::string::npos)
            s.replace(pos, key.size(), value);
    }
    return s;
}

TEST_F(CommandLineTest, ArgumentsGiveExitCodeAndExactOutput) {
    const std::map<std::string, std::string> names = {
        {"@a", a},
        {"@b", b},
        {"@out", out},
        {"@empty", empty},
        {"@missing", dir.file("missing.qnmap")},
        {"@unwritable", dir.file("no/such/folder/x.qnmap")}};
    // Exit codes are 1 for usage, 2 for a failed load, 3 for a failed save and 0 for success.
    // Arguments run in order, so a load before a bad option still prints its progress before the
    // usage text.
    const Case cases[] = {
        {"help alone", {"-help"}, 1, kUsage},
        {"--help alone", {"--help"}, 1, kUsage},
        {"-h alone", {"-h"}, 1, kUsage},
        {"help is no batch option", {"-help", "-nodisplay"}, 1, kUsage},
        {"unknown option",
         {"-load", "@a", "-bogus"},
         1,
         "Loaded file \"@a\"\n" + progress3() + kUsage},
        {"trailing load",
         {"-load", "@a", "-load"},
         1,
         "Loaded file \"@a\"\n" + progress3() + kUsage},
        {"trailing save",
         {"-load", "@a", "-save"},
         1,
         "Loaded file \"@a\"\n" + progress3() + kUsage},
        {"merge and save",
         {"-load", "@a", "-save", "@out", "-nodisplay"},
         0,
         "Loaded file \"@a\"\n" + progress3()},
        {"two merges",
         {"-load", "@a", "-load", "@b", "-save", "@out", "-nodisplay"},
         0,
         "Loaded file \"@a\"\n" + progress3() + "Loaded file \"@b\"\n" + progress2()},
        {"empty map: title and done line, no percentages",
         {"-load", "@empty", "-load", "@a", "-nodisplay"},
         0,
         "Loaded file \"@empty\"\nAdding samples...\rAdding samples...done      \n"
         "Loaded file \"@a\"\n" +
             progress3()},
        {"missing file",
         {"-load", "@a", "-load", "@missing", "-nodisplay"},
         2,
         "Loaded file \"@a\"\n" + progress3() + "Error loading file \"@missing\"\n",
         "lumascope: cannot load \"@missing\": cannot open it: no such file\n"},
        {"not a map",
         {"-load", "@out", "-nodisplay"},
         2,
         "Error loading file \"@out\"\n",
         "lumascope: cannot load \"@out\": unknown version 0x6B6E756A: not an irradiance map "
         "file\n"},
        {"unwritable save",
         {"-load", "@a", "-save", "@unwritable", "-nodisplay"},
         3,
         "Loaded file \"@a\"\n" + progress3() + "Error saving file '@unwritable'\n",
         "lumascope: cannot save \"@unwritable\": its folder does not exist\n"},
        {"nodisplay only", {"-nodisplay", "-nodisplay"}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets out to four bytes before every case. No case then sees a file left by the
        // previous one, and "not a map" loads exactly these bytes as an unknown version.
        qktest::writeFile(out, "junk");
        std::vector<std::string> args;
        for (const std::string& arg : c.args)
            args.push_back(expand(arg, names));
        test::ProcessResult r = run(args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, expand(c.stdoutText, names));
        EXPECT_EQ(r.err, expand(c.stderrText, names));
    }
}

// Damaged files: standard output and the exit code stay as they are, standard error says why.
TEST_F(CommandLineTest, EachDamagedFileGivesItsReasonOnStandardError) {
    // Same map file as a in the fixture, serving as the source for the cut-down cases.
    const std::string whole = test::mapFileBytes({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    // Cut after 12 + 2 × 84 = 180 bytes. By the expected reason, two whole records remain while
    // the header still counts 3.
    std::string countBeyond = whole.substr(0, 12 + 2 * 84);
    // The version is the first four bytes read little-endian, e.g. 12 34 56 78 gives 0x78563412.
    // Dropping the last 4 bytes leaves 80 of record 3's 84.
    const struct {
        const char* name;
        std::string bytes;
        bool folder;
        std::string reason;
    } cases[] = {
        {"folder", "", true, "it is a folder, not a map file"},
        {"empty file", "", false, "the file ends before its version number"},
        {"random bytes", "\x12\x34\x56\x78 and more", false,
         "unknown version 0x78563412: not an irradiance map file"},
        {"count beyond the records", countBeyond, false,
         "the sample count 3 is beyond the records: the file holds 2"},
        {"truncated record", whole.substr(0, whole.size() - 4), false,
         "record 3 of 3 is truncated: the file ends 80 bytes into its 84"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".qnmap");
        // A folder at the map's path tests loading something that is not a regular file.
        if (c.folder)
            std::filesystem::create_directory(path);
        else
            qktest::writeFile(path, c.bytes);
        test::ProcessResult r = run({"-load", path, "-nodisplay"});
        EXPECT_EQ(r.exitCode, 2);
        // Standard output gives the same line for every kind of damage; only standard error
        // carries the reason.
        EXPECT_EQ(r.out, "Error loading file \"" + path + "\"\n");
        EXPECT_EQ(r.err, "lumascope: cannot load \"" + path + "\": " + c.reason + "\n");
    }
}

// A map that does not fit in memory fails its load like any damaged file: the message, the
// reason, exit 2, and no file written.
TEST_F(CommandLineTest, AMapThatDoesNotFitInMemoryFailsItsLoad) {
    // Without a working address-space limit the allocation would succeed, so the test cannot show
    // the failure.
    if (!qktest::memoryLimitsWork())
        GTEST_SKIP() << "sanitizers cannot run under an address-space limit";
    const std::string big = dir.file("big.qnmap");
    // 5,000,000 samples × 84 bytes make the 420 MB in the comment.
    qktest::writeSparseMapFile(big, 5000000); // 420 MB of samples
    // 150 << 20 is 157,286,400 bytes, far below the big map's samples, so its load must fail. The
    // lambda reports by returning 0 for a pass and prints what it saw otherwise.
    EXPECT_UNDER_MEMORY_LIMIT(size_t{150} << 20, [&] {
        const test::ProcessResult r = run({"-load", a, "-load", big, "-save", out, "-nodisplay"});
        // The message ends with a count of samples held that the test does not fix, so only its
        // start and end are compared.
        const std::string reason = "lumascope: cannot load \"" + big +
                                   "\": not enough memory: [_SequenceBlock] Could not allocate "
                                   "memory (";
        bool good = r.exitCode == 2;
        good = good && r.out == "Loaded file \"" + a + "\"\n" + progress3() +
                                    "Error loading file \"" + big + "\"\n";
        // The suffix is 15 characters, so finding its first occurrence at size − 15 means it ends
        // the message.
        good = good && r.err.compare(0, reason.size(), reason) == 0 &&
               r.err.find(" samples held)\n") == r.err.size() - 15;
        // a loaded, but the failed load stops the run before its save, so out never appears.
        good = good && !std::filesystem::exists(out);
        if (!good)
            std::fprintf(stderr, "exit %d\nout: %s\nerr: %s\n", r.exitCode, r.out.c_str(),
                         r.err.c_str());
        return good ? 0 : 1;
    });
}

TEST_F(CommandLineTest, SavedMergeIsACurrentVersionFileWithTheSamplesInOrder) {
    test::ProcessResult r = run({"-load", a, "-load", b, "-save", out, "-nodisplay"});
    ASSERT_EQ(r.exitCode, 0);
    std::string bytes = qktest::readFile(out);
    // Header of 12 bytes, a 76-byte block and five 84-byte records. The 88-byte empty saves in the
    // tests below match this layout with no records.
    ASSERT_EQ(bytes.size(), 12u + 76u + 5u * 84u);
    // Current format version, as its first four bytes.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x00\x00\x0B\x00", 4));
    EXPECT_EQ(u32At(bytes, 4), 5u);
    EXPECT_EQ(u32At(bytes, 8), 76u);
    // The first float of each record, at 88 + 84 × i, shows a's three samples, then b's two, with
    // b read from version 1.
    const float xs[5] = {1, 4, 7, -1, -2};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(f32At(bytes, 88 + 84 * i), xs[i]) << i;
}

TEST_F(CommandLineTest, SaveBeforeLoadWritesAnEmptyMapAndSeveralSavesAreAllowed) {
    std::string early = dir.file("early.qnmap");
    // The first save runs before any load, so it writes a header with count 0. The second save
    // holds a's three records.
    test::ProcessResult r = run({"-save", early, "-load", a, "-save", out, "-nodisplay"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "Loaded file \"" + a + "\"\n" + progress3());
    std::string empty = qktest::readFile(early);
    ASSERT_EQ(empty.size(), 88u);
    EXPECT_EQ(u32At(empty, 4), 0u);
    EXPECT_EQ(qktest::readFile(out).size(), 88u + 3u * 84u);
}

TEST_F(CommandLineTest, FailedSaveKeepsWhatWasSavedBefore) {
    std::string first = dir.file("first.qnmap");
    // The second save fails on a missing folder; the exit is 3 and the first saved file stays
    // whole.
    test::ProcessResult r =
        run({"-load", a, "-save", first, "-save", dir.file("no/such/x.qnmap"), "-nodisplay"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(qktest::readFile(first).size(), 88u + 3u * 84u);
}

TEST_F(CommandLineTest, WindowRunsWithoutADisplayFailWithFour) {
    struct WindowCase {
        const char* name;
        std::vector<std::string> args;
        std::string stdoutText;
    };
    // Any command line that is not a batch run opens the window. A lone -nodisplay or -save is
    // taken as a file name, and a merge without -nodisplay saves first, then tries to show.
    const WindowCase cases[] = {
        {"no argument: the file dialog", {}, ""},
        {"one file", {a}, ""},
        {"-nodisplay alone is a file name", {"-nodisplay"}, ""},
        {"-save alone is a file name", {"-save"}, ""},
        {"merge to show", {"-load", a, "-save", out}, "Loaded file \"" + a + "\"\n" + progress3()},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::ProcessResult r = run(c.args);
        EXPECT_EQ(r.exitCode, 4);
        EXPECT_EQ(r.out, c.stdoutText);
        EXPECT_NE(r.err.find("lumascope: cannot open the window"), std::string::npos) << r.err;
    }
    // The save before the window still happened.
    EXPECT_EQ(qktest::readFile(out).size(), 88u + 3u * 84u);
}

// In a shared sticky folder another user (uid 65534) links the save's name to a private file of
// the user's: the save refuses the link and says why; a link of the user's own is written through.
TEST_F(CommandLineTest, ASaveRefusesALinkAnotherUserPlantedInASharedFolder) {
    // Changing a link's owner to another user takes root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make a link of another user's here";
    const std::string victim = dir.file("victim");
    qktest::writeFile(victim, "precious");
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    const std::string shared = dir.file("shared");
    std::filesystem::create_directory(shared);
    // Mode 01777 makes the folder writable by all, with the sticky bit set.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string merged = shared + "/merged.qnmap";
    ASSERT_EQ(::symlink(victim.c_str(), merged.c_str()), 0);
    // The link is now owned by uid 65534, not by the user running the save.
    ASSERT_EQ(::lchown(merged.c_str(), 65534, 65534), 0);
    test::ProcessResult r = run({"-load", a, "-save", merged, "-nodisplay"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.err, "lumascope: cannot save \"" + merged +
                         "\": it is a symbolic link that another user made in a folder others "
                         "can write\n");
    // The refused save left the target unchanged and the link in place.
    EXPECT_EQ(qktest::readFile(victim), "precious");
    EXPECT_TRUE(std::filesystem::is_symlink(merged));

    // Now the link belongs to the running user, root, so the save writes through it into victim.
    ASSERT_EQ(::lchown(merged.c_str(), 0, 0), 0);
    r = run({"-load", a, "-save", merged, "-nodisplay"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(qktest::readFile(victim).size(), 88u + 3u * 84u);
    EXPECT_TRUE(std::filesystem::is_symlink(merged));
}

} // namespace
} // namespace lumascope
