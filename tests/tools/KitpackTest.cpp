// The packer end to end: a packed program finds its own archive through its offset word and
// extracts every entry byte for byte.
#include "TempDir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Paths given by the build: the packer, the probe that stands in for the installer, and a strip
// tool, which may be empty to skip the strip test.
const std::string kKitpack = KITPACK_EXE;
const std::string kProbe = KITPACK_PROBE_EXE;
const std::string kStrip = KITPACK_STRIP;

// Single quotes make the shell pass a path as one word with spaces, backslashes and double quotes
// unchanged, which the output-name cases rely on.
std::string q(const std::string& s) {
    return "'" + s + "'";
}

// True only when the shell command exits with status 0, so any packer failure and the probe's exit
// code 3 both read as false.
bool run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// Splits at newlines without keeping them, and a final newline adds no empty element, so the
// probe's listing gives one element per record.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The fixture's description, with CRLF line ends. Its two named file sets give the keys
// binrandom.bin, empty.txt, readme (from its Alias) and ..installationbackup.bin, the last read
// from a folder beside kit rather than inside it.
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
    "  <Dialogs><Welcome></Welcome><CopyProgress></CopyProgress></Dialogs>\r\n"
    "  <DefValues></DefValues>\r\n"
    "</DravoGroupInstallation>\r\n";

