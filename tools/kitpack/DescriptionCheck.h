#pragma once
// What the packer refuses in an installation description besides malformed XML (StrictXml.h):
// what the installer would silently skip or could not run with. Refused, with the line and
// column of the element:
// - a description without ProductDesc, Dialogs or DefValues (the run cannot start);
// - a Dialogs without a CopyProgress page in a description with something to install (files,
//   environment variables, .ini entries, shortcuts), and an UninstallDialogs without one;
// - an element inside an element whose text the installer reads (an FN, a product text, an
//   uninstall text, an entry of Environment, IniFiles, Shortcuts, PostInstall, PreUninstall or
//   DefValues, a page element): it would have no text;
// - a product name (Fullname) with '"' or '\';
// - a FileSet without Name, an FN without Dest or without a source path;
// - a page element other than Text, Image, HLine, RichEditText, Progress, List, Field and
//   TestApp; a display element without x or y, or other than an Image without w or h; a
//   Field whose Type is not Directory, CheckBox or RadioButtons;
// - an element the installer does not read inside ProductDesc, Uninstall, Environment,
//   IniFiles, Shortcuts, PostInstall, PreUninstall and DefValues.
#include "tools/kitpack/PackList.h"
#include "tools/kitpack/StrictXml.h"

#include <string>
#include <vector>

// False with "LINE:COLUMN: reason" in *error when the description is refused.
bool checkDescription(const StrictDocument& document, std::string* error);

// False with "LINE:COLUMN: reason" in *error when an Image of a page names no picture of the
// package (packed with --image), or a RichEditText no entry of it, or either stands on an
// uninstall page (the uninstaller reads no package): the wizard would show nothing there.
bool checkPageEntries(const StrictDocument& document, const std::vector<PackSource>& sources,
                      std::string* error);
