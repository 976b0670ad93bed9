// The entry skeleton in-process: entry functions, string loader, class list, descriptors,
// parameter-block preparation, generated rollouts, the shared matrix constants.
#include "plugins/common/PluginEntry.h"
#include "SkeletonTestRows.h"
#include "plugins/common/GeneratedRollouts.h"
#include "plugins/common/ParamBlockPreparation.h"
#include "plugins/common/PluginClassDesc.h"
#include "plugins/common/QMatrix.h"
#include "standins/host/Controls.h"
#include "standins/host/FakeWindow.h"
#include "standins/host/IParamBlock2.h"
#include "standins/host/Interface.h"
#include "standins/host/Resources.h"
#include "standins/qrender/ParamBlockServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

namespace {

// Turns a small number into a distinct module handle. The handle is only stored and compared,
// never used as a real module.
HINSTANCE fakeModule(int k) {
    return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(k));
}

struct EntryFixture : ::testing::Test {
    // hInstance and controlsInit are process-wide, so each test starts and ends with them cleared.
    // This keeps one test's entry calls from deciding what the next one sees.
    void SetUp() override {
        hInstance = nullptr;
        controlsInit = 0;
        ControlsRecord::Clear();
    }
    void TearDown() override {
        hInstance = nullptr;
        controlsInit = 0;
    }
};

// Control initialisation happens on the first call, and every later call leaves both counts at 1.
// That includes the unknown reason 77 and the detach.
TEST_F(EntryFixture, PluginEntryStoresTheHandleAlwaysAndInitialisesControlsOnce) {
    struct Step {
        HINSTANCE handle;
        ULONG reason;
    } steps[] = {{fakeModule(0x1000), DLL_PROCESS_ATTACH},
                 {fakeModule(0x2000), DLL_THREAD_ATTACH},
                 {fakeModule(0x3000), DLL_THREAD_DETACH},
                 {fakeModule(0x4000), 77},
                 {fakeModule(0x5000), DLL_PROCESS_DETACH}};
    for (const Step& s : steps) {
        EXPECT_EQ(pluginEntry(s.handle, s.reason, nullptr), TRUE);
        EXPECT_EQ(hInstance, s.handle) << "stored whatever the reason " << s.reason;
        EXPECT_EQ(ControlsRecord::CustomControlsInits(), 1);
        EXPECT_EQ(ControlsRecord::CommonControlsInits(), 1);
    }
    EXPECT_EQ(ControlsRecord::LastCustomControlsInstance(), fakeModule(0x1000))
        << "the custom controls were given the handle of the first call";
}

// Traced step by step: a thread attach stores nothing. The first process attach stores its handle.
// A second process attach answers FALSE and keeps the first handle. A process detach clears the
// handle, and a later attach stores a fresh one.
TEST_F(EntryFixture, ImageReaderEntry) {
    struct Step {
        HINSTANCE handle;
        ULONG reason;
        BOOL answer;
        HINSTANCE stored;
    } steps[] = {
        {fakeModule(0x1000), DLL_THREAD_ATTACH, TRUE, nullptr},
        {fakeModule(0x1000), DLL_PROCESS_ATTACH, TRUE, fakeModule(0x1000)},
        {fakeModule(0x2000), DLL_PROCESS_ATTACH, FALSE, fakeModule(0x1000)},
        {fakeModule(0x3000), DLL_THREAD_DETACH, TRUE, fakeModule(0x1000)},
        {fakeModule(0x4000), DLL_PROCESS_DETACH, TRUE, nullptr},
        {fakeModule(0x5000), DLL_PROCESS_ATTACH, TRUE, fakeModule(0x5000)},
    };
    int n = 0;
    for (const Step& s : steps) {
        EXPECT_EQ(imageReaderEntry(s.handle, s.reason, nullptr), s.answer) << "step " << n;
        EXPECT_EQ(hInstance, s.stored) << "step " << n;
        ++n;
    }
    EXPECT_EQ(ControlsRecord::CustomControlsInits(), 0) << "the image reader initialises none";
    EXPECT_EQ(ControlsRecord::CommonControlsInits(), 0);
}

