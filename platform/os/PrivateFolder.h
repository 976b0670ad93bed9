#pragma once
// Folders of this user alone, made and checked by descriptor: each level is opened relative to
// the one above it (no link followed), and a level another user owns or can write is refused,
// since whoever can write a folder can rename what is in it and put something else there.
#include "platform/os/Folder.h"

#include <string>
#include <vector>

namespace os {

// Whether what is in this folder stays where this user put it: the folder belongs to this user
// or to the system, and no one else can write it, or it is sticky (others cannot rename or
// remove what they do not own).
bool keepsMyNames(const Facts& folder);

// Makes (or opens) the folders `levels` one below the other inside `base` (made first, with
// its parents, as needed), each new one with mode 0700, and holds the deepest in `out`. `base`
// must keep its names (keepsMyNames); every level must be a folder (not a link) of this user's
// that no one else can write; the deepest is made private (0700) when it is not. False with the
// reason (naming the folder) in *problem.
bool openPrivateLevels(const std::string& base, const std::vector<std::string>& levels, Folder& out,
                       std::string* problem);

} // namespace os
