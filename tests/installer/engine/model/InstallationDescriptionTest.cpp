/*
 * Tests how InstallationDescription turns a parsed installation XML into tables: a product name
 * check, install types, file sets and their files, pages and fields. The fixture first loads a
 * payload archive whose entries are keyed the way file records look them up, then parses
 * kDescription into the description's own document. readFileSets takes the file sizes from the
 * archive by key. Each field test calls readPages first, because a field's page is an index into
 * the pages table.
 */
#include "installer/engine/model/InstallationDescription.h"

#include "installer/engine/payload/PayloadArchive.h"

#include "TempDir.h"
#include "tests/installer/engine/ArchiveBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The text holds deliberate edge cases: a FileSet with no Name, an FN holding an element, an empty
// FN, a lowercase fn, an FN nested in a Group, a Field under a lowercase "dir" outside the dialog
// set, and a Field under an element that names no page.
const char* const kDescription = R"(<DravoGroupInstallation>
  <ProductDesc><Fullname>Quon Kit</Fullname></ProductDesc>
  <InstallType Name="Full" Default="1" EditFileSets="-2"><Desc>Everything</Desc></InstallType>
  <InstallType Name="Bare"></InstallType>
  <FileSet Name="Core" Desc="core files" Condition="[A]==1">
    <FN>A.dll</FN>
    <FN Dest="[INSTALLDIR]\bin" Alias="b-alias" Executable="0">bin\B.exe</FN>
    <Group><FN>nested.txt</FN></Group>
    <FN Dest="[INSTALLDIR]" ExpandVarsInFile="0" Condition="[X]">..\installation\backup.bin</FN>
    <FN><Inner>no text</Inner></FN>
    <FN></FN>
    <fn>lower.txt</fn>
  </FileSet>
  <FileSet Desc="no name"><FN>lost.txt</FN></FileSet>
  <FileSet Name="Docs"><FN>docs/readme.txt</FN></FileSet>
  <Dialogs>
    <Welcome Special="0"><Text x="1" y="2">Hello</Text></Welcome>
    <Dir Condition="[A]==1"><Field Type="Directory" Label="Folder" x="5" y="6">INSTALLDIR</Field>
      <FIELD Type="checkbox" Content="one|two">OPT</FIELD></Dir>
    <CopyProgress Special="3"></CopyProgress>
  </Dialogs>
  <UninstallDialogs><Bye></Bye></UninstallDialogs>
  <dir><Field Type="RadioButtons" x="7">RADIO</Field></dir>
  <Elsewhere><Field Type="Folder">DROPPED</Field></Elsewhere>
</DravoGroupInstallation>
)";

class DescriptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Keys match what makeArchiveKey gives: "bin\B.exe" is stored under its alias, and the
        // other sources have their separators removed. The payload lengths 77, 5, 1234 and 7
        // ("read me") are the sizes the file records later report.
        qktest::ArchiveBuilder b;
        b.entry("A.dll", std::string(77, 'a'))
            .entry("b-alias", std::string(5, 'b'))
            .entry("..installationbackup.bin", std::string(1234, 'k'))
            .entry("docsreadme.txt", "read me");
        const std::string path = dir.file("payload.bin");
        qktest::writeFile(path, b.end().str());
        // Loading returns 0 on success; the ASSERT stops the test here rather than letting it run
        // against an empty archive.
        ASSERT_EQ(archive.loadPayloadArchive(path.c_str(), 0, 0), 0);
        desc.document().parseXml(kDescription);
    }
    qktest::TempDir dir;
    PayloadArchive archive;
    InstallationDescription desc;
};

// Succeeds when ProductDesc/Fullname is found; the lowercase "productdesc" is not matched, so that
// document gives -1.
TEST_F(DescriptionTest, ProductDescriptionMustExist) {
    EXPECT_EQ(desc.readProductDescription(), 0);
    InstallationDescription bare;
    bare.document().parseXml("<DravoGroupInstallation><productdesc/></DravoGroupInstallation>");
    EXPECT_EQ(bare.readProductDescription(), -1);
}

