// The packer end to end: a packed program finds its own archive through its offset word and
// extracts every entry byte for byte.
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kKitpack = KITPACK_EXE;
const std::string kProbe = KITPACK_PROBE_EXE;
const std::string kStrip = KITPACK_STRIP;

std::string q(const std::string& s) {
    return "'" + s + "'";
}

bool run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

const char* const kDescription =
    "<DravoGroupInstallation>\r\n"
    "  <ProductDesc><Fullname>Probe</Fullname></ProductDesc>\r\n"
    "  <FileSet Name=\"Main\">\r\n"
    "    <FN Dest=\"[INSTALLDIR]\">bin\\random.bin</FN>\r\n"
    "    <FN Dest=\"[INSTALLDIR]\">empty.txt</FN>\r\n"
    "    <FN Dest=\"[INSTALLDIR]\" Alias=\"readme\">docs/readme.txt</FN>\r\n"
    "  </FileSet>\r\n"
    "  <FileSet Name=\"Extra\">\r\n"
    "    <FN Dest=\"[INSTALLDIR]\">..\\installation\\backup.bin</FN>\r\n"
    "  </FileSet>\r\n"
    "  <Dialogs><Welcome></Welcome></Dialogs>\r\n"
    "</DravoGroupInstallation>\r\n";

class KitpackRun : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.file("kit/bin"));
        fs::create_directories(dir.file("kit/docs"));
        fs::create_directories(dir.file("installation"));
        fs::create_directories(dir.file("out"));
        std::mt19937 random(1234);
        std::string noise(1 << 20, '\0');
        for (char& c : noise)
            c = static_cast<char>(random());
        put("kit/install.xml", kDescription);
        put("kit/bin/random.bin", noise);
        put("kit/empty.txt", "");
        put("kit/docs/readme.txt", std::string(5000, 'r') + "\r\n");
        put("installation/backup.bin", std::string("\0\1\2\3", 4));
        put("kit/license.rtf", "{\\rtf1 License}");
        put("kit/icon.ppm", "P6\n1 1\n255\n" + std::string("\x10\x20\x30", 3));
    }
    void put(const std::string& name, const std::string& bytes) {
        qktest::writeFile(dir.file(name), bytes);
        files[name] = bytes;
    }
    std::string packCommand(const std::string& program, const std::string& output) {
        return q(kKitpack) + " --program " + q(program) + " --description " +
               q(dir.file("kit/install.xml")) + " --output " + q(output) +
               " --image AppIcon=" + q(dir.file("kit/icon.ppm")) +
               " --entry License.rtf=" + q(dir.file("kit/license.rtf")) + " 2>" +
               q(dir.file("stderr.txt"));
    }
    // Runs the packed program and checks what it extracted.
    void checkPacked(const std::string& packed, uint64_t programSize) {
        const std::string out = dir.file("extracted-" + fs::path(packed).filename().string());
        fs::create_directories(out);
        ASSERT_TRUE(run(q(packed) + " " + q(out)));
        const std::vector<std::string> listing = lines(qktest::readFile(out + "/listing.txt"));
        ASSERT_FALSE(listing.empty());
        EXPECT_EQ(listing[0], "offset " + std::to_string(programSize) + " result 0 entries 7");

        struct Expected {
            const char* key;
            std::string data;
            int flags;
        } expected[] = {
            {"install.xml", files["kit/install.xml"], 0},
            {"AppIcon", std::string("\1\0\0\0\1\0\0\0\x30\x20\x10\xff", 12), 1},
            {"License.rtf", files["kit/license.rtf"], 0},
            {"binrandom.bin", files["kit/bin/random.bin"], 0},
            {"empty.txt", "", 0},
            {"readme", files["kit/docs/readme.txt"], 0},
            {"..installationbackup.bin", files["installation/backup.bin"], 0},
        };
        ASSERT_EQ(listing.size(), 1 + std::size(expected) + 4);
        for (size_t i = 0; i < std::size(expected); ++i) {
            const Expected& e = expected[i];
            EXPECT_EQ(listing[1 + i], std::string("ENTRY\t") + e.key + "\t1\t" +
                                          std::to_string(e.data.size()) + "\t" +
                                          std::to_string(e.flags));
            EXPECT_TRUE(qktest::readFile(out + "/entry-" + std::to_string(i)) == e.data)
                << e.key << " differs";
        }
        // The description read from the archive finds every file's size (files of a set come
        // out last first).
        const size_t f = 1 + std::size(expected);
        EXPECT_EQ(listing[f + 0], "FILE\treadme\t5002");
        EXPECT_EQ(listing[f + 1], "FILE\tempty.txt\t0");
        EXPECT_EQ(listing[f + 2], "FILE\tbinrandom.bin\t1048576");
        EXPECT_EQ(listing[f + 3], "FILE\t..installationbackup.bin\t4");
    }

    qktest::TempDir dir;
    std::map<std::string, std::string> files;
};

