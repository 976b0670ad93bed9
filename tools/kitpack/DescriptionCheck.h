#pragma once
// What the packer refuses in an installation description besides malformed XML (StrictXml.h):
// what the installer would silently skip or could not run with. Refused, with the line and
// column of the element:
// - a description without ProductDesc, Dialogs or DefValues (the run cannot start);
// - an element inside an element whose text the installer reads (an FN, a product text, an
//   uninstall text, an entry of Environment, IniFiles, Shortcuts, PostInstall, PreUninstall or
//   DefValues, a page element): it would have no text;
// - a product name (Fullname) with '"' or '\';
// - a FileSet without Name, an FN without Dest or without a source path;
// - a page element other than Text, Image, HLine, RichEditText, Progress, List, Field and
//   TestApp; a display element without x or y; a Field whose Type is not Directory, CheckBox
//   or RadioButtons;
// - an element the installer does not read inside ProductDesc, Uninstall, Environment,
//   IniFiles, Shortcuts, PostInstall, PreUninstall and DefValues.
#include "tools/kitpack/StrictXml.h"

#include <string>

// False with "LINE:COLUMN: reason" in *error when the description is refused.
bool checkDescription(const StrictDocument& document, std::string* error);
