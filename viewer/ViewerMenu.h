/*
 * Defines the menu command identifiers and the fixed texts of the window title, dialogs and
 * message boxes. The FLTK menu stores the identifiers as item data, and
 * ViewerController::runCommand switches on them.
 */
#pragma once
// Menu command identifiers of the main window and the texts the viewer shows.

namespace lumascope {

// The numbers run on from 4096. kMenuFile tags the File submenu itself, and no command handles it.
enum MenuCommand : int {
    kMenuFile = 4096,
    kMenuOpen = 4097,
    kMenuSave = 4098,
    kMenuMerge = 4099,
    kMenuProperties = 4100,
    kMenuExit = 4101,
    kMenuAbout = 4102,
};

inline constexpr const char* kWindowClassName = "MainWndClass";
// The file name goes in through %s, and windowTitle formats it.
inline constexpr const char* kWindowTitleFormat = "Irradiance map viewer: %s";
inline constexpr const char* kMessageCaption = "Irradiance map viewer";
inline constexpr const char* kUnrecognizedFormatText = "Unrecognized irradiance map format.";
inline constexpr const char* kSaveErrorText = "Error saving file.";
inline constexpr const char* kOutOfMemoryText = "Not enough memory for the irradiance map.";
inline constexpr const char* kPropertiesCaption = "Irradiance map properties";
// There are two %i fields: the sample count, then the sample size in bytes.
inline constexpr const char* kPropertiesFormat = "Number of samples: %i\nSample size (bytes): %i";
inline constexpr const char* kAboutCaption = "About Irradiance map viewer";
inline constexpr const char* kAboutText =
    "Irradiance map viewer version 0.06\nLast updated Jul 28 2007";

// This is the title of the start-up chooser, shown before the main window exists. The three titles
// below belong to Open, Save and Merge.
inline constexpr const char* kChooseFileTitle = "Choose irradiance map file";
inline constexpr const char* kChooseLoadTitle = "Choose irradiance map file to load";
inline constexpr const char* kChooseSaveTitle = "Choose irradiance map file to save";
inline constexpr const char* kChooseImportTitle = "Choose irradiance map file to import";

} // namespace lumascope
