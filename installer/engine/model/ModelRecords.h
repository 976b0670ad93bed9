#pragma once
// The records the installer builds from its installation description. Text fields are
// NUL-terminated character arrays: a longer text is cut to the field's size minus one, an absent
// text leaves the field empty. Records are plain data, copied whole by the accessors that hand
// them out.
#include <cstdint>

class RunningAppsCheck;

// Kinds of input field, from the Field element's Type attribute (without regard to case).
enum FieldKind : int {
    kFieldOther = 0,
    kFieldDirectory = 30,    // "Directory"
    kFieldCheckBox = 31,     // "CheckBox"
    kFieldRadioButtons = 32, // "RadioButtons"
};

// A wizard page: one child element of the dialog set.
struct PageRecord {
    char name[100];             // the page element's name
    int node;                   // the page element's index in the description
    int special;                // the Special attribute's value; 0 when absent
    RunningAppsCheck* pageHook; // null; set by the page runner
    char condition[256];        // the Condition attribute
};

// An input field of a page.
struct FieldRecord {
    char label[100];     // the Label attribute
    char variable[100];  // the element's text: the variable the field edits
    int kind;            // FieldKind
    int page;            // index of the field's page in the page table
    int x;               // the x attribute; -1 when absent
    int y;               // the y attribute; -1 when absent
    char content[512];   // the Content attribute (radio buttons: their labels)
    char condition[256]; // the Condition attribute
};

// A named group of files.
struct FileSetRecord {
    char name[100];        // the Name attribute
    char description[256]; // the Desc attribute; kept, not used
    char condition[256];   // the Condition attribute
};

// A file to install: one FN child of a kept file set.
struct FileRecord {
    int fileSet;             // index of the file's set in the file-set table
    char destination[260];   // the Dest attribute: the directory to install into
    char archiveKey[260];    // the Alias attribute, or the source path without separators
    char fileName[260];      // the source path after its last '/' or '\'
    uint32_t size;           // uncompressed size of the archive entry; 0 when there is none
    uint8_t expandVariables; // 1 when ExpandVarsInFile is present
    uint8_t executable;      // 1 when Executable is present; kept, not used
    char condition[256];     // the Condition attribute
};

// An installation type; kept, not used.
struct InstallTypeRecord {
    char name[100];        // the Name attribute
    char description[100]; // the text of the first Desc child
    int defaultType;       // the Default attribute; 0 when absent
    int editFileSets;      // the EditFileSets attribute; 0 when absent
};