// Each test gets a fresh temporary folder. files maps every written file's relative name to its
// bytes, so checks compare extracted entries with exactly what was packed.
class KitpackRun : public ::testing::Test {
protected:
    // Builds kit/ with the description, an empty file, a 5002-byte readme, a license for --entry
    // and a 1 x 1 PPM for --image, plus a 4-byte file outside kit. It also adds 1 MiB of
    // pseudo-random bytes from a fixed seed, the same on every run and little shrunk by
    // compression.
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
    // Every file goes through put, so files stays in step with the disk, also when a test rewrites
    // a file under the same name.
    void put(const std::string& name, const std::string& bytes) {
        qktest::writeFile(dir.file(name), bytes);
        files[name] = bytes;
    }
    // Packs program with the fixture's description, the icon under AppIcon and the license under
    // License.rtf. Standard error goes to stderr.txt, which callers print when packing fails.
    std::string packCommand(const std::string& program, const std::string& output) {
        return q(kKitpack) + " --program " + q(program) + " --description " +
               q(dir.file("kit/install.xml")) + " --output " + q(output) +
               " --image AppIcon=" + q(dir.file("kit/icon.ppm")) +
               " --entry License.rtf=" + q(dir.file("kit/license.rtf")) + " 2>" +
               q(dir.file("stderr.txt"));
    }
    // Runs the packed program and checks what it extracted.
    void checkPacked(const std::string& packed, uint64_t programSize) {
        // One output folder per packed file name, so the two checks in the link test do not read
        // each other's listings.
        const std::string out = dir.file("extracted-" + fs::path(packed).filename().string());
        fs::create_directories(out);
        // The probe exits nonzero unless loading its own archive succeeded, so this alone shows
        // that the stored offset led to an archive.
        ASSERT_TRUE(run(q(packed) + " " + q(out)));
        const std::vector<std::string> listing = lines(qktest::readFile(out + "/listing.txt"));
        ASSERT_FALSE(listing.empty());
        // The offset word holds the unpacked program's size, where the archive begins. The 7
        // entries are the description, the one --image, the one --entry and the four files of the
        // file sets.
        EXPECT_EQ(listing[0], "offset " + std::to_string(programSize) + " result 0 entries 7");

        // Archive order is the description, --image, --entry, then the files in description order.
        // AppIcon is the converted picture (width 1, height 1, then blue, green, red, 0xff) and
        // the only entry with flags 1.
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
        // 1 header line, 7 ENTRY lines and 4 FILE lines make 12.
        ASSERT_EQ(listing.size(), 1 + std::size(expected) + 4);
        for (size_t i = 0; i < std::size(expected); ++i) {
            const Expected& e = expected[i];
            EXPECT_EQ(listing[1 + i], std::string("ENTRY\t") + e.key + "\t1\t" +
                                          std::to_string(e.data.size()) + "\t" +
                                          std::to_string(e.flags));
            // entry-i is the file the probe wrote for the i-th entry, and an empty entry leaves an
            // empty file.
            EXPECT_TRUE(qktest::readFile(out + "/entry-" + std::to_string(i)) == e.data)
                << e.key << " differs";
        }
        // The description read from the archive finds every file's size (files of a set come
        // out last first).
        const size_t f = 1 + std::size(expected);
        // The sizes come from the archive: 5000 + 2 for the readme's CRLF, 0, and 1 << 20 =
        // 1048576 for the noise.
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
    // The output must be executable by its owner, since checkPacked runs it directly.
    EXPECT_NE(fs::status(packed).permissions() & fs::perms::owner_exec, fs::perms::none);
    checkPacked(packed, fs::file_size(kProbe));
}

// strip removes symbols but must leave the mark and its word where the packer finds them. The
// stored offset then equals the stripped size.
TEST_F(KitpackRun, StrippedProgramKeepsItsOffsetWord) {
    if (kStrip.empty())
        GTEST_SKIP() << "no strip tool";
    const std::string stripped = dir.file("probe-stripped");
    fs::copy_file(kProbe, stripped);
    ASSERT_TRUE(run(q(kStrip) + " " + q(stripped)));
    // Shows that strip changed the file, so the word really is found in a different image.
    ASSERT_LT(fs::file_size(stripped), fs::file_size(kProbe));
    const std::string packed = dir.file("out/setup-stripped");
    ASSERT_TRUE(run(packCommand(stripped, packed))) << qktest::readFile(dir.file("stderr.txt"));
    checkPacked(packed, fs::file_size(stripped));
}

TEST_F(KitpackRun, UnpackedProgramHoldsOffsetZero) {
    const std::string out = dir.file("plain");
    fs::create_directories(out);
    // The probe as built returns exit code 3 here, yet it still writes its listing before that.
    EXPECT_FALSE(run(q(kProbe) + " " + q(out)));
    // From offset 0 the program's own bytes are no archive: the first magic word is wrong.
    EXPECT_EQ(lines(qktest::readFile(out + "/listing.txt"))[0], "offset 0 result -5 entries 0");
}

// Every refused run must exit nonzero, give its reason on standard error, and leave the earlier
// output byte for byte with no .kitpack-tmp file beside it.
TEST_F(KitpackRun, FailuresLeaveTheOutputAlone) {
    const std::string packed = dir.file("out/setup");
    qktest::writeFile(packed, "previous build");
    // Two pictures with no pixels: 0 x 1 with the header over several lines, and 3 x 0 with the
    // whole header on one line. Both get past the header and are refused for their size.
    put("kit/empty.ppm", "P6\n0 1\n255\n");
    put("kit/flat.ppm", "P6 3 0 255\n");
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
        {"an option kitpack does not have", q(kKitpack) + " --verbose", "unknown option --verbose"},
        {"a folder as an entry",
         q(kKitpack) + " --program " + q(kProbe) + " --description " +
             q(dir.file("kit/install.xml")) + " --output " + q(packed) +
             " --entry notes=" + q(dir.file("kit/docs")),
         "it is a folder, not a file"},
        {"an empty picture",
         q(kKitpack) + " --program " + q(kProbe) + " --description " +
             q(dir.file("kit/install.xml")) + " --output " + q(packed) +
             " --image AppIcon=" + q(dir.file("kit/empty.ppm")),
         "the picture is empty (0x1): the wizard would show nothing"},
        {"a picture without rows",
         q(kKitpack) + " --program " + q(kProbe) + " --description " +
             q(dir.file("kit/install.xml")) + " --output " + q(packed) +
             " --image AppIcon=" + q(dir.file("kit/flat.ppm")),
         "the picture is empty (3x0)"},
        // Last: it removes a file the description names.
        {"missing file", "", "installation/backup.bin"},
    };
    // Iterated by non-const reference: the empty command is built here after the removal, and
    // every other command gets its standard error sent to stderr.txt.
    for (Case& c : cases) {
        if (c.command.empty()) {
            fs::remove(dir.file("installation/backup.bin"));
            c.command = packCommand(kProbe, packed);
        } else {
            c.command += " 2>" + q(dir.file("stderr.txt"));
        }
        EXPECT_FALSE(run(c.command)) << c.what;
        // Each "2>" redirection truncates stderr.txt, so err holds only this case's messages.
        const std::string err = qktest::readFile(dir.file("stderr.txt"));
        EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
        EXPECT_EQ(qktest::readFile(packed), "previous build") << c.what;
        EXPECT_FALSE(fs::exists(packed + ".kitpack-tmp")) << c.what;
    }
}

// A description of a page set and a product, with `body` inside its root.
std::string describe(const std::string& body) {
    return "<R>\n<ProductDesc><Fullname>P</Fullname></ProductDesc>\n"
           "<Dialogs><A></A><CopyProgress></CopyProgress></Dialogs><DefValues></DefValues>\n" +
           body + "\n</R>\n";
}

