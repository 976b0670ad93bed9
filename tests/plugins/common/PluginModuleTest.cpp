// Plug-in modules in the test host: the fur library's module and the skeleton's two-class test
// module, loaded with dlopen, their entry function called by the test.
#include "SkeletonTestRows.h"
#include "TempDir.h"
#include "TestHost.h"
#include "standins/host/ClassDesc2.h"
#include "standins/host/Controls.h"
#include "standins/host/IParamBlock2.h"
#include "standins/host/Interface.h"
#include "standins/qrender/ParamBlockServices.h"

#include <gtest/gtest.h>

namespace {

using testhost::PluginModule;

// The names are in alphabetical order, and the vector comparison goes element by element, so the
// symbol reader must return them in the same order.
const std::vector<std::string> kEntryPoints = {"DllMain", "LibClassDesc", "LibDescription",
                                               "LibNumberClasses", "LibVersion"};

TEST(PluginModule, FurExportsExactlyItsEntryPoints) {
    std::string error;
    // An empty error string means the module was read without trouble. Any extra or missing export
    // makes the name list differ.
    auto names = testhost::definedDynamicSymbols(QK_FUR_MODULE, &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(names, kEntryPoints);
}

TEST(PluginModule, SymbolReaderRefusesWhatIsNotAModule) {
    qktest::TempDir dir;
    // Long enough to hold an ELF header, but it starts with ordinary text, so the check on the
    // leading bytes rejects it.
    qktest::writeFile(dir.file("text.dlo"), "not an ELF file at all, just some text bytes....."
                                            "..............................................");
    // Holds only the ELF signature and nothing after it. It is still reported as "not an ELF file"
    // rather than as a read error.
    qktest::writeFile(dir.file("short.dlo"), "\x7f"
                                             "ELF");
    std::string error;
    EXPECT_TRUE(testhost::definedDynamicSymbols(dir.file("text.dlo"), &error).empty());
    EXPECT_EQ(error, "not an ELF file");
    EXPECT_TRUE(testhost::definedDynamicSymbols(dir.file("short.dlo"), &error).empty());
    EXPECT_EQ(error, "not an ELF file");
    EXPECT_TRUE(testhost::definedDynamicSymbols(dir.file("missing.dlo"), &error).empty());
    EXPECT_EQ(error, "cannot open the file");
    // A module whose section table is cut off.
    std::string bytes = qktest::readFile(QK_FUR_MODULE);
    // Half of a real module keeps a valid start but loses later tables. Only a non-empty error is
    // required, whatever its wording.
    qktest::writeFile(dir.file("cut.dlo"), bytes.substr(0, bytes.size() / 2));
    EXPECT_TRUE(testhost::definedDynamicSymbols(dir.file("cut.dlo"), &error).empty());
    EXPECT_NE(error, "");
}

TEST(PluginModule, FurBeforeAndAfterItsEntryFunction) {
    qktest::TempDir dir;
    PluginModule fur;
    // Loads a copy inside the temporary directory rather than the built file, so the module's
    // globals start from their load-time values.
    ASSERT_TRUE(fur.loadFreshCopy(QK_FUR_MODULE, dir.path())) << fur.error();
    ASSERT_NE(fur.instance(), nullptr);
    // The description comes from the module's string table, which needs the handle that only the
    // entry function stores.
    EXPECT_EQ(fur.libDescription(), nullptr) << "no module handle before the entry function";
    EXPECT_EQ(fur.libVersion(), 0x23281500u);
    EXPECT_EQ(fur.libNumberClasses(), 1);
    EXPECT_FALSE(fur.hasExport("CanAutoDefer"));

    ControlsRecord::Clear();
    // One process attach followed by thread attaches and a detach: only the first call initialises
    // the controls, using the module's own instance.
    for (ULONG reason : {ULONG(DLL_PROCESS_ATTACH), ULONG(DLL_THREAD_ATTACH),
                         ULONG(DLL_THREAD_DETACH), ULONG(DLL_THREAD_ATTACH)})
        EXPECT_EQ(fur.callEntry(reason), TRUE);
    EXPECT_EQ(ControlsRecord::CustomControlsInits(), 1) << "controls initialised once";
    EXPECT_EQ(ControlsRecord::CommonControlsInits(), 1);
    EXPECT_EQ(ControlsRecord::LastCustomControlsInstance(), fur.instance());
    ASSERT_NE(fur.libDescription(), nullptr);
    EXPECT_STREQ(fur.libDescription(), "Fur plug-in for Quon");
}

TEST(PluginModule, FurDescriptorAndObject) {
    qktest::TempDir dir;
    PluginModule fur;
    ASSERT_TRUE(fur.loadFreshCopy(QK_FUR_MODULE, dir.path())) << fur.error();
    fur.callEntry(DLL_PROCESS_ATTACH);
    struct Case {
        int index;
        bool present;
    } cases[] = {{-1, false}, {0, true}, {1, false}, {2, false}};
    // Only index 0 is valid for a one-class library; negative and past-the-end indexes give null.
    for (const Case& c : cases)
        EXPECT_EQ(fur.libClassDesc(c.index) != nullptr, c.present) << "index " << c.index;

    ClassDesc* cd = fur.libClassDesc(0);
    ASSERT_NE(cd, nullptr);
    EXPECT_EQ(cd->IsPublic(), 1);
    EXPECT_STREQ(cd->ClassName(), "QuonFur");
    EXPECT_STREQ(cd->InternalName(), "QuonFur");
    EXPECT_EQ(cd->SuperClassID(), 16u);
    EXPECT_EQ(cd->ClassID(), Class_ID(0x527763c6, 0x26b35193));
    EXPECT_STREQ(cd->Category(), "Quon");
    EXPECT_EQ(cd->HInstance(), fur.instance());

    // Creation goes through the module's class descriptor 0. The object must report the same IDs
    // and name as that descriptor.
    auto* obj = static_cast<Animatable*>(fur.createObject(0));
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->ClassID(), Class_ID(0x527763c6, 0x26b35193));
    EXPECT_EQ(obj->SuperClassID(), 16u);
    TSTR name;
    obj->GetClassName(name);
    EXPECT_EQ(name, "QuonFur");
    obj->DeleteThis();
    // Asking for a class the library lacks gives null instead of an object.
    EXPECT_EQ(fur.createObject(1), nullptr);
}

TEST(PluginModule, TwoClassLibraryPreparesEachDescriptorOnceAndGeneratesRollouts) {
    qktest::TempDir dir;
    PluginModule lib;
    // A fresh copy matters here: the control-ID counter starts at 100 only when the module is
    // newly loaded.
    ASSERT_TRUE(lib.loadFreshCopy(QK_SKELETON_TEST_MODULE, dir.path())) << lib.error();
    EXPECT_EQ(lib.libDescription(), nullptr);
    lib.callEntry(DLL_PROCESS_ATTACH);
    EXPECT_STREQ(lib.libDescription(), "Skeleton test library");
    EXPECT_EQ(lib.libNumberClasses(), 2);
    struct Case {
        int index;
        bool present;
    } cases[] = {{-1, false}, {0, true}, {1, true}, {2, false}};
    for (const Case& c : cases)
        EXPECT_EQ(lib.libClassDesc(c.index) != nullptr, c.present) << "index " << c.index;

    auto* a = static_cast<ClassDesc2*>(lib.libClassDesc(0));
    auto* b = static_cast<ClassDesc2*>(lib.libClassDesc(1));
    EXPECT_EQ(b->HInstance(), nullptr);
    EXPECT_EQ(b->InternalName(), nullptr);
    ParamBlockDesc2* blockA = a->GetParamBlockDesc(0);
    ParamBlockDesc2* blockB = b->GetParamBlockDesc(0);
    ASSERT_NE(blockA, nullptr);
    ASSERT_NE(blockB, nullptr);
    // The library's counter starts at 100 when it loads (this copy is fresh).
    EXPECT_EQ(blockA->paramdefs[0].ctrl_IDs, (std::vector<int>{101, 100}));
    EXPECT_EQ(blockB->paramdefs[0].ctrl_IDs, (std::vector<int>{103, 102}));

    EXPECT_EQ(QUtils::initPBlockDescCalls(blockA), 0) << "nothing made yet";
    // Creating the first class makes its automatic block, so the reference is set, and it prepares
    // block A for the first time.
    auto* thing = static_cast<ReferenceTarget*>(lib.createObject(0));
    ASSERT_NE(thing, nullptr);
    EXPECT_NE(thing->GetReference(0), nullptr);
    EXPECT_EQ(QUtils::initPBlockDescCalls(blockA), 1);
    ReferenceTarget* copy = CloneRefHierarchy(thing);
    ASSERT_NE(copy, nullptr);
    auto* more = static_cast<ReferenceTarget*>(lib.createObject(0));
    // After a clone and a second Create, block A still shows one preparation; block B stays
    // unprepared until a class-1 object is made.
    EXPECT_EQ(QUtils::initPBlockDescCalls(blockA), 1) << "constructor, Create and Clone: once";
    EXPECT_EQ(QUtils::initPBlockDescCalls(blockB), 0);
    auto* other = static_cast<ReferenceTarget*>(lib.createObject(1));
    EXPECT_EQ(QUtils::initPBlockDescCalls(blockB), 1);

    // The rollout and template counts are taken as baselines, so the check is only that
    // BeginEditParams adds one rollout and EndEditParams removes it and returns its template.
    GetCOREInterface()->ResetScene();
    int open = GetCOREInterface()->NumRollouts();
    int templates = QUtils::Pb2TemplateGenerator::OutstandingTemplates();
    thing->BeginEditParams(GetCOREInterface(), 0, nullptr);
    EXPECT_EQ(GetCOREInterface()->NumRollouts(), open + 1);
    thing->EndEditParams(GetCOREInterface(), 0, nullptr);
    EXPECT_EQ(GetCOREInterface()->NumRollouts(), open);
    EXPECT_EQ(QUtils::Pb2TemplateGenerator::OutstandingTemplates(), templates);

    // The objects are deleted while the module is still loaded, since their code lives in it.
    for (ReferenceTarget* t : {thing, copy, more, other})
        t->DeleteThis();
}

} // namespace
