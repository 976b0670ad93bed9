#pragma once
// Whether every page's elements fit the part of the wizard's window that a page has: the area
// above the line over the Help, Back, Next and Cancel buttons. An element beyond it is drawn
// over the line and the buttons (which stay clickable under it) or cut off by the window's edge.
#include "tools/kitpack/StrictXml.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

// The page area of the wizard: its client area is 494 x 374 pixels, and the line above the
// buttons stands 50 pixels from its bottom.
constexpr int kPageWidth = 494;
constexpr int kPageHeight = 324;

// The width and height of every picture of the package, by key.
using PictureSizes = std::map<std::string, std::pair<uint32_t, uint32_t>>;

// False with "LINE:COLUMN: reason" in *error when an element of an installation page does not
// fit the page area: a display element by its x, y, w and h (an Image by its picture's size,
// which its window takes whatever w and h say), a field by the place and size the wizard gives
// its controls (a field without y follows the one before it). Elements whose Condition may
// leave them out are measured too: the page must hold them when they are shown.
bool checkPageFit(const StrictDocument& document, const PictureSizes& pictures, std::string* error);