// Each description is packed from kit/bad.xml. Standard error must be exactly "kitpack: ", the
// file, a colon, line:column, the reason and a newline, and the earlier output must stay
// untouched.
TEST_F(KitpackRun, RefusesBadDescriptionsWithFileLineColumnAndReason) {
    const std::string packed = dir.file("out/setup");
    qktest::writeFile(packed, "previous build");
    struct Case {
        std::string description;
        const char* message; // after "kitpack: <file>:"
    };
    const Case cases[] = {
        {"<R>\n<ProductDesc></Product>\n</R>",
         "2:14: closing tag </Product> does not match <ProductDesc> opened at 2:1"},
        {"<R>\n<ProductDesc><Fullname>P</Fullname>",
         "2:1: element <ProductDesc> is never closed (the file ends first: is it cut short?)"},
        {"<R>\n<ProductDesc><Fullname>P</Fullname></ProductDesc>\n<Dial",
         "3:1: tag <Dial is cut short"},
        {describe("<FileSet Name=Core></FileSet>"),
         "4:15: the value of attribute Name must be in double quotes"},
        {"<?xml version=\"1.0\"?>\n" + describe(""),
         "1:1: an XML declaration or processing instruction (\"<?\"): the installer's reader "
         "does not handle it; remove it"},
        {describe("<!-- files -->"),
         "4:1: a comment: the installer's reader does not handle comments; remove it"},
        {describe("<Dialogs><B><HLine x=\"0\" y=\"1\"/></B></Dialogs>"),
         "4:31: a self-closing tag: the installer's reader does not handle it; write "
         "<HLine ...></HLine>"},
        {describe("<Shortcuts><Add Dest=\"a\">Tom &amp; Jerry</Add></Shortcuts>"),
         "4:30: an entity or character reference (\"&...;\"): the installer's reader does not "
         "decode them; write the character itself"},
        {describe("<FileSet Name=\"Core\"><FN>a.txt</FN></FileSet>"),
         "4:22: FN \"a.txt\" of file set \"Core\" has no Dest: the installer installs no file "
         "without a destination"},
        {describe("<FileSet Name=\"Core\"><FN Dest=\"[DIR]\">a\n.txt</FN></FileSet>"),
         "4:22: an FN of file set \"Core\" holds a line break, a tab or another control "
         "character in its name, Dest or Alias: the installer cannot record such a file"},
        {describe("<FileSet Name=\"Core\"><FN Dest=\"[DIR]\tx\">a.txt</FN></FileSet>"),
         "4:22: an FN of file set \"Core\" holds a line break, a tab or another control "
         "character in its name, Dest or Alias: the installer cannot record such a file"},
        {describe("<FileSet><FN Dest=\"[DIR]\">a.txt</FN></FileSet>"),
         "4:1: a FileSet without Name: the installer leaves it out with all its files"},
        {describe("<Dialogs><B><Text y=\"1\">Hi</Text></B></Dialogs>"),
         "4:13: page element <Text> needs both x and y: the installer leaves it out without "
         "them"},
        {describe("<Dialogs><B><Image x=\"0\" y=\"0\">pic</Image>\n"
                  "<hline x=\"0\" y=\"60\" w=\"500\">-</hline></B></Dialogs>"),
         "5:1: page element <hline> needs both w and h: the installer leaves it out without "
         "them (only an Image takes its picture's size)"},
        {describe("<Dialogs><B><Text x=\"1\" y=\"1\" h=\"1\">Hi</Text></B></Dialogs>"),
         "4:13: page element <Text> needs both w and h: the installer leaves it out without "
         "them (only an Image takes its picture's size)"},
        {describe("<Dialogs><B><Button x=\"1\" y=\"2\"></Button></B></Dialogs>"),
         "4:13: <Button> is not a page element (a page of <B> holds Text, Image, HLine, "
         "RichEditText, Progress, List, Field and TestApp)"},
        {describe("<Dialogs><B><Field Type=\"Slider\">V</Field></B></Dialogs>"),
         "4:13: a Field's Type must be Directory, CheckBox or RadioButtons: the installer shows "
         "no control for any other"},
        {describe("<DefValues><Value Name=\" \" DataType=\"value\">x</Value></DefValues>"),
         "4:12: a Value with an empty or blank Name: the installer refuses it, since its "
         "variable could not be kept for the uninstall"},
        {describe("<DefValues><Value Name=\"\" DataType=\"registry\">x</Value></DefValues>"),
         "4:12: a Value with an empty or blank Name: the installer refuses it, since its "
         "variable could not be kept for the uninstall"},
        {describe("<Environment><Add VarName=\"X\">v</Add></Environment>"),
         "4:14: <Add> is not read inside <Environment>, which holds Append, Replace and "
         "Insert"},
        {"<R>\n<ProductDesc><Fullname>Tiny \"Kit\"</Fullname></ProductDesc>\n"
         "<Dialogs><A></A></Dialogs>\n</R>\n",
         "2:14: the product name \"Tiny \"Kit\"\" holds a '\"' or '\\', which the uninstall "
         "command cannot carry"},
        {"<R>\n<ProductDesc><Fullname>Tiny\\Kit</Fullname></ProductDesc>\n"
         "<Dialogs><A></A></Dialogs>\n</R>\n",
         "2:14: the product name \"Tiny\\Kit\" holds a '\"' or '\\', which the uninstall "
         "command cannot carry"},
        {"<R>\n<ProductDesc></ProductDesc>\n</R>\n",
         "1:1: the description has no Dialogs element: the installer cannot start without it"},
        {"<R>\n<ProductDesc><Fullname>P</Fullname></ProductDesc>\n"
         "<Dialogs><A></A><Finish></Finish></Dialogs><DefValues></DefValues>\n"
         "<Shortcuts><Add Type=\"URL\" Dest=\"d\" Target=\"t\">s</Add></Shortcuts>\n</R>\n",
         "3:1: <Dialogs> has no CopyProgress page: the files, environment variables, .ini "
         "entries and shortcuts of the description would never be installed"},
        {describe("<Dialogs><B><Image x=\"0\" y=\"0\">banner</Image></B></Dialogs>"),
         "4:13: <Image> names the picture \"banner\", which the package does not hold: give it "
         "with --image banner=FILE"},
        {describe("<FileSet Name=\"C\"><FN Dest=\"d\">empty.txt</FN></FileSet>\n"
                  "<Dialogs><B><IMAGE x=\"0\" y=\"0\">empty.txt</IMAGE></B></Dialogs>"),
         "5:13: <IMAGE> names the picture \"empty.txt\", which the package does not hold as a "
         "picture: pack it with --image empty.txt=FILE.ppm"},
        {describe("<Dialogs><B><RichEditText x=\"0\" y=\"0\" w=\"9\" h=\"9\">licence"
                  "</RichEditText></B></Dialogs>"),
         "4:13: <RichEditText> names the entry \"licence\", which the package does not hold: give "
         "it with --entry licence=FILE"},
        {describe("<UninstallDialogs><CopyProgress><Image x=\"0\" y=\"0\">icon</Image>"
                  "</CopyProgress></UninstallDialogs>"),
         "4:33: <Image> on an uninstall page: the uninstaller reads no package, so it shows "
         "nothing there"},
        {describe("<UninstallDialogs><Bye></Bye></UninstallDialogs>"),
         "4:1: <UninstallDialogs> has no CopyProgress page: an uninstall would undo nothing and "
         "still remove the product's uninstall entry"},
        {"<R></R>\n<R></R>\n",
         "2:1: a second root element: a description has one outermost element"},
        {describe("<A x='1'></A>"),
         "4:6: attribute x is in single quotes: the installer's reader reads only double "
         "quotes"},
        {describe("<A x=\"a>b\"></A>"),
         "4:8: '>' in the value of attribute x: the installer's reader would end the tag there"},
        {describe("<A x=\"1\" X=\"2\"></A>"),
         "4:10: attribute X is given twice (names are compared without regard to case)"},
        // What the installer could not start with, or would read otherwise and then skip.
        {"<R>\n<ProductDesc></ProductDesc>\n<Dialogs></Dialogs>\n</R>\n",
         "1:1: the description has no DefValues element: the installer cannot start without it "
         "(write <DefValues></DefValues> when it sets no variable)"},
        {describe("").insert(27, std::string("\0", 1)),
         "2:24: a NUL byte: the installer's reader ends the description there"},
        {describe("<Dialogs><B><Text x=\"1\" y=\"2\">T</Text></B></Dialogs>")
             .insert(160, std::string("\0", 1)),
         "4:28: a NUL byte in the value of attribute y: the installer's reader ends the "
         "description there"},
        {describe("<FileSet Name=\"C\"><FN Dest=\"[DIR]\">f.txt<Note></Note></FN></FileSet>"),
         "4:41: text and elements together inside <FN>: the installer's reader drops the text "
         "of an element that holds elements"},
        {describe("<FileSet Name=\"C\"><FN Dest=\"[DIR]\"><Note></Note> f.txt</FN></FileSet>"),
         "4:50: text and elements together inside <FN>: the installer's reader drops the text "
         "of an element that holds elements"},
        {describe("<FileSet Name=\"C\"><FN Dest=\"[DIR]\"><Note></Note></FN></FileSet>"),
         "4:36: <Note> inside <FN>, whose text the installer reads: an element that holds "
         "elements has no text, and the installer would skip it"},
        {describe("<Uninstall><InstallLogFile><A></A></InstallLogFile></Uninstall>"),
         "4:28: <A> inside <InstallLogFile>, whose text the installer reads: an element that "
         "holds elements has no text, and the installer would skip it"},
        // What would go wrong at install time.
        {describe("<Dialogs><B><Text x=\"10\" y=\"300\" w=\"100\" h=\"30\">T</Text></B>"
                  "</Dialogs>"),
         "4:13: <Text> on page <B>: from (10, 300) to (110, 330), beyond the page: the page "
         "area of the wizard is 494 x 324 pixels (x 0 to 494, y 0 to 324), above the line over "
         "its buttons, which the element would cover"},
        {describe("<Dialogs><B><Text x=\"-5\" y=\"0\" w=\"10\" h=\"10\">T</Text></B></Dialogs>"),
         "4:13: <Text> on page <B>: from (-5, 0) to (5, 10), beyond the page: the page area of "
         "the wizard is 494 x 324 pixels (x 0 to 494, y 0 to 324), above the line over its "
         "buttons, which the element would cover"},
        {describe("<Dialogs><B><Field Type=\"Directory\" Label=\"L\" y=\"290\">D</Field>"
                  "</B></Dialogs>"),
         "4:13: the controls of the field for \"D\" on page <B>: from (10, 286) to (482, 328), "
         "beyond the page: the page area of the wizard is 494 x 324 pixels (x 0 to 494, y 0 to "
         "324), above the line over its buttons, which the element would cover"},
        // Fields without y follow each other from y 85: the second radio group ends at 342.
        {describe("<Dialogs><B><Field Type=\"CheckBox\" Label=\"C\">C</Field>\n"
                  "<Field Type=\"RadioButtons\" Label=\"R\" Content=\"1;2;3;4;5;6;7;8;9\">R"
                  "</Field></B></Dialogs>"),
         "5:1: the controls of the field for \"R\" on page <B>: from (10, 109) to (306, 342), "
         "beyond the page: the page area of the wizard is 494 x 324 pixels (x 0 to 494, y 0 to "
         "324), above the line over its buttons, which the element would cover"},
        {describe("<FileSet Name=\"A\"><FN Dest=\"[DIR]\">a.txt</FN></FileSet>"
                  "<FileSet Name=\"B\"><FN Dest=\"[DIR]/\">docs/a.txt</FN></FileSet>"),
         "4:74: this FN and the one at 4:19 both install [DIR]\\a.txt under the same "
         "conditions: the second would overwrite the first in the same installation; give one "
         "of them another Dest, or conditions that leave one of them out"},
        {describe("<Installation><Uninstall><InstallLogFile>[DIR]\\u\\install.log"
                  "</InstallLogFile></Uninstall></Installation>"
                  "<FileSet Name=\"A\"><FN Dest=\"[DIR]\\uv\">a.txt</FN></FileSet>"),
         "4:26: the folder [DIR]\\u of <InstallLogFile> is not made by the installation: no FN "
         "installs a file into it or into a folder below it, and the installer makes folders "
         "only for its files, so the records could not be kept there and the installation would "
         "be undone at its end; put them into a folder the package installs files into"},
        {describe("<Installation><Uninstall><UninstallCmd>[DIR]\\kitsetup</UninstallCmd>"
                  "</Uninstall></Installation>"
                  "<FileSet Name=\"A\"><FN Dest=\"[DIR]\\bin\">kitsetup</FN></FileSet>"),
         "4:26: <UninstallCmd> names [DIR]\\kitsetup, which no FN installs: the installation "
         "would have no uninstaller there and would write no uninstall entry; ship it as an FN "
         "(the installer program itself is the uninstaller)"},
        {describe("<Dialogs><B><Image x=\"1\" y=\"2\"><K></K></Image></B></Dialogs>"),
         "4:32: <K> inside <Image>, whose text the installer reads: an element that holds "
         "elements has no text, and the installer would skip it"},
    };
    // The command gives no --image or --entry, which is why pictures and entries named by pages
    // are reported as not held.
    const std::string description = dir.file("kit/bad.xml");
    for (const Case& c : cases) {
        qktest::writeFile(description, c.description);
        const std::string command = q(kKitpack) + " --program " + q(kProbe) + " --description " +
                                    q(description) + " --output " + q(packed) + " 2>" +
                                    q(dir.file("stderr.txt"));
        EXPECT_FALSE(run(command)) << c.description;
        EXPECT_EQ(qktest::readFile(dir.file("stderr.txt")),
                  "kitpack: " + description + ":" + c.message + "\n")
            << c.description;
        EXPECT_EQ(qktest::readFile(packed), "previous build");
    }
}