TEST_F(EntryFixture, LibraryStringsShareOneBufferAndNeedTheHandle) {
    // Maps string IDs to texts for the module handle 0x7000. Loads only find them once hInstance
    // holds that handle.
    ModuleResources strings(fakeModule(0x7000), {{1, "First text"}, {2, "Second"}, {3, ""}});
    EXPECT_EQ(loadLibraryString(1), nullptr) << "before the entry function stored the handle";
    pluginEntry(fakeModule(0x7000), DLL_PROCESS_ATTACH, nullptr);
    const MCHAR* first = loadLibraryString(1);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "First text");
    const MCHAR* second = loadLibraryString(2);
    EXPECT_EQ(second, first) << "one buffer for every load";
    EXPECT_STREQ(first, "Second") << "the next load overwrote the text";
    EXPECT_EQ(loadLibraryString(9), nullptr) << "no such string";
    // An ID that exists but has empty text yields null, just as a missing ID does.
    EXPECT_EQ(loadLibraryString(3), nullptr) << "an empty string cannot be loaded";
    EXPECT_EQ(loadLibraryString(-1), nullptr);

    std::string longText(300, 'x');
    ModuleResources big(fakeModule(0x7100), {{1, longText.c_str()}});
    // Sets the handle directly, without the entry function, to point loads at the second resource
    // table.
    hInstance = fakeModule(0x7100);
    const MCHAR* cut = loadLibraryString(1);
    ASSERT_NE(cut, nullptr);
    // 300 characters are cut to 255 plus the terminating NUL.
    EXPECT_EQ(std::strlen(cut), 255u) << "the buffer holds 256 characters with the NUL";
}

TEST(ClassDescAt, IndexesOutsideTheListGiveNull) {
    struct Dummy {
    } a, b;
    // The dummies are only compared as pointers, never called as descriptors.
    ClassDesc* one[] = {reinterpret_cast<ClassDesc*>(&a)};
    ClassDesc* two[] = {reinterpret_cast<ClassDesc*>(&a), reinterpret_cast<ClassDesc*>(&b)};
    struct Case {
        ClassDesc* const* list;
        int count;
        int index;
        ClassDesc* expected;
    } cases[] = {
        {one, 1, 0, one[0]},   {one, 1, 1, nullptr},  {one, 1, 2, nullptr},
        {one, 1, -1, nullptr}, {two, 2, 0, two[0]},   {two, 2, 1, two[1]},
        {two, 2, 2, nullptr},  {two, 2, -5, nullptr}, {nullptr, 0, 0, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classDescAt(c.list, c.count, c.index), c.expected)
            << c.count << " classes, index " << c.index;
}

// The counter is shared by the whole test process, so only a lower bound of 100 is checked for the
// first ID. Consecutive calls must step by exactly one.
TEST(ControlIDs, TheLibraryCounterCountsUp) {
    int first = nextControlID();
    EXPECT_GE(first, 100);
    EXPECT_EQ(nextControlID(), first + 1);
    EXPECT_EQ(nextControlID(), first + 2);
}

TEST(QMatrix, OneArgumentConstructor) {
    // The argument selects the diagonal value: 1 builds the identity and 0 the zero matrix. The
    // loops also check that both shared constants match these.
    QUtils::Matrix identity(1);
    QUtils::Matrix zero(0);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(identity[i][j], i == j ? 1.0f : 0.0f);
            EXPECT_EQ(zero[i][j], 0.0f);
            EXPECT_EQ(QUtils::identityMatrix.m[i][j], i == j ? 1.0f : 0.0f);
            EXPECT_EQ(QUtils::zeroMatrix.m[i][j], 0.0f);
        }
    }
}

