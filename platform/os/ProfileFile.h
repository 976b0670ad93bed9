#pragma once
// Profile (.ini) files: sections "[name]" holding "key=value" lines. Section and key names
// compare without regard to ASCII case; blanks around names and values are not part of them;
// lines starting with ';' and lines of other shapes are kept but not read. Paths may use '\'.
//
// A change reads the whole file, changes it in memory and writes it to a temporary file beside
// it, renamed over the old one, so a failed write leaves the file as it was. New lines end in
// CR LF; existing lines keep their text.
#include <string>
#include <vector>

namespace os {

// The value of section/key, or `defaultValue` (null: empty) when the file, the section or the
// key is missing. Answers whether the key was found.
bool readProfileString(const char* file, const char* section, const char* key,
                       const char* defaultValue, std::string& value);

// The names of the section's keys in file order; empty when the file or section is missing.
std::vector<std::string> readProfileKeys(const char* file, const char* section);

// Writes section/key = value, creating the file, the section and the key as needed; a null
// value deletes the key (success also when it did not exist). False when the file cannot be
// read or written (the thread's last error says why).
bool writeProfileString(const char* file, const char* section, const char* key, const char* value);

} // namespace os
