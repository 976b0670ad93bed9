// What each library answers the host, pinned text for text.
#include "plugins/common/PluginTables.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace plugintables;

std::string text(const char* s) {
    return s ? std::string(s) : std::string("<none>");
}

// Rows are compared by index, so the order of kLibraries is pinned as well as its contents.
TEST(PluginTables, Libraries) {
    struct Row {
        const char* deliverable;
        const char* suffix;
        DescriptionSource source;
        const char* description;
        int classes;
        PBlockPreparation preparation;
        bool controls;
        bool autoDefer;
        std::string descriptors;
    } expected[] = {
        {"quonfur90", ".dlo", DescriptionSource::StringTable, "Fur plug-in for Quon", 1,
         PBlockPreparation::None, true, false, "QuonFurClassDesc"},
        {"quonsky90", ".dlt", DescriptionSource::Fixed, "Quon physical sky", 2,
         PBlockPreparation::InitOnce, true, false, "QuonSunClassDesc QuonSkyClassDesc"},
        {"quonphysicalcamera90", ".dlo", DescriptionSource::Fixed,
         "Quon SDK QuonPhysicalCamera example", 1, PBlockPreparation::InitOnce, true, false,
         "CameraClassDesc"},
        {"quonfastsss90", ".dlt", DescriptionSource::Fixed, "QuonFastSSS plugin", 1,
         PBlockPreparation::InitOnce, true, false, "SkeletonTexmapClassDesc"},
        {"maskpass90", ".dlv", DescriptionSource::StringTable, "MaskPass", 1,
         PBlockPreparation::None, true, false, "MaskPassClassDesc"},
        {"quonraw90", ".bmi", DescriptionSource::Fixed, "Quon image format I/O (Dravo Group)", 1,
         PBlockPreparation::NoParamBlocks, false, true, "BMPClassDesc"},
    };
    ASSERT_EQ(std::size(kLibraries), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const LibraryRow& lib = *kLibraries[i];
        const Row& e = expected[i];
        SCOPED_TRACE(e.deliverable);
        EXPECT_EQ(text(lib.deliverable), e.deliverable);
        EXPECT_EQ(text(lib.moduleSuffix), e.suffix);
        EXPECT_EQ(lib.descriptionSource, e.source);
        EXPECT_EQ(text(lib.description), e.description);
        EXPECT_EQ(lib.numClasses, e.classes);
        EXPECT_EQ(lib.pblockPreparation, e.preparation);
        EXPECT_EQ(lib.initialisesControls, e.controls);
        EXPECT_EQ(lib.exportsCanAutoDefer, e.autoDefer);
        std::string names;
        // Joins the descriptor names with single spaces, so a two-class library gives
        // "QuonSunClassDesc QuonSkyClassDesc".
        for (int k = 0; k < lib.numClasses; ++k) {
            if (k)
                names += ' ';
            names += text(lib.classes[k]->descriptor);
        }
        EXPECT_EQ(names, e.descriptors);
    }
    EXPECT_EQ(LIB_VERSION, 0x23281500u);
    // The version breaks down as 0x23281500 >> 16 = 0x2328 = 9000, and (0x23281500 >> 8) & 0xFF =
    // 0x15.
    EXPECT_EQ(LIB_VERSION >> 16, 9000u) << "host release in the high 16 bits";
    EXPECT_EQ((LIB_VERSION >> 8) & 0xFF, 0x15u) << "interface version in bits 8-15";
}

TEST(PluginTables, ClassDescriptors) {
    struct Row {
        const ClassRow* row;
        const char* className;
        const char* internalName;
        SClass_ID superClass;
        ULONG a, b;
        const char* category;
        bool hinstance;
    } expected[] = {
        {&kQuonFurClass, "QuonFur", "QuonFur", 16, 0x527763c6, 0x26b35193, "Quon", true},
        {&kQuonSunClass, "QuonSun", "QuonSun", 48, 0x732c0383, 0x7d993776, "Quon", true},
        {&kQuonSkyClass, "QuonSky", "QuonSky", 0xC10, 0x48480b4e, 0x62ff5a90, "", true},
        {&kCameraClass, "QuonPhysicalCamera", "QuonPhysicalCamera", 32, 0x405e3fee, 0x4f6513be,
         "Quon", true},
        {&kSkeletonTexmapClass, "QuonFastSSS", "SkeletonTexmap", 0xC00, 0x5c007c6f, 0x10cd7b63, "",
         true},
        {&kMaskPassClass, "MaskPassElement", "MaskPass", 0x1150, 0x963a9436, 0x30d57a4a, "", true},
        {&kBMPClass, "QNImgIO", "<none>", 0xB30, 0xB, 0x1, "Bitmap I/O", false},
    };
    for (const Row& e : expected) {
        SCOPED_TRACE(e.className);
        EXPECT_EQ(text(e.row->className), e.className);
        EXPECT_EQ(text(e.row->internalName), e.internalName);
        EXPECT_EQ(e.row->superClassID, e.superClass);
        EXPECT_EQ(e.row->classIDA, e.a);
        EXPECT_EQ(e.row->classIDB, e.b);
        EXPECT_EQ(text(e.row->category), e.category);
        // Only the image I/O class answers no module handle. That matches the null HInstance the
        // entry tests see for rows that leave it off.
        EXPECT_EQ(e.row->answersHInstance, e.hinstance);
    }
}

} // namespace
