/*
 * Checks the installer's read-only accessors. Product texts are copied into caller buffers and cut
 * to fit. Uninstall paths are built by expanding bracketed variables. The tests also cover
 * extraction of archive entries, the size checks on the application icon, and bounds-checked page,
 * element and field records. The fixture prepares an installer in one of two ways: load writes a
 * built archive to a temporary file and loads it, and describe parses the XML description and
 * reads its pages and fields. Tests that need several independent states build a fresh
 * ScriptedInstaller for each case. Failure shows as -1, a null pointer or a zero-filled record,
 * and the tests also check what each failing call leaves in the buffer.
 */
#include "installer/engine/Installer.h"

#include "ArchiveBuilder.h"
#include "ScriptedInstaller.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The shared description has one product block and three uninstall paths; the backup path names a
// variable that is never set. It has two pages, Welcome (special) and Options. The four checkbox
// fields on Options have, in order, no condition, a false condition, an unparsable condition and a
// condition that depends on a variable.
const char* const kDescription = R"(<DravoGroupInstallation>
  <ProductDesc>
    <Fullname>Quon Kit</Fullname><MajorVersion>3</MajorVersion><MinorVersion>1</MinorVersion>
    <MinestVersion>4</MinestVersion><LetterVersion>b</LetterVersion>
    <Website>http://quon.example</Website><Supportemail>help@quon.example</Supportemail>
  </ProductDesc>
  <Installation><Uninstall>
    <InstallLogFile>[INSTALLDIR]\install.log</InstallLogFile>
    <InstallBackupFile>[INSTALLDIR]\backup[MISSING].bin</InstallBackupFile>
    <UninstallCmd>[INSTALLDIR]\kitsetup.exe</UninstallCmd>
  </Uninstall></Installation>
  <Dialogs>
    <Welcome Special="1" Condition="1"></Welcome>
    <Options>
      <Field Type="CheckBox" Label="Shown" x="1" y="2">SHOWN</Field>
      <Field Type="CheckBox" Label="Hidden" Condition="0">HIDDEN</Field>
      <Field Type="CheckBox" Label="Malformed" Condition="(">MALFORMED</Field>
      <Field Type="CheckBox" Label="Switched" Condition="[OPT]==1">SWITCHED</Field>
    </Options>
  </Dialogs>
</DravoGroupInstallation>)";

class InstallerAccessorsTest : public ::testing::Test {
protected:
    // Writes the finished archive to payload.bin in the temporary directory and loads it with both
    // trailing arguments 0, requiring a 0 result.
    void load(qktest::ArchiveBuilder& builder) {
        const std::string path = dir.file("payload.bin");
        qktest::writeFile(path, builder.end().str());
        ASSERT_EQ(installer.loadPayloadArchive(path.c_str(), 0, 0), 0);
    }
    // Pages are read before fields, so that each field the tests fetch carries the index of its
    // page (1 for Options).
    void describe(const char* text = kDescription) {
        installer.description().document().parseXml(text);
        ASSERT_EQ(installer.description().readPages(false), 0);
        installer.description().readFields(false);
    }

    qktest::TempDir dir;
    qktest::ScriptedInstaller installer;
};

// A new installer has no current page (-1) and no pages, fields or elements. Its text accessors
// fail with -1, help(nullptr) returns 0, and it makes no scripted calls.
TEST_F(InstallerAccessorsTest, ANewInstaller) {
    EXPECT_EQ(installer.getCurrentPageIndex(), -1);
    EXPECT_EQ(installer.isCancelled(), 0);
    EXPECT_EQ(installer.isFinished(), 0);
    EXPECT_EQ(installer.installResult(), 0);
    EXPECT_EQ(installer.getPageCount(), 0);
    EXPECT_EQ(installer.getFieldCount(), 0);
    EXPECT_EQ(installer.getPageElementCount(), 0);
    EXPECT_FALSE(installer.isUninstalling());
    // The buffer starts as "x" so the test can see that a failing getFullName leaves an empty
    // string instead of the old contents.
    char buffer[8] = "x";
    EXPECT_EQ(installer.makeTempFileName(buffer, sizeof buffer), -1);
    EXPECT_EQ(installer.getFullName(buffer, sizeof buffer), -1);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(installer.help(nullptr), 0);
    EXPECT_TRUE(installer.calls.empty());
}