TEST_F(KitpackRun, HelpAndMessagesThatSayWhatToDo) {
    // The installer's options take one dash: its "-help" is asked for as well.
    for (const char* help : {"--help", "-help", "-h"}) {
        // Each spelling must exit 0, and rfind(prefix, 0) == 0 tests that the printed text starts
        // with the usage line.
        ASSERT_TRUE(run(q(kKitpack) + " " + help + " >" + q(dir.file("help.txt")))) << help;
        EXPECT_EQ(qktest::readFile(dir.file("help.txt")).rfind("usage: kitpack --program FILE", 0),
                  0u)
            << help;
    }

    // A package that ships its own description packs it once, under its own entry.
    const std::string packed = dir.file("out/setup");
    // ship.xml is the description but lists a different install.xml among its files, so that
    // file's key collides with the description's own entry.
    put("kit/ship.xml", describe("<FileSet Name=\"Core\"><FN Dest=\"[DIR]\">ship.xml</FN>"
                                 "<FN Dest=\"[DIR]\">install.xml</FN></FileSet>"));
    const std::string pack = q(kKitpack) + " --program " + q(kProbe) + " --description " +
                             q(dir.file("kit/ship.xml")) + " --output " + q(packed) + " 2>" +
                             q(dir.file("stderr.txt"));
    // install.xml here is another file than the description: refused with the way out.
    EXPECT_FALSE(run(pack));
    EXPECT_EQ(qktest::readFile(dir.file("stderr.txt")),
              "kitpack: file \"install.xml\" of file set \"Core\" would be packed under the key "
              "\"install.xml\", which is the installation description's own entry; give it "
              "another key with an Alias attribute (for example <FN Dest=\"...\" "
              "Alias=\"product-install.xml\">install.xml</FN>): it is still installed as "
              "install.xml\n");
    // Now the description is kit/install.xml and an FN names that same file, which is packed once
    // under its key. The missing second file is what must fail, with paths reported relative to
    // kit.
    put("kit/install.xml", describe("<FileSet Name=\"Core\"><FN Dest=\"[DIR]\">install.xml</FN>"
                                    "<FN Dest=\"[DIR]\">missing/file.txt</FN></FileSet>"));
    const std::string own = q(kKitpack) + " --program " + q(kProbe) + " --description " +
                            q(dir.file("kit/install.xml")) + " --output " + q(packed) + " 2>" +
                            q(dir.file("stderr.txt"));
    EXPECT_FALSE(run(own));
    EXPECT_EQ(qktest::readFile(dir.file("stderr.txt")),
              "kitpack: cannot open \"" + dir.file("kit/missing/file.txt") +
                  "\" (file \"missing/file.txt\" of file set \"Core\"; source paths are "
                  "relative to the description's folder \"" +
                  dir.file("kit") + "\")\n");
    put("kit/install.xml", describe("<FileSet Name=\"Core\"><FN Dest=\"[DIR]\">install.xml</FN>"
                                    "</FileSet>"));
    // Without the missing file the same command succeeds, so an FN naming the description itself
    // is accepted.
    EXPECT_TRUE(run(own)) << qktest::readFile(dir.file("stderr.txt"));

    // An extra entry cannot take the description's own key either; the refusal names the
    // option, not a file set.
    put("kit/f.txt", "f");
    // An empty body gives no files, so only the --entry or --image key can collide.
    put("kit/install.xml", describe(""));
    for (const char* option : {"--entry", "--image"}) {
        EXPECT_FALSE(run(q(kKitpack) + " --program " + q(kProbe) + " --description " +
                         q(dir.file("kit/install.xml")) + " --output " + q(packed) + " " + option +
                         " install.xml=" + q(dir.file("kit/f.txt")) + " 2>" +
                         q(dir.file("stderr.txt"))));
        EXPECT_EQ(qktest::readFile(dir.file("stderr.txt")),
                  "kitpack: " + std::string(option) + " install.xml=" + dir.file("kit/f.txt") +
                      ": the key \"install.xml\" is the installation description's own entry, "
                      "packed from --description; give this file another key\n");
    }
}