// A class of the test rows with one automatic block, prepared once.
class Owner : public ReferenceTarget {
public:
    // Reference slot 0 is the object's only reference and holds its parameter block. The host's
    // automatic construction sets it through SetReference.
    IParamBlock2* pblock = nullptr;
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? pblock : nullptr; }
    void SetReference(int i, RefTargetHandle t) override {
        if (i == 0)
            pblock = static_cast<IParamBlock2*>(t);
    }
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage) override {
        return REF_SUCCEED;
    }
};

class OwnerDesc : public PluginClassDesc {
public:
    OwnerDesc(const plugintables::ClassRow& row) : PluginClassDesc(row) {}
    // When set, newObject returns null, which lets the test check that Create passes an allocation
    // failure through.
    bool failAllocation = false;
    PreparedParamBlockDesc* prep = nullptr;
    // Holds the descriptor's init-call count as read inside prepareParamBlocks; -1 means that hook
    // has not run with a preparation attached.
    int callsSeenAtBlockTime = -1;

protected:
    ReferenceMaker* newObject(BOOL) override {
        return failAllocation ? nullptr : new (std::nothrow) Owner;
    }
    // Runs the preparation only when one is attached; plainDesc never has one. It then records how
    // many init calls the block descriptor has had at that moment.
    void prepareParamBlocks() override {
        if (prep)
            prep->prepare();
        if (prep)
            callsSeenAtBlockTime = QUtils::initPBlockDescCalls(&prep->desc());
    }
};

OwnerDesc ownerDesc(skeletontest::kClassA);
OwnerDesc plainDesc(skeletontest::kClassB);
// One float parameter with default 2.0, built automatically. Owner objects made by ownerDesc then
// carry a block whose value can be read right after Create.
ParamBlockDesc2 ownerBlock(0, "owner params", 0, &ownerDesc, P_AUTO_CONSTRUCT, 0,
                           {ParamDef(0, "size", TYPE_FLOAT, P_ANIMATABLE, 0).Default(2.0f)});
PreparedParamBlockDesc ownerPrep(ownerBlock);
// Parameter 0's spinner uses control IDs 500 and 501, and parameter 1's check box uses 502. The
// rollout test looks these IDs up in the generated dialogs.
ParamBlockDesc2 plainBlock(0, "plain params", 0, &plainDesc, P_AUTO_CONSTRUCT, 0,
                           {ParamDef(0, "size", TYPE_FLOAT, P_ANIMATABLE, 0)
                                .Default(2.0f)
                                .Spinner(EDITTYPE_FLOAT, 500, 501, SPIN_AUTOSCALE),
                            ParamDef(1, "on", TYPE_BOOL, 0, 0).Default(1).CheckBox(502)});

TEST_F(EntryFixture, DescriptorsAnswerFromTheirRowsAndMakeObjectsWithBlocks) {
    hInstance = fakeModule(0x9000);
    EXPECT_EQ(ownerDesc.IsPublic(), 1);
    EXPECT_STREQ(ownerDesc.ClassName(), "ThingA");
    EXPECT_STREQ(ownerDesc.InternalName(), "ThingA");
    EXPECT_EQ(ownerDesc.SuperClassID(), 0xC10u);
    EXPECT_EQ(ownerDesc.ClassID(), Class_ID(0x1234, 0x5678));
    EXPECT_STREQ(ownerDesc.Category(), "Tests");
    EXPECT_EQ(ownerDesc.HInstance(), fakeModule(0x9000));
    // plainDesc's row gives no internal name and no module handle, so the descriptor falls back to
    // the host's defaults.
    EXPECT_EQ(plainDesc.InternalName(), nullptr) << "the host's default";
    EXPECT_EQ(plainDesc.HInstance(), nullptr) << "the host's default";

    ownerDesc.prep = &ownerPrep;
    // The count starts at 0 because nothing has prepared ownerBlock yet. Later tests depend on
    // this global preparation having happened at most once.
    EXPECT_EQ(QUtils::initPBlockDescCalls(&ownerBlock), 0);
    auto* first = static_cast<Owner*>(ownerDesc.Create(FALSE));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->pblock, nullptr) << "the automatic block exists after Create";
    EXPECT_EQ(first->pblock->GetFloat(0), 2.0f);
    EXPECT_EQ(ownerDesc.callsSeenAtBlockTime, 1) << "prepared before the block was made";
    auto* second = static_cast<Owner*>(ownerDesc.Create(FALSE));
    ASSERT_NE(second, nullptr);
    ownerPrep.prepare(); // a further path, as Clone takes
    EXPECT_EQ(QUtils::initPBlockDescCalls(&ownerBlock), 1) << "once per descriptor";
    EXPECT_TRUE(ownerPrep.prepared());
    first->DeleteThis();
    second->DeleteThis();

    // ownerDesc is a global, so the flag is reset afterwards to leave later Create calls working.
    ownerDesc.failAllocation = true;
    EXPECT_EQ(ownerDesc.Create(FALSE), nullptr);
    ownerDesc.failAllocation = false;
}