TEST_F(InstallerAccessorsTest, ProductTexts) {
    describe();
    char buffer[64];
    EXPECT_EQ(installer.getFullName(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "Quon Kit");
    EXPECT_EQ(installer.getMajorVersion(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "3");
    EXPECT_EQ(installer.getWebsite(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "http://quon.example");
    EXPECT_EQ(installer.getSupportEmail(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "help@quon.example");
    // The version string joins the major, minor and MinestVersion values with dots. The letter "b"
    // takes no part, so the result is "3.1.4".
    EXPECT_EQ(installer.getVersionString(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "3.1.4");
    // At most size - 1 characters and a NUL.
    std::memset(buffer, 'x', sizeof buffer);
    // With size 5 the copy is four characters plus a NUL. Byte 5 still holds the 'x' from memset,
    // which shows that nothing is written past the terminator.
    EXPECT_EQ(installer.getFullName(buffer, 5), 0);
    EXPECT_EQ(std::string(buffer, 6), std::string("Quon\0x", 6));
    // Size 4 leaves room for three characters, so the joined "3.1.4" is cut to "3.1" and the call
    // still returns 0.
    EXPECT_EQ(installer.getVersionString(buffer, 4), 0);
    EXPECT_STREQ(buffer, "3.1");
    // A size of 0 is accepted and reported as success.
    EXPECT_EQ(installer.getFullName(buffer, 0), 0);
}

// The version string is built one part at a time and the call returns -1 at the first part that is
// missing. Whatever it wrote before that point stays in the buffer. A missing minor leaves "3.", a
// missing MinestVersion leaves "3.1.", and a missing major leaves "".
TEST_F(InstallerAccessorsTest, TheVersionStringKeepsWhatItHadOnFailure) {
    const struct {
        const char* parts;
        const char* text;
    } cases[] = {
        {"<MajorVersion>3</MajorVersion><MinestVersion>4</MinestVersion>", "3."},
        {"<MajorVersion>3</MajorVersion><MinorVersion>1</MinorVersion>", "3.1."},
        {"<MinorVersion>1</MinorVersion><MinestVersion>4</MinestVersion>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parts);
        // Each case has its own installer, so one description cannot carry over into the next
        // case.
        qktest::ScriptedInstaller fresh;
        fresh.description().document().parseXml(
            (std::string("<DravoGroupInstallation><ProductDesc>") + c.parts +
             "</ProductDesc></DravoGroupInstallation>")
                .c_str());
        char buffer[32];
        EXPECT_EQ(fresh.getVersionString(buffer, sizeof buffer), -1);
        EXPECT_STREQ(buffer, c.text);
    }
}

TEST_F(InstallerAccessorsTest, UninstallTextsExpandTheirVariables) {
    describe();
    char buffer[64] = "x";
    // Before INSTALLDIR exists none of them can be built.
    EXPECT_EQ(installer.getInstallLogFile(buffer, sizeof buffer), -1);
    EXPECT_STREQ(buffer, "");
    installer.setVariable("INSTALLDIR", "C:\\Quon");
    EXPECT_EQ(installer.getInstallLogFile(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "C:\\Quon\\install.log");
    EXPECT_EQ(installer.getUninstallCmd(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "C:\\Quon\\kitsetup.exe");
    // With 8 bytes, "C:\Quon\kitsetup.exe" is cut to its first 7 characters. Cutting a fully
    // expanded text still counts as success.
    EXPECT_EQ(installer.getUninstallCmd(buffer, 8), 0);
    EXPECT_STREQ(buffer, "C:\\Quon");
    // A name cut at a missing variable would be another file: nothing is handed out.
    EXPECT_EQ(installer.getInstallBackupFile(buffer, sizeof buffer), -1);
    EXPECT_STREQ(buffer, "");
    // The description has no uninstall XML entry, so this fails the same way and also leaves an
    // empty string.
    EXPECT_EQ(installer.getUninstallXmlFile(buffer, sizeof buffer), -1);
    EXPECT_STREQ(buffer, "");
}

TEST_F(InstallerAccessorsTest, ExtractEntry) {
    qktest::ArchiveBuilder builder;
    // Two entries share the name "readme". The lookup returns the later one ("second copy", 11
    // bytes), so the last duplicate wins.
    builder.entry("readme", "first").entry("other", "x").entry("readme", "second copy");
    // Declares 4 bytes but inflates to 4 + 1024 + 1.
    builder.rawEntry(0x63270010, "big", 4, qktest::deflateBytes(std::string(1029, 'b')));
    load(builder);
    uint32_t length = 99;
    std::unique_ptr<unsigned char[]> data = installer.extractEntry("readme", &length);
    ASSERT_TRUE(data);
    EXPECT_EQ(length, 11u);
    // The result is read as a C string, so the returned data is expected to be NUL-terminated
    // after its 11 bytes.
    EXPECT_STREQ(reinterpret_cast<const char*>(data.get()), "second copy");
    length = 99;
    // The lookup is case-sensitive. The failed lookup leaves the length untouched at 99.
    EXPECT_FALSE(installer.extractEntry("README", &length));
    EXPECT_EQ(length, 99u);
    EXPECT_FALSE(installer.extractEntry("big", &length));
    EXPECT_EQ(length, 0u);
    // Once releaseArchive returns 0, no entry can be extracted any more.
    EXPECT_EQ(installer.releaseArchive(), 0);
    EXPECT_FALSE(installer.extractEntry("readme", &length));
}

// Builds an icon entry: the width and height as 32-bit values, then pixelBytes bytes counting up
// from 1. Every byte taken from the entry is therefore nonzero and can be told apart from zero
// fill, up to 255 bytes.
std::string icon(uint32_t width, uint32_t height, size_t pixelBytes) {
    qktest::ByteBuilder b;
    b.u32(width).u32(height);
    for (size_t i = 0; i < pixelBytes; ++i)
        b.u8(static_cast<uint8_t>(i + 1));
    return b.str();
}

// getAppIcon needs 8 + width * height * 4 bytes, but it accepts an entry that falls short by up to
// 1024 bytes. A 2x3 picture needs 32: 24 pixel bytes give exactly 32, and 18 give 26, which is 6
// short and accepted. A 16x16 picture needs 1032 while 8 are held, which is 1024 short and still
// accepted. A 16x17 picture is 1088 short and is rejected. Also rejected are entries under 8
// bytes, sizes whose product overflows, and a width of 0x40000001, where width * 4 alone passes 32
// bits. A zero-width picture needs only its 8-byte header.
TEST_F(InstallerAccessorsTest, TheIconMustHoldThePictureItDeclares) {
    const struct {
        const char* what;
        std::string data;
        bool accepted;
    } cases[] = {
        {"whole", icon(2, 3, 24), true},
        {"six bytes short", icon(2, 3, 18), true},
        {"short by the whole spare room", icon(16, 16, 0), true}, // 8 + 1024 bytes needed
        {"shorter still", icon(16, 17, 0), false},
        {"no room for the size", std::string(7, '\1'), false},
        {"sizes that overflow", icon(0xFFFFFFFFu, 0xFFFFFFFFu, 16), false},
        {"one huge side", icon(0x40000001u, 4, 16), false},
        {"empty picture", icon(0, 0xFFFFFFFFu, 0), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qktest::ScriptedInstaller fresh;
        qktest::ArchiveBuilder builder;
        builder.entry("AppIcon", c.data);
        const std::string path = dir.file("icon.bin");
        qktest::writeFile(path, builder.end().str());
        ASSERT_EQ(fresh.loadPayloadArchive(path.c_str(), 0, 0), 0);
        std::unique_ptr<unsigned char[]> picture = fresh.getAppIcon();
        ASSERT_EQ(picture != nullptr, c.accepted);
        if (!picture)
            continue;
        uint32_t width, height;
        std::memcpy(&width, picture.get(), 4);
        std::memcpy(&height, picture.get() + 4, 4);
        // The size is recomputed from the header that was returned. For the 2x3 cases it is 8 + 2
        // * 3 * 4 = 32.
        const size_t size = 8 + static_cast<size_t>(width) * height * 4;
        // Every pixel byte is readable: what the entry held, then zeros.
        for (size_t i = 8; i < size; ++i) {
            // Indexes past the entry's own length must read as zero. The returned buffer therefore
            // spans the full declared size; for the 18-byte case, bytes 26 to 31 are zero.
            const size_t inEntry = c.data.size();
            EXPECT_EQ(picture[i], i < inEntry ? static_cast<unsigned char>(c.data[i]) : 0)
                << "byte " << i;
        }
    }
    // Without a loaded archive there is no icon at all.
    qktest::ScriptedInstaller none;
    EXPECT_FALSE(none.getAppIcon());
}

TEST_F(InstallerAccessorsTest, PagesAndElementsOutOfRangeAreZeroFilled) {
    describe();
    // Welcome and Options are the two pages.
    ASSERT_EQ(installer.getPageCount(), 2);
    PageRecord page = installer.getPage(0);
    EXPECT_STREQ(page.name, "Welcome");
    EXPECT_EQ(page.special, 1);
    EXPECT_STREQ(page.condition, "1");
    // Any index outside 0 to count-1 gives a value-initialized record. It is compared byte for
    // byte at -1 and at the count.
    const PageRecord zero{};
    for (int index : {-1, 2}) {
        page = installer.getPage(index);
        EXPECT_EQ(std::memcmp(&page, &zero, sizeof page), 0) << index;
    }

    PageElementRecord record{};
    std::strcpy(record.name, "Overall");
    record.kind = kElementProgress;
    record.x = 10;
    // The text is passed apart from the record. The first element gets it back in its text field,
    // and a null text stays null for the second element.
    installer.pageElements().append(record, "text of it");
    installer.pageElements().append(record, nullptr);
    ASSERT_EQ(installer.getPageElementCount(), 2);
    PageElementRecord copy = installer.getPageElement(0);
    EXPECT_STREQ(copy.name, "Overall");
    EXPECT_EQ(copy.x, 10);
    EXPECT_STREQ(copy.text, "text of it");
    EXPECT_EQ(installer.getPageElement(1).text, nullptr);
    const PageElementRecord noElement{};
    for (int index : {-1, 2}) {
        copy = installer.getPageElement(index);
        EXPECT_EQ(std::memcmp(&copy, &noElement, sizeof copy), 0) << index;
    }
    // clear empties the element list, so the count returns to 0.
    installer.pageElements().clear();
    EXPECT_EQ(installer.getPageElementCount(), 0);
}

TEST_F(InstallerAccessorsTest, FieldsWhoseConditionIsFalseBelongToNoPage) {
    describe();
    // All four fields are counted, including those whose condition hides them.
    ASSERT_EQ(installer.getFieldCount(), 4);
    FieldRecord field = installer.getField(0);
    EXPECT_STREQ(field.label, "Shown");
    EXPECT_EQ(field.page, 1);
    EXPECT_EQ(field.x, 1);

    // A field whose condition is false comes back zeroed with page -1, not with the index of the
    // page it sits on.
    FieldRecord hidden{};
    hidden.page = -1;
    field = installer.getField(1);
    EXPECT_EQ(std::memcmp(&field, &hidden, sizeof field), 0);
    // The unparsable condition "(" counts as true, so the field keeps its label.
    EXPECT_STREQ(installer.getField(2).label, "Malformed");
    // The condition is evaluated at each call, with the variables' current values.
    EXPECT_EQ(installer.getField(3).page, -1);
    installer.setVariable("OPT", "1");
    EXPECT_STREQ(installer.getField(3).label, "Switched");
    // Setting OPT back to 0 hides the field again, so nothing is cached between calls.
    installer.setVariable("OPT", "0");
    EXPECT_EQ(installer.getField(3).page, -1);

    const FieldRecord zero{};
    // Out-of-range fields are zero in every byte, page included. Hidden fields differ from them by
    // their page of -1.
    for (int index : {-1, 4}) {
        field = installer.getField(index);
        EXPECT_EQ(std::memcmp(&field, &zero, sizeof field), 0) << index;
    }
}

} // namespace
