/*
 * Tests XmlDocument, a lenient parser that builds a flat node table in document order. Each node
 * has its own index, a parent index that is -1 or lower than its own, a name, attributes and an
 * optional text. parseXml appends to the table and stops quietly on malformed input. Lookups work
 * on indices: findElement scans by exact name, findChild follows exact path names, findNodeByPath
 * matches leniently, getChildren appends child indices, and walkSubtree calls the virtual visit
 * for each node of a subtree. The robustness tests check the table invariants after deep,
 * truncated and randomly mutated input.
 */
#include "installer/engine/model/XmlDocument.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// A compact picture of the table: "name(parent)[=text]" per node, joined by spaces.
std::string shape(const XmlDocument& doc) {
    std::string out;
    for (int i = 0; i < doc.nodeCount(); ++i) {
        const XmlNode* n = doc.node(i);
        if (!out.empty())
            out += ' ';
        // The parent index shows the tree shape. hasText tells a node with no text apart from one
        // whose text is empty.
        out += n->name + "(" + std::to_string(n->parent) + ")";
        if (n->hasText)
            out += "=" + n->text;
    }
    return out;
}

std::string parsed(const char* text) {
    XmlDocument doc;
    // parseXml returns 0 even for empty, tag-less and truncated input.
    EXPECT_EQ(doc.parseXml(text), 0);
    return shape(doc);
}