TEST_F(EntryFixture, GeneratedRolloutsUseTheirWidthsAndGiveTheTemplateBack) {
    hInstance = fakeModule(0x9100);
    // Starting from an empty scene keeps rollouts from earlier tests out of this one.
    GetCOREInterface()->ResetScene();
    auto* owner = static_cast<Owner*>(plainDesc.Create(FALSE));
    ASSERT_NE(owner, nullptr);
    // The count is taken after Create, so only templates made for the two rollouts below are
    // measured.
    int before = QUtils::Pb2TemplateGenerator::OutstandingTemplates();

    IMtlParams editor;
    IParamMap2* mtl =
        createMaterialEditorRollout(owner->pblock, "Owner", &editor, nullptr, nullptr);
    ASSERT_NE(mtl, nullptr);
    EXPECT_EQ(mtl->GetMapID(), 0);
    EXPECT_EQ(mtl->Category(), 4000);
    EXPECT_EQ(mtl->Flags(), 0u);
    EXPECT_EQ(mtl->Title(), "Owner");
    EXPECT_EQ(mtl->Instance(), fakeModule(0x9100));
    RECT box{};
    ASSERT_TRUE(GetWindowRect(mtl->GetHWnd(), &box));
    EXPECT_EQ(box.right - box.left, 217) << "the material editor's template width";
    EXPECT_NE(GetDlgItem(mtl->GetHWnd(), 500), nullptr) << "the spinner's edit";
    EXPECT_NE(GetDlgItem(mtl->GetHWnd(), 502), nullptr) << "the check box";
    DestroyMParamMap2(mtl);

    // An extra button with ID 700 is handed in beside the block's own controls and must appear in
    // the command panel dialog as well.
    DialogControl extra;
    extra.id = 700;
    extra.kind = DialogControlKind::Button;
    extra.text = "Extra";
    IParamMap2* cp =
        createCommandPanelRollout(owner->pblock, "Panel", GetCOREInterface(), nullptr, &extra, 1);
    ASSERT_NE(cp, nullptr);
    EXPECT_EQ(cp->Category(), 4000);
    EXPECT_EQ(cp->GetMapID(), 0);
    EXPECT_EQ(cp->Flags(), 0u);
    EXPECT_EQ(cp->Title(), "Panel");
    EXPECT_EQ(cp->Instance(), fakeModule(0x9100));
    ASSERT_TRUE(GetWindowRect(cp->GetHWnd(), &box));
    EXPECT_EQ(box.right - box.left, 108) << "the command panel's template width";
    EXPECT_NE(GetDlgItem(cp->GetHWnd(), 700), nullptr) << "the extra control";
    DestroyCPParamMap2(cp);
    // Destroying each parameter map must give its generated template back; otherwise this count
    // stays above the starting value.
    EXPECT_EQ(QUtils::Pb2TemplateGenerator::OutstandingTemplates(), before)
        << "every generated template was given back";
    owner->DeleteThis();
    GetCOREInterface()->ResetScene();
}

} // namespace