// What the installer would not find or could not install is refused before anything is
// written; the message names what to change.
TEST_F(KitpackRun, RefusesWhatTheInstallerCouldNotUse) {
    const std::string packed = dir.file("out/setup");
    qktest::writeFile(packed, "previous build");
    // 700 x 520 exceeds the 494 x 324 page both ways. Its 700 * 520 * 3 bytes of pixels make it a
    // valid PPM, so only its size is refused.
    put("kit/big.ppm", "P6\n700 520\n255\n" + std::string(700 * 520 * 3, '\x40'));
    put("kit/d.xml", describe("<Dialogs><B><Image x=\"0\" y=\"0\">big</Image></B></Dialogs>"));
    // Every case adds --description. In the name cases the message names the second --output, so
    // that value is the one checked.
    const std::string pack = q(kKitpack) + " --program " + q(kProbe) + " --output " + q(packed);
    struct Case {
        const char* what;
        std::string arguments;
        std::string message; // the whole of standard error after "kitpack: "
    } cases[] = {
        {"a picture larger than the page",
         " --description " + q(dir.file("kit/d.xml")) +
             " --image big=" + q(dir.file("kit/big.ppm")),
         dir.file("kit/d.xml") +
             ":4:13: the picture \"big\" (700 x 520 pixels; a picture is shown at its own size) "
             "on page <B>: from (0, 0) to (700, 520), beyond the page: the page area of the "
             "wizard is 494 x 324 pixels (x 0 to 494, y 0 to 324), above the line over its "
             "buttons, which the element would cover"},
        {"a file set's source that is a folder", " --description " + q(dir.file("kit/f.xml")),
         "cannot read \"" + dir.file("kit/docs") +
             "\": it is a folder, not a file (file \"docs\" of file set \"C\"; source paths are "
             "relative to the description's folder \"" +
             dir.file("kit") + "\")"},
        {"a name the installer could not open itself under",
         " --description " + q(dir.file("kit/install.xml")) + " --output " +
             q(dir.file("out/my\\setup")),
         "--output \"" + dir.file("out/my\\setup") +
             "\": the installer could not open itself under a name that holds a '\\' (it reads "
             "it as a folder separator) or a '\"' (its command line cannot carry it); choose a "
             "name without them"},
        {"a name with a quote",
         " --description " + q(dir.file("kit/install.xml")) + " --output " +
             q(dir.file("out/my\"setup")),
         "--output \"" + dir.file("out/my\"setup") + "\": the installer could not open itself"},
    };
    // Written only now, after the case table that names it and before the first run.
    put("kit/f.xml", describe("<FileSet Name=\"C\"><FN Dest=\"[DIR]\">docs</FN></FileSet>"));
    for (const Case& c : cases) {
        EXPECT_FALSE(run(pack + c.arguments + " 2>" + q(dir.file("stderr.txt")))) << c.what;
        const std::string err = qktest::readFile(dir.file("stderr.txt"));
        // Messages match as a prefix; the quote case gives only the start of its message.
        EXPECT_EQ(err.rfind("kitpack: " + c.message, 0), 0u) << c.what << ": " << err;
        EXPECT_EQ(qktest::readFile(packed), "previous build") << c.what;
    }
    // The refused name with a backslash never appears on disk.
    EXPECT_FALSE(fs::exists(dir.file("out/my\\setup")));
}