TEST(XmlParse, TreeShapes) {
    struct Case {
        const char* text;
        const char* shape;
    } cases[] = {
        {"<a><b>x</b><c> y z </c></a>", "a(-1) b(0)=x c(0)=y z"},
        // Text is trimmed of spaces, tabs, CR and LF only.
        {"<a>\r\n\t x \t\r\n</a>", "a(-1)=x"},
        {"<a>\v x\f</a>", "a(-1)=\v x\f"},
        // Blank content gives the empty text; an element with children gets none.
        {"<a>  <b>   </b>  </a>", "a(-1) b(0)="},
        // Text before, between and after child elements is dropped.
        {"<a> pre <b>x</b> mid <c>y</c> post </a>", "a(-1) b(0)=x c(0)=y"},
        // A closing tag closes the current element whatever its name.
        {"<r><List><x>1</x></Text><n>2</n></r>", "r(-1) List(0) x(1)=1 n(0)=2"},
        // Declarations and self-closing tags open ordinary elements.
        {"<?xml version=\"1.0\"?><root><a>1</a></root>", "?xml(-1) root(0) a(1)=1"},
        {"<a><b/><c>1</c></a>", "a(-1) b/(0) c(1)=1"},
        // Only the first outermost element is read.
        {"<a>1</a><b>2</b>", "a(-1)=1"},
        {"<a>1</a> trailing text", "a(-1)=1"},
        // Entities and bytes above 127 pass through.
        {"<a>&amp; \xe4\xf6</a>", "a(-1)=&amp; \xe4\xf6"},
        // Tag names end at the first blank; the tag's content is trimmed first.
        {"<\n a\tx=\"1\" ></a>", "a(-1)="},
        // Truncated texts end parsing with what was built.
        {"<a><b>text", "a(-1) b(0)"},
        {"<a><b", "a(-1)"},
        {"", ""},
        {"no tags at all", ""},
        // A closing tag while nothing is open ends parsing and writes nothing.
        {"</a><b>x</b>", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parsed(c.text), c.shape) << c.text;
}

TEST(XmlParse, ClosingTagOnFreshParseDoesNotTouchExistingNodes) {
    XmlDocument doc;
    doc.parseXml("<a><b>1</b></a>");
    // An element that has children gets no text.
    ASSERT_FALSE(doc.node(0)->hasText);
    // The stray closing tag ends this parse before "<c>" is read, so nothing is appended and node
    // 0 keeps its missing text.
    doc.parseXml("stray</x><c>2</c>");
    EXPECT_EQ(shape(doc), "a(-1) b(0)=1");
    // A second document is appended after the first.
    doc.parseXml("<d><e>3</e></d>");
    EXPECT_EQ(shape(doc), "a(-1) b(0)=1 d(-1) e(2)=3");
}

TEST(XmlParse, ReturnedTextsLiveAsLongAsTheDocument) {
    XmlDocument doc;
    doc.parseXml("<a k=\"v\">t</a>");
    const char* value = doc.getAttribute(0, "k");
    const char* text = doc.nodeText(0);
    std::string more = "<m>";
    for (int i = 0; i < 5000; ++i)
        more += "<n x=\"1\">2</n>";
    // The 5000 added elements grow the table to 5002 nodes. The pointers taken earlier must still
    // read their old values.
    doc.parseXml((more + "</m>").c_str());
    ASSERT_EQ(doc.nodeCount(), 5002);
    EXPECT_STREQ(value, "v");
    EXPECT_STREQ(text, "t");
}

TEST(XmlParse, Attributes) {
    XmlDocument doc;
    doc.parseXml("<a Type=\"one\" type = \"two\" x=\"a b=c<d\te\" e=\"&lt;\" empty=\"\"></a>"
                 "<!-- ignored -->");
    ASSERT_EQ(doc.nodeCount(), 1);
    // The lookup ignores case, and of the two names that differ only in case it returns the later
    // one's value. Both attributes stay in the list, in their written order.
    EXPECT_STREQ(doc.getAttribute(0, "TYPE"), "two");
    EXPECT_STREQ(doc.getAttribute(0, "type"), "two");
    // Quoted values keep blanks, '=', '<', tabs and entities as written.
    EXPECT_STREQ(doc.getAttribute(0, "X"), "a b=c<d\te");
    EXPECT_STREQ(doc.getAttribute(0, "e"), "&lt;");
    EXPECT_STREQ(doc.getAttribute(0, "empty"), "");
    EXPECT_EQ(doc.getAttribute(0, "missing"), nullptr);
    // Index 1 does not exist because the trailing comment is never parsed. Out-of-range indices
    // give nullptr.
    EXPECT_EQ(doc.getAttribute(1, "type"), nullptr);
    EXPECT_EQ(doc.getAttribute(-1, "type"), nullptr);
    ASSERT_EQ(doc.node(0)->attributes.size(), 5u);
    EXPECT_EQ(doc.node(0)->attributes[0].name, "Type");
}

TEST(XmlParse, MalformedAttributes) {
    struct Case {
        const char* tag;
        std::vector<std::pair<std::string, std::string>> attributes;
    } cases[] = {
        // An unquoted value takes the next quoted text of the tag; the attribute after is lost.
        {"<a z=4 w=\"5\" v=\"6\">", {{"z", "5"}, {"v", "6"}}},
        // With no quote left the list ends at that attribute.
        {"<a q=\"1\" z=4 w=5>", {{"q", "1"}}},
        // A missing closing quote ends the list.
        {"<a q=\"1\" r=\"2>", {{"q", "1"}}},
        // A name that runs to the end of the tag ends the list.
        {"<a q=\"1\" lonely>", {{"q", "1"}}},
        // No '=' is required before the quote.
        {"<a q \"1\">", {{"q", "1"}}},
    };
    for (const Case& c : cases) {
        XmlDocument doc;
        doc.parseXml((std::string(c.tag) + "</a>").c_str());
        ASSERT_EQ(doc.nodeCount(), 1) << c.tag;
        std::vector<std::pair<std::string, std::string>> got;
        for (const XmlAttribute& a : doc.node(0)->attributes)
            got.emplace_back(a.name, a.value);
        EXPECT_EQ(got, c.attributes) << c.tag;
    }
}

class XmlLookup : public ::testing::Test {
protected:
    void SetUp() override {
        // The indices are DravoGroupInstallation 0, ProductDesc 1, Fullname 2, MajorVersion 3,
        // Installation 4, Uninstall 5, InstallLogFile 6, Dialogs 7, Welcome 8, Dir 9 and the late
        // Fullname 10.
        doc.parseXml("<DravoGroupInstallation>"
                     "<ProductDesc><Fullname>Kit</Fullname><MajorVersion>3</MajorVersion>"
                     "</ProductDesc>"
                     "<Installation><Uninstall><InstallLogFile>a.log</InstallLogFile>"
                     "</Uninstall></Installation>"
                     "<Dialogs><Welcome></Welcome><Dir></Dir></Dialogs>"
                     "<Fullname>late</Fullname>"
                     "</DravoGroupInstallation>");
    }
    int at(const char* name, int after = -1) { return doc.findElement(name, after); }
    XmlDocument doc;
};

TEST_F(XmlLookup, FindElementByExactNameAfterAnIndex) {
    // The search starts after the given index and needs the whole name to match, case included. A
    // negative start such as -5 scans from 0.
    EXPECT_EQ(at("Fullname"), 2);
    EXPECT_EQ(at("Fullname", 2), 10);
    EXPECT_EQ(at("Fullname", 10), -1);
    EXPECT_EQ(at("fullname"), -1);
    EXPECT_EQ(at("Full"), -1);
    EXPECT_EQ(at("DravoGroupInstallation", -5), 0);
}

TEST_F(XmlLookup, FindChildFollowsExactNames) {
    // A leading '/' is ignored. -1 as the parent means the path starts at top-level nodes.
    EXPECT_EQ(doc.findChild(0, "ProductDesc/Fullname"), 2);
    EXPECT_EQ(doc.findChild(0, "/ProductDesc/MajorVersion"), 3);
    EXPECT_EQ(doc.findChild(-1, "DravoGroupInstallation/Installation/Uninstall/InstallLogFile"), 6);
    // A missing level or a prefix finds nothing.
    EXPECT_EQ(doc.findChild(-1, "DravoGroupInstallation/Desc/ProductDesc/Fullname"), -1);
    EXPECT_EQ(doc.findChild(0, "ProductDesc/Full"), -1);
    // Fullname has no children, and index 99 is out of range.
    EXPECT_EQ(doc.findChild(2, "Fullname"), -1);
    EXPECT_EQ(doc.findChild(99, "x"), -1);
}

TEST_F(XmlLookup, FindNodeByPathSkipsMissingLevelsAndMatchesPrefixes) {
    std::vector<int> list;
    // The list collects the node matched at each level. The missing "Desc" level is skipped rather
    // than failing.
    EXPECT_EQ(doc.findNodeByPath("DravoGroupInstallation/Desc/ProductDesc/Fullname", -1, &list), 2);
    EXPECT_EQ(list, (std::vector<int>{0, 1, 2}));
    // A last segment that is a prefix finds the child.
    EXPECT_EQ(doc.findNodeByPath("/DravoGroupInstallation/ProductDesc/Major", -1, nullptr), 3);
    // A last segment that finds nothing gives -1 even when earlier ones matched.
    list.clear();
    EXPECT_EQ(doc.findNodeByPath("DravoGroupInstallation/ProductDesc/Website", -1, &list), -1);
    EXPECT_EQ(list, (std::vector<int>{0, 1}));
    // From a start node: candidates come after it, under its parent.
    EXPECT_EQ(doc.findNodeByPath("Fullname", 1, nullptr), 10);
    // Starting at node 1, the search covers the siblings after it under node 0: the late Fullname
    // is 10 and Dialogs leads to Dir at 9. ProductDesc is node 1 itself, so it is not found.
    EXPECT_EQ(doc.findNodeByPath("Dialogs/Dir", 1, nullptr), 9);
    EXPECT_EQ(doc.findNodeByPath("ProductDesc", 1, nullptr), -1);
    EXPECT_EQ(doc.findNodeByPath("", -1, nullptr), -1);
}

TEST(XmlLookupQuirks, DeclarationMakesTopLevelPathsFail) {
    XmlDocument doc;
    doc.parseXml("<?xml version=\"1.0\"?><Root><ProductDesc><Fullname>x</Fullname></ProductDesc>"
                 "</Root>");
    // The declaration is parsed as the only top-level element, with Root as its child, so paths
    // starting at "Root" find nothing. findElement scans the whole table and still finds Fullname
    // at 3.
    EXPECT_EQ(doc.findNodeByPath("Root/ProductDesc/Fullname", -1, nullptr), -1);
    EXPECT_EQ(doc.findChild(-1, "Root"), -1);
    EXPECT_EQ(doc.findElement("Fullname", -1), 3);
}

TEST_F(XmlLookup, GetChildrenAppendsInDocumentOrder) {
    std::vector<int> list{42};
    // Children are appended after the 42 already in the list. -1 lists the top-level nodes, and a
    // leaf adds nothing.
    EXPECT_EQ(doc.getChildren(0, list), 0);
    EXPECT_EQ(list, (std::vector<int>{42, 1, 4, 7, 10}));
    list.clear();
    doc.getChildren(-1, list);
    EXPECT_EQ(list, (std::vector<int>{0}));
    list.clear();
    doc.getChildren(2, list);
    EXPECT_TRUE(list.empty());
}

class RecordingWalk : public XmlDocument {
public:
    // walkSubtree passes the start index, the user pointer and the list. The list already ends
    // with the current node when visit runs. A non-zero return stops the walk and becomes
    // walkSubtree's result.
    int visit(int start, int node, void* user, std::vector<int>* list) override {
        EXPECT_EQ(user, this);
        EXPECT_EQ(start, expectedStart);
        if (list != nullptr) {
            EXPECT_EQ(list->back(), node);
        }
        visited.push_back(node);
        return node == stopAt ? 7 : 0;
    }
    int expectedStart = 0;
    int stopAt = -1;
    std::vector<int> visited;
};

TEST(XmlWalk, DepthFirstInDocumentOrderAndStops) {
    RecordingWalk doc;
    doc.parseXml("<r><a><a1>x</a1><a2><a21></a21></a2></a><b>y</b></r>");
    //            0   1   2         3   4            5
    doc.expectedStart = 1;
    std::vector<int> list;
    // The subtree of a covers nodes 1 to 4; b (5) is outside it. Stopping at node 3 makes
    // walkSubtree return the 7 that visit gave.
    EXPECT_EQ(doc.walkSubtree(1, &doc, &list), 0);
    EXPECT_EQ(doc.visited, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(list, doc.visited);

    doc.visited.clear();
    doc.expectedStart = 0;
    doc.stopAt = 3;
    EXPECT_EQ(doc.walkSubtree(0, &doc, nullptr), 7);
    EXPECT_EQ(doc.visited, (std::vector<int>{0, 1, 2, 3}));

    doc.visited.clear();
    // Index 6 is past the table and -1 names no node, so both walks return 0 without a visit.
    EXPECT_EQ(doc.walkSubtree(6, &doc, nullptr), 0);
    EXPECT_EQ(doc.walkSubtree(-1, &doc, nullptr), 0);
    EXPECT_TRUE(doc.visited.empty());
}

TEST(XmlRobustness, DeepNestingNeitherRecursesNorCrashes) {
    const int depth = 200000;
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<d>";
    text += "leaf";
    for (int i = 0; i < depth; ++i)
        text += "</d>";
    RecordingWalk doc;
    // Each <d> opens a child of the previous one, giving a chain of 200000 nodes in which every
    // node's parent is the node before it.
    doc.parseXml(text.c_str());
    ASSERT_EQ(doc.nodeCount(), depth);
    EXPECT_EQ(doc.node(depth - 1)->parent, depth - 2);
    EXPECT_EQ(doc.nodeText(depth - 1), std::string("leaf"));
    std::vector<int> list;
    EXPECT_EQ(doc.walkSubtree(0, &doc, &list), 0);
    EXPECT_EQ(list.size(), static_cast<size_t>(depth));
    std::string path;
    for (int i = 0; i < 1000; ++i)
        path += "d/";
    // The path of 1000 "d" levels ends in a '/' that adds no level, so it finds node 999.
    EXPECT_EQ(doc.findChild(-1, path.c_str()), 999);
}

const char* const kDescription =
    "<DravoGroupInstallation>\n"
    "  <ProductDesc><Fullname>Quon Kit</Fullname><MajorVersion>1</MajorVersion></ProductDesc>\n"
    "  <FileSet Name=\"Core\" Desc=\"core files\" Condition=\"[A]==1\">\n"
    "    <FN Dest=\"[INSTALLDIR]\\bin\" Alias=\"k.dll\">bin\\kit.dll</FN>\n"
    "    <FN Dest=\"[INSTALLDIR]\" ExpandVarsInFile=\"1\">..\\installation\\backup.bin</FN>\n"
    "  </FileSet>\n"
    "  <Dialogs>\n"
    "    <Welcome><Text x=\"10\" y=\"20\" w=\"300\">Welcome to [PRODUCT]</Text></Welcome>\n"
    "    <Dir><Field Type=\"Directory\" Label=\"Folder\" x=\"5\" y=\"6\">INSTALLDIR</Field></Dir>\n"
    "  </Dialogs>\n"
    "</DravoGroupInstallation>\n";

// Every node's recorded index must equal its position, and its parent must be -1 or an earlier
// node.
void checkInvariants(const XmlDocument& doc) {
    for (int i = 0; i < doc.nodeCount(); ++i) {
        const XmlNode* n = doc.node(i);
        ASSERT_EQ(n->index, i);
        ASSERT_LT(n->parent, i);
        ASSERT_GE(n->parent, -1);
    }
}

TEST(XmlRobustness, EveryTruncationOfADescriptionParses) {
    const std::string full(kDescription);
    // Every prefix is parsed, including ones cut inside a tag, an attribute or a text. The walk
    // and the path lookup then run on each partial table.
    for (size_t length = 0; length <= full.size(); ++length) {
        XmlDocument doc;
        doc.parseXml(full.substr(0, length).c_str());
        checkInvariants(doc);
        std::vector<int> list;
        doc.walkSubtree(0, nullptr, &list);
        doc.findNodeByPath("DravoGroupInstallation/Desc/ProductDesc/Fullname", -1, &list);
    }
}

TEST(XmlRobustness, RandomMutationsParse) {
    // The fixed seed makes every run apply the same edits.
    std::mt19937 random(20070728);
    const std::string full(kDescription);
    const char alphabet[] = "<>/\"= \t\nab";
    for (int round = 0; round < 2000; ++round) {
        std::string text = full;
        int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits; ++e) {
            size_t at = random() % text.size();
            switch (random() % 3) {
            case 0:
                text[at] = alphabet[random() % (sizeof alphabet - 1)];
                break;
            case 1:
                text.erase(at, 1 + random() % 16);
                break;
            default:
                text.insert(at, 1, alphabet[random() % (sizeof alphabet - 1)]);
            }
            // An empty text is refilled so that the next "random() % text.size()" never divides by
            // zero.
            if (text.empty())
                text.push_back('<');
        }
        XmlDocument doc;
        doc.parseXml(text.c_str());
        checkInvariants(doc);
        for (int i = 0; i < doc.nodeCount(); ++i)
            doc.getAttribute(i, "Name");
    }
}

TEST(XmlFile, ParsesAWholeFileAndReportsOpenErrors) {
    qktest::TempDir dir;
    qktest::writeFile(dir.file("install.xml"), kDescription);
    XmlDocument doc;
    // A successful read returns kFileParsed, and lastReadCount equals the file's byte count. Field
    // is node 11, counting in document order.
    EXPECT_EQ(doc.parseXmlFile(dir.file("install.xml").c_str()), XmlDocument::kFileParsed);
    EXPECT_EQ(doc.lastReadCount(), static_cast<int>(std::string(kDescription).size()));
    EXPECT_EQ(doc.findElement("Field", -1), 11);
    EXPECT_STREQ(doc.nodeText(11), "INSTALLDIR");

    XmlDocument missing;
    // A missing file returns 2 and adds no nodes.
    EXPECT_EQ(missing.parseXmlFile(dir.file("missing.xml").c_str()), 2); // file not found
    EXPECT_EQ(missing.nodeCount(), 0);
    // The stream is usable again after a failure.
    EXPECT_EQ(missing.parseXmlFile(dir.file("install.xml").c_str()), XmlDocument::kFileParsed);
    EXPECT_EQ(missing.nodeCount(), doc.nodeCount());
}

} // namespace