// A name that the uninstall command or the uninstall key cannot carry is refused with a clear
// message: with "Tiny \"Kit\"" the uninstall would delete the key of a product "Tiny Kit" and
// keep its own, and "Tiny\Kit" would leave an empty key "Tiny" behind.
TEST(ProductName, NamesTheUninstallCannotCarryAreRefused) {
    struct Case {
        const char* name;
        const char* problem;
    };
    // An empty problem text means the name is accepted. The second case shows that '&', '<',
    // quotes other than '"', and bytes above 127 are all allowed.
    const Case cases[] = {
        {"Tiny Kit", ""},
        {"Kit & Co. <1.0> 'Ü' ¬", ""},
        {"Tiny \"Kit\"", "the product name \"Tiny \"Kit\"\" holds a '\"' or '\\', which the "
                         "uninstall command cannot carry"},
        {"Tiny\\Kit", "the product name \"Tiny\\Kit\" holds a '\"' or '\\', which the uninstall "
                      "command cannot carry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(productNameProblem(c.name), c.problem);
        InstallationDescription d;
        const std::string xml = std::string("<DravoGroupInstallation><ProductDesc><Fullname>") +
                                c.name + "</Fullname></ProductDesc></DravoGroupInstallation>";
        d.document().parseXml(xml.c_str());
        // A non-empty problem must also make readProductDescription fail, and problem() must
        // report the same text as productNameProblem.
        EXPECT_EQ(d.readProductDescription(), *c.problem ? -1 : 0);
        EXPECT_EQ(d.problem(), c.problem);
    }
}

TEST_F(DescriptionTest, InstallTypes) {
    // Install types are read as part of readFileSets, even though this call returns -1 for the bad
    // FN.
    desc.readFileSets(archive);
    ASSERT_EQ(desc.installTypes().size(), 2u);
    const InstallTypeRecord& full = desc.installTypes()[0];
    EXPECT_STREQ(full.name, "Full");
    // The description comes from the Desc child element's text. "Bare" has none and no Default
    // attribute, so it gets "" and 0.
    EXPECT_STREQ(full.description, "Everything");
    EXPECT_EQ(full.defaultType, 1);
    EXPECT_EQ(full.editFileSets, -2);
    const InstallTypeRecord& bare = desc.installTypes()[1];
    EXPECT_STREQ(bare.name, "Bare");
    EXPECT_STREQ(bare.description, "");
    EXPECT_EQ(bare.defaultType, 0);
}

TEST_F(DescriptionTest, FileSetsInOrderWithTheirFilesReversed) {
    // The FN holding an element has no file name: the description is refused for installing,
    // and the tables are built all the same.
    ASSERT_EQ(desc.readFileSets(archive), -1);
    EXPECT_EQ(desc.problem(), "an FN of the file set \"Core\" holds an element instead of a file "
                              "name: the file cannot be installed");
    // Only two sets are kept, because the set without a Name is skipped.
    ASSERT_EQ(desc.fileSets().size(), 2u);
    EXPECT_STREQ(desc.fileSets()[0].name, "Core");
    EXPECT_STREQ(desc.fileSets()[0].description, "core files");
    EXPECT_STREQ(desc.fileSets()[0].condition, "[A]==1");
    EXPECT_STREQ(desc.fileSets()[1].name, "Docs");
    EXPECT_STREQ(desc.fileSets()[1].condition, "");

    struct Expected {
        int set;
        const char* key;
        const char* name;
        const char* dest;
        uint32_t size;
        int expand;
        int executable;
        const char* condition;
    } expected[] = {
        // The Core set's direct FN children with a text, last first; the empty text counts,
        // an FN holding an element and FNs nested deeper or spelled otherwise do not.
        {0, "", "", "", 0, 0, 0, ""},
        {0, "..installationbackup.bin", "backup.bin", "[INSTALLDIR]", 1234, 1, 0, "[X]"},
        {0, "b-alias", "B.exe", "[INSTALLDIR]\\bin", 5, 0, 1, ""},
        {0, "A.dll", "A.dll", "", 77, 0, 0, ""},
        // The nameless set is left out, so Docs is set 1.
        {1, "docsreadme.txt", "readme.txt", "", 7, 0, 0, ""},
    };
    // There are five records: the four Core FNs that carry text, in reverse order, then the one
    // Docs file. The empty FN has the key "", which matches no archive entry, so its size is 0.
    ASSERT_EQ(desc.files().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const FileRecord& f = desc.files()[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(f.fileSet, e.set);
        EXPECT_STREQ(f.archiveKey, e.key);
        EXPECT_STREQ(f.fileName, e.name);
        EXPECT_STREQ(f.destination, e.dest);
        EXPECT_EQ(f.size, e.size);
        EXPECT_EQ(f.expandVariables, e.expand);
        EXPECT_EQ(f.executable, e.executable);
        EXPECT_STREQ(f.condition, e.condition);
    }
}

// The key is the alias whenever one is given, even an empty one. Otherwise it is the source with
// every '\' and '/' removed. baseNameOf returns the text after the last separator, which is "" for
// a trailing one.
TEST(ArchiveKeys, AliasOrSourcePathWithoutSeparators) {
    struct Case {
        const char* alias;
        const char* source;
        const char* key;
        const char* baseName;
    } cases[] = {
        {nullptr, "..\\installation\\backup.bin", "..installationbackup.bin", "backup.bin"},
        {nullptr, "a/b\\c/d.txt", "abcd.txt", "d.txt"},
        {nullptr, "plain", "plain", "plain"},
        {nullptr, "dir\\", "dir", ""},
        {"", "x\\y", "", "y"},
        {"Alias Name", "x\\y", "Alias Name", "y"},
    };
    for (const Case& c : cases) {
        // A 260-byte buffer holds at most 259 key characters plus the terminator.
        char key[260];
        makeArchiveKey(c.alias, c.source, key, sizeof key);
        EXPECT_STREQ(key, c.key) << c.source;
        EXPECT_STREQ(baseNameOf(c.source), c.baseName) << c.source;
    }
    // Keys and names are cut to their fields.
    const std::string longAlias(400, 'q');
    char key[260];
    makeArchiveKey(longAlias.c_str(), "x", key, sizeof key);
    EXPECT_EQ(std::string(key), longAlias.substr(0, 259));
    // The leading backslash is dropped before the 400 characters are cut to 259.
    makeArchiveKey(nullptr, ("\\" + longAlias).c_str(), key, sizeof key);
    EXPECT_EQ(std::string(key), longAlias.substr(0, 259));
}

TEST_F(DescriptionTest, PagesComeFromTheDialogSet) {
    // Pages are the children of Dialogs in document order. Special defaults to 0, no pageHook is
    // set, and node is the element's index in the document.
    ASSERT_EQ(desc.readPages(false), 0);
    ASSERT_EQ(desc.pages().size(), 3u);
    const char* names[] = {"Welcome", "Dir", "CopyProgress"};
    const int specials[] = {0, 0, 3};
    for (size_t i = 0; i < 3; ++i) {
        const PageRecord& p = desc.pages()[i];
        EXPECT_STREQ(p.name, names[i]);
        EXPECT_EQ(p.special, specials[i]);
        EXPECT_EQ(p.pageHook, nullptr);
        EXPECT_EQ(desc.document().node(p.node)->name, names[i]);
    }
    EXPECT_STREQ(desc.pages()[1].condition, "[A]==1");

    InstallationDescription uninstall;
    uninstall.document().parseXml(kDescription);
    // With true, pages come from UninstallDialogs instead, so only Bye is read.
    ASSERT_EQ(uninstall.readPages(true), 0);
    ASSERT_EQ(uninstall.pages().size(), 1u);
    EXPECT_STREQ(uninstall.pages()[0].name, "Bye");
}

TEST(DescriptionPages, MissingOrEmptyDialogSets) {
    InstallationDescription desc;
    desc.document().parseXml("<R><Dialogs></Dialogs><uninstallDialogs><P></P></uninstallDialogs>"
                             "</R>");
    // An empty Dialogs set succeeds with no pages. The lowercase "uninstallDialogs" is not found,
    // so the uninstall read fails with -1.
    EXPECT_EQ(desc.readPages(false), 0);
    EXPECT_TRUE(desc.pages().empty());
    EXPECT_EQ(desc.readPages(true), -1);
    // A page name longer than its field is cut.
    InstallationDescription longName;
    const std::string name(150, 'P');
    longName.document().parseXml(
        ("<R><Dialogs><" + name + "></" + name + "></Dialogs></R>").c_str());
    ASSERT_EQ(longName.readPages(false), 0);
    // A 150-character element name is stored as its first 99 characters.
    EXPECT_EQ(std::string(longName.pages()[0].name), name.substr(0, 99));
}

TEST_F(DescriptionTest, FieldsJoinPagesThroughTheirParentsName) {
    ASSERT_EQ(desc.readPages(false), 0);
    ASSERT_EQ(desc.readFields(false), 0);
    struct Expected {
        const char* variable;
        int kind;
        int page;
        int x;
        int y;
        const char* label;
        const char* content;
    } expected[] = {
        {"INSTALLDIR", 30, 1, 5, 6, "Folder", ""},
        {"OPT", 31, 1, -1, -1, "", "one|two"},
        // A Field whose parent is named like a page (in another case) joins it, even outside
        // the dialog set; one whose parent names no page is dropped.
        {"RADIO", 32, 1, 7, -1, "", ""},
    };
    ASSERT_EQ(desc.fields().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const FieldRecord& f = desc.fields()[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(i);
        EXPECT_STREQ(f.variable, e.variable);
        EXPECT_EQ(f.kind, e.kind);
        EXPECT_EQ(f.page, e.page);
        EXPECT_EQ(f.x, e.x);
        EXPECT_EQ(f.y, e.y);
        EXPECT_STREQ(f.label, e.label);
        EXPECT_STREQ(f.content, e.content);
    }
}

TEST_F(DescriptionTest, UninstallingReadsNoFields) {
    ASSERT_EQ(desc.readPages(true), 0);
    // Reading fields for uninstall yields an empty table, even though the document holds Field
    // elements.
    ASSERT_EQ(desc.readFields(true), 0);
    EXPECT_TRUE(desc.fields().empty());
}

TEST(DescriptionFields, KindsAndCoordinates) {
    struct Case {
        const char* attributes;
        int kind;
        int x;
        int y;
    } cases[] = {
        {"Type=\"directory\" x=\"0\" y=\"0\"", 30, 0, 0},
        {"Type=\"CHECKBOX\" x=\" 12px\" y=\"-3\"", 31, 12, -3},
        {"type=\"radiobuttons\" X=\"abc\"", 32, 0, -1},
        {"Type=\"Check Box\"", 0, -1, -1},
        {"", 0, -1, -1},
    };
    for (const Case& c : cases) {
        InstallationDescription desc;
        // The Field sits under a P outside Dialogs and still joins page P by its parent's name.
        desc.document().parseXml((std::string("<R><Dialogs><P></P></Dialogs><P><Field ") +
                                  c.attributes + ">V</Field></P></R>")
                                     .c_str());
        ASSERT_EQ(desc.readPages(false), 0);
        ASSERT_EQ(desc.readFields(false), 0);
        ASSERT_EQ(desc.fields().size(), 1u) << c.attributes;
        EXPECT_EQ(desc.fields()[0].kind, c.kind) << c.attributes;
        EXPECT_EQ(desc.fields()[0].x, c.x) << c.attributes;
        EXPECT_EQ(desc.fields()[0].y, c.y) << c.attributes;
    }
}

} // namespace