// What an author may write: a '&' that starts no reference is the character itself (the
// installer's reader keeps it as written), files of one name whose conditions choose between
// them, records in a folder below the files' folder, elements that fill the page exactly.
TEST_F(KitpackRun, PacksWhatTheInstallerReadsAsWritten) {
    // Text fills the page exactly, (0, 0) to (494, 324). The Directory field at y 286 spans 282 to
    // 324, as the earlier case at y 290 spanned 286 to 328. Both empty.txt files go to
    // [DIR]\empty.txt, but under conditions that exclude each other, and the records folder is
    // made because readme goes into a folder below it.
    const std::string description =
        "<R>\n<ProductDesc><Fullname>R&D Tools</Fullname>"
        "<Website>http://example.com/?a=1&b=2</Website></ProductDesc>\n"
        "<Installation><Uninstall><InstallLogFile>[DIR]/records/install.log</InstallLogFile>"
        "<InstallBackupFile>[DIR]\\backup.bin</InstallBackupFile></Uninstall></Installation>\n"
        "<FileSet Name=\"Small\" Condition=\"[SIZE]==0\"><FN Dest=\"[DIR]\">empty.txt</FN>"
        "</FileSet>\n"
        "<FileSet Name=\"Large\" Condition=\"[SIZE]==1\"><FN Dest=\"[DIR]\">bin/empty.txt</FN>"
        "<FN Dest=\"[DIR]\\records\\more\">docs/readme.txt</FN></FileSet>\n"
        "<Dialogs><A><Text x=\"0\" y=\"0\" w=\"494\" h=\"324\" Name=\"a&b\">Q&A, 1 & 2, &#; "
        "&;</Text>"
        "<HLine x=\"0\" y=\"60\" w=\"494\" h=\"2\"></HLine>"
        "<Field Type=\"Directory\" Label=\"Folder\" y=\"286\">DIR</Field></A>"
        "<CopyProgress></CopyProgress></Dialogs>\n"
        "<DefValues></DefValues>\n</R>\n";
    put("kit/bin/empty.txt", "");
    put("kit/amp.xml", description);
    const std::string packed = dir.file("out/setup");
    ASSERT_TRUE(run(q(kKitpack) + " --program " + q(kProbe) + " --description " +
                    q(dir.file("kit/amp.xml")) + " --output " + q(packed) + " 2>" +
                    q(dir.file("stderr.txt"))))
        << qktest::readFile(dir.file("stderr.txt"));
    const std::string out = dir.file("extracted");
    fs::create_directories(out);
    ASSERT_TRUE(run(q(packed) + " " + q(out)));
    // entry-0 is the description; equal bytes show it is packed as written, with every & left
    // alone.
    EXPECT_EQ(qktest::readFile(out + "/entry-0"), description);
}

