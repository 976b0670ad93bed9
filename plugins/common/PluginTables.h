#pragma once
// What the six plug-in libraries answer the host, library by library and class by class. Each
// library's entry file and class descriptors take their values from these rows, so the values
// live in one place.
#include "standins/host/ClassIds.h"

namespace plugintables {

// LibVersion of every library: host release 9000 in the high 16 bits, interface version 0x15
// in bits 8-15.
constexpr ULONG LIB_VERSION = 0x23281500;

// Where LibDescription's text comes from.
enum class DescriptionSource {
    Fixed,       // the text of the row
    StringTable, // string 1 of the library's string table, loaded into the library's buffer
};

// How a library prepares its parameter-block descriptors before the first block is made.
enum class PBlockPreparation {
    None,          // the host's descriptors as they are
    InitOnce,      // the renderer library's initPBlockDesc, once a descriptor
    NoParamBlocks, // the library has no parameter block
};

struct ClassRow {
    const char* descriptor; // the descriptor class's name in the library
    const char* className;
    const char* internalName; // null: the host's default (none)
    SClass_ID superClassID;
    ULONG classIDA;
    ULONG classIDB;
    const char* category;
    bool answersHInstance; // false: the host's default (none)
};

struct LibraryRow {
    const char* deliverable;
    const char* moduleSuffix;
    DescriptionSource descriptionSource;
    const char* description; // the fixed text, or what string 1 holds
    int numClasses;
    const ClassRow* const* classes; // numClasses rows, index by index
    PBlockPreparation pblockPreparation;
    bool initialisesControls; // the entry function initialises controls on its first call
    bool exportsCanAutoDefer;
};

inline constexpr ClassRow kQuonFurClass{"QuonFurClassDesc", "QuonFur",  "QuonFur", 16,
                                        0x527763c6,         0x26b35193, "Quon",    true};
inline constexpr ClassRow kQuonSunClass{"QuonSunClassDesc", "QuonSun",  "QuonSun", 48,
                                        0x732c0383,         0x7d993776, "Quon",    true};
inline constexpr ClassRow kQuonSkyClass{"QuonSkyClassDesc", "QuonSky",  "QuonSky", 0xC10,
                                        0x48480b4e,         0x62ff5a90, "",        true};
inline constexpr ClassRow kCameraClass{"CameraClassDesc",
                                       "QuonPhysicalCamera",
                                       "QuonPhysicalCamera",
                                       32,
                                       0x405e3fee,
                                       0x4f6513be,
                                       "Quon",
                                       true};
inline constexpr ClassRow kSkeletonTexmapClass{"SkeletonTexmapClassDesc",
                                               "QuonFastSSS",
                                               "SkeletonTexmap",
                                               0xC00,
                                               0x5c007c6f,
                                               0x10cd7b63,
                                               "",
                                               true};
inline constexpr ClassRow kMaskPassClass{"MaskPassClassDesc", "MaskPassElement", "MaskPass", 0x1150,
                                         0x963a9436,          0x30d57a4a,        "",         true};
inline constexpr ClassRow kBMPClass{"BMPClassDesc", "QNImgIO", nullptr, 0xB30, 0xB, 0x1,
                                    "Bitmap I/O",   false};

inline constexpr const ClassRow* kFurClasses[] = {&kQuonFurClass};
inline constexpr const ClassRow* kSkyClasses[] = {&kQuonSunClass, &kQuonSkyClass};
inline constexpr const ClassRow* kCameraClasses[] = {&kCameraClass};
inline constexpr const ClassRow* kFastSSSClasses[] = {&kSkeletonTexmapClass};
inline constexpr const ClassRow* kMaskPassClasses[] = {&kMaskPassClass};
inline constexpr const ClassRow* kRawImageClasses[] = {&kBMPClass};

inline constexpr LibraryRow kQuonFur90{
    "quonfur90", ".dlo",      DescriptionSource::StringTable, "Fur plug-in for Quon",
    1,           kFurClasses, PBlockPreparation::None,        true,
    false};
inline constexpr LibraryRow kQuonSky90{
    "quonsky90", ".dlt",      DescriptionSource::Fixed,    "Quon physical sky",
    2,           kSkyClasses, PBlockPreparation::InitOnce, true,
    false};
inline constexpr LibraryRow kQuonPhysicalCamera90{"quonphysicalcamera90",
                                                  ".dlo",
                                                  DescriptionSource::Fixed,
                                                  "Quon SDK QuonPhysicalCamera example",
                                                  1,
                                                  kCameraClasses,
                                                  PBlockPreparation::InitOnce,
                                                  true,
                                                  false};
inline constexpr LibraryRow kQuonFastSSS90{"quonfastsss90",
                                           ".dlt",
                                           DescriptionSource::Fixed,
                                           "QuonFastSSS plugin",
                                           1,
                                           kFastSSSClasses,
                                           PBlockPreparation::InitOnce,
                                           true,
                                           false};
inline constexpr LibraryRow kMaskPass90{"maskpass90",
                                        ".dlv",
                                        DescriptionSource::StringTable,
                                        "MaskPass",
                                        1,
                                        kMaskPassClasses,
                                        PBlockPreparation::None,
                                        true,
                                        false};
inline constexpr LibraryRow kQuonRaw90{"quonraw90",
                                       ".bmi",
                                       DescriptionSource::Fixed,
                                       "Quon image format I/O (Dravo Group)",
                                       1,
                                       kRawImageClasses,
                                       PBlockPreparation::NoParamBlocks,
                                       false,
                                       true};

inline constexpr const LibraryRow* kLibraries[] = {
    &kQuonFur90, &kQuonSky90, &kQuonPhysicalCamera90, &kQuonFastSSS90, &kMaskPass90, &kQuonRaw90};

} // namespace plugintables