TEST_F(KitpackRun, PackedProgramExtractsEveryEntry) {
    const std::string packed = dir.file("out/setup");
    ASSERT_TRUE(run(packCommand(kProbe, packed))) << qktest::readFile(dir.file("stderr.txt"));
    EXPECT_NE(fs::status(packed).permissions() & fs::perms::owner_exec, fs::perms::none);
    checkPacked(packed, fs::file_size(kProbe));
}

TEST_F(KitpackRun, StrippedProgramKeepsItsOffsetWord) {
    if (kStrip.empty())
        GTEST_SKIP() << "no strip tool";
    const std::string stripped = dir.file("probe-stripped");
    fs::copy_file(kProbe, stripped);
    ASSERT_TRUE(run(q(kStrip) + " " + q(stripped)));
    ASSERT_LT(fs::file_size(stripped), fs::file_size(kProbe));
    const std::string packed = dir.file("out/setup-stripped");
    ASSERT_TRUE(run(packCommand(stripped, packed))) << qktest::readFile(dir.file("stderr.txt"));
    checkPacked(packed, fs::file_size(stripped));
}

TEST_F(KitpackRun, UnpackedProgramHoldsOffsetZero) {
    const std::string out = dir.file("plain");
    fs::create_directories(out);
    EXPECT_FALSE(run(q(kProbe) + " " + q(out)));
    // From offset 0 the program's own bytes are no archive: the first magic word is wrong.
    EXPECT_EQ(lines(qktest::readFile(out + "/listing.txt"))[0], "offset 0 result -5 entries 0");
}

TEST_F(KitpackRun, FailuresLeaveTheOutputAlone) {
    const std::string packed = dir.file("out/setup");
    qktest::writeFile(packed, "previous build");
    struct Case {
        const char* what;
        std::string command;
        const char* message;
    } cases[] = {
        {"unknown option", q(kKitpack) + " --program x --frobnicate y", "unknown option"},
        {"missing arguments", q(kKitpack) + " --program x", "are required"},
        {"program without offset word",
         q(kKitpack) + " --program " + q(dir.file("kit/license.rtf")) + " --description " +
             q(dir.file("kit/install.xml")) + " --output " + q(packed),
         "archive-offset"},
        {"bad picture",
         q(kKitpack) + " --program " + q(kProbe) + " --description " +
             q(dir.file("kit/install.xml")) + " --output " + q(packed) +
             " --image AppIcon=" + q(dir.file("kit/license.rtf")),
         "not a binary PPM"},
        {"extra entry reusing a file's key",
         q(kKitpack) + " --program " + q(kProbe) + " --description " +
             q(dir.file("kit/install.xml")) + " --output " + q(packed) +
             " --entry readme=" + q(dir.file("kit/license.rtf")),
         "duplicate key \"readme\""},
        // Last: it removes a file the description names.
        {"missing file", "", "installation/backup.bin"},
    };
    for (Case& c : cases) {
        if (c.command.empty()) {
            fs::remove(dir.file("installation/backup.bin"));
            c.command = packCommand(kProbe, packed);
        } else {
            c.command += " 2>" + q(dir.file("stderr.txt"));
        }
        EXPECT_FALSE(run(c.command)) << c.what;
        const std::string err = qktest::readFile(dir.file("stderr.txt"));
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
        EXPECT_EQ(qktest::readFile(packed), "previous build") << c.what;
        EXPECT_FALSE(fs::exists(packed + ".kitpack-tmp")) << c.what;
    }
}

} // namespace