// Every piece of a description that the README shows is packed as the README says: what it
// shows as refused is refused, and everything else it shows is packed.
TEST_F(KitpackRun, TheReadmesExamplesAreReadAsItSays) {
    // Newlines become spaces so that an example spread over lines is one string that can be packed
    // as it stands.
    std::string readme = qktest::readFile(README_PATH);
    for (char& c : readme) {
        if (c == '\n')
            c = ' ';
    }
    // What the README shows as refused.
    const std::set<std::string> refused = {
        "<FN Dest=\"...\">f.txt<Note></Note></FN>",
        "<HLine .../>",
    };
    std::vector<std::string> shown;
    // Takes each span from a backtick followed by '<' to the next backtick. Setting at to the
    // closing backtick makes the next search start after it, so that backtick is never read as an
    // opening one.
    for (size_t at = readme.find("`<"); at != std::string::npos; at = readme.find("`<", at + 1)) {
        const size_t end = readme.find('`', at + 1);
        ASSERT_NE(end, std::string::npos);
        shown.push_back(readme.substr(at + 1, end - at - 1));
        at = end;
    }
    // Requires at least three examples, so a README that lost them cannot pass by checking
    // nothing.
    ASSERT_GE(shown.size(), 3u);
    // Each goes where such an element stands.
    const auto placed = [](const std::string& example) {
        // True when the example starts with "<name" followed by its end, a space or '>', so a name
        // that merely begins with another (Add in a longer name) does not match.
        const auto is = [&](const char* name) {
            const std::string tag = std::string("<") + name;
            return example.compare(0, tag.size(), tag) == 0 &&
                   (example.size() == tag.size() || example[tag.size()] == ' ' ||
                    example[tag.size()] == '>');
        };
        if (is("FN"))
            return "<FileSet Name=\"S\">" + example + "</FileSet>";
        if (is("Append") || is("Replace") || is("Insert"))
            return "<Environment>" + example + "</Environment>";
        // An Add with FileName= goes into IniFiles, any other Add into Shortcuts.
        if (is("Add"))
            return example.find("FileName=") != std::string::npos
                       ? "<IniFiles>" + example + "</IniFiles>"
                       : "<Shortcuts>" + example + "</Shortcuts>";
        if (is("RunProgram") || is("OpenDocument"))
            return "<PostInstall>" + example + "</PostInstall>";
        if (is("Value"))
            return "<Config>" + example + "</Config>"; // DefValues is in describe() already
        for (const char* element :
             {"Text", "Image", "HLine", "RichEditText", "Progress", "List", "Field", "TestApp"}) {
            if (is(element))
                return "<Dialogs><P>" + example + "</P></Dialogs>";
        }
        return example; // a section of its own
    };
    const std::string packed = dir.file("out/setup");
    put("kit/f.txt", "f");
    for (const std::string& example : shown) {
        std::string body = placed(example);
        // Each "..." value becomes "[DIR]". The search restarts from the beginning because each
        // replacement removes one occurrence.
        for (size_t dots = body.find("\"...\""); dots != std::string::npos;
             dots = body.find("\"...\""))
            body.replace(dots, 5, "\"[DIR]\"");
        put("kit/example.xml", describe(body));
        // Packing must succeed exactly for the examples not listed in refused.
        EXPECT_EQ(run(q(kKitpack) + " --program " + q(kProbe) + " --description " +
                      q(dir.file("kit/example.xml")) + " --output " + q(packed) + " 2>" +
                      q(dir.file("stderr.txt"))),
                  refused.count(example) == 0)
            << example << ": " << qktest::readFile(dir.file("stderr.txt"));
    }
}

