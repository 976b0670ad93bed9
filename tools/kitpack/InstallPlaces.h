#pragma once
// Where the files of a description go, checked against each other and against the places the
// installation's records go. Refused, with the line and column:
// - two FN elements that install the same destination (the same Dest folder and file name)
//   under the same conditions (their file sets' and their own, compared as written): the second
//   would overwrite the first in the same run, which the installer refuses and undoes. FNs
//   whose conditions differ are taken as alternatives (a choice on a page picks one).
// - an InstallLogFile or InstallBackupFile whose folder no FN installs into (nor into a folder
//   below it): the installer makes folders only for the files it installs, so the records could
//   not be kept there and the installation would be undone at its end.
// - an UninstallCmd or UninstallXmlFile that no FN installs: the installation would write no
//   uninstall entry, and the product could not be uninstalled.
// Paths compare as the installer builds them: '/' and '\' alike, repeated separators as one,
// letters in their case.
#include "tools/kitpack/StrictXml.h"

#include <string>

// False with "LINE:COLUMN: reason" in *error when the description is refused.
bool checkInstallPlaces(const StrictDocument& document, std::string* error);
