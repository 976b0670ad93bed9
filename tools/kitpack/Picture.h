#pragma once
// Pictures for the installer's wizard. An image entry holds the width (u32), the height (u32),
// then width x height pixels of four bytes (blue, green, red, alpha), rows from top to bottom.
// The packer makes them from binary Netpbm files: PPM ("P6", opaque) or PAM ("P7" with the
// tuple type RGB or RGB_ALPHA), with a maximum value of 255.
#include <string>

// Converts the bytes of a PPM or PAM file into an image entry's data.
bool pictureEntryFromNetpbm(const std::string& file, std::string& entry, std::string* error);