// The output in a shared sticky folder: a link planted where an older kitpack staged its output
// is never followed, a link of the user's own at --output is written through (and stays a
// link), and one that another user (uid 65534) planted there is refused with the reason.
TEST_F(KitpackRun, TheOutputIsNeverWrittenThroughAnotherUsersLink) {
    const std::string shared = dir.file("shared");
    fs::create_directories(shared);
    // Mode 1777: anyone may create files in the folder, but only a file's owner may remove or
    // rename it.
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    const std::string victim = dir.file("victim");
    qktest::writeFile(victim, "precious");
    fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
    const std::string packed = shared + "/my-setup";
    // A link at the staging name, pointing at victim. Packing must neither write through it nor
    // change victim's mode, and must leave a regular file at the output.
    fs::create_symlink(victim, packed + ".kitpack-tmp");
    ASSERT_TRUE(run(packCommand(kProbe, packed))) << qktest::readFile(dir.file("stderr.txt"));
    EXPECT_EQ(qktest::readFile(victim), "precious");
    EXPECT_EQ(fs::status(victim).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::is_symlink(packed));
    checkPacked(packed, fs::file_size(kProbe));

    const std::string mine = shared + "/linked-setup";
    const std::string real = dir.file("out/real-setup");
    // A link of this user's own at the output. The packed bytes go to its target real-setup, which
    // checkPacked runs, and the link stays a link.
    fs::create_symlink(real, mine);
    ASSERT_TRUE(run(packCommand(kProbe, mine))) << qktest::readFile(dir.file("stderr.txt"));
    EXPECT_TRUE(fs::is_symlink(mine));
    checkPacked(real, fs::file_size(kProbe));

    // Giving a link to another uid takes root, so the rest runs only as root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make a link of another user's here";
    const std::string theirs = shared + "/their-setup";
    fs::create_symlink(victim, theirs);
    // Makes the link belong to another user, so --output names a link that user placed in a folder
    // others can write.
    ASSERT_EQ(::lchown(theirs.c_str(), 65534, 65534), 0);
    EXPECT_FALSE(run(packCommand(kProbe, theirs)));
    EXPECT_NE(qktest::readFile(dir.file("stderr.txt"))
                  .find("cannot write \"" + theirs +
                        "\": it is a symbolic link that another user made in a folder others "
                        "can write"),
              std::string::npos)
        << qktest::readFile(dir.file("stderr.txt"));
    // The refusal leaves both the target's bytes and the link as they were.
    EXPECT_EQ(qktest::readFile(victim), "precious");
    EXPECT_TRUE(fs::is_symlink(theirs));
}

} // namespace
