#pragma once
// Profile (.ini) files: sections "[name]" holding "key=value" lines. Section and key names
// compare without regard to ASCII case; blanks around names and values are not part of them;
// lines starting with ';' and lines of other shapes are kept but not read. A UTF-8 byte-order
// mark at the start of the file is not part of its first line. Paths may use '\'.
//
// When a name has several sections, only the first is read and written, as the system's profile
// functions do; within it, the first line of a key counts.
//
// A change reads the whole file, changes only the lines it must in memory and writes it to a
// temporary file beside it, renamed over the old one, so a failed write leaves the file as it
// was. Every byte of the other lines stays as it was: the mark, each line's own line end, and
// whether the last line has one. New lines take the file's line end (the first one in the file;
// CR LF in a file that has none).
#include <string>
#include <vector>

namespace os {

// The value of section/key, or `defaultValue` (null: empty) when the file, the section or the
// key is missing. A value in one pair of double or single quotes comes without them. Answers
// whether the key was found.
bool readProfileString(const char* file, const char* section, const char* key,
                       const char* defaultValue, std::string& value);

// The same value as the file holds it, quotes and all (empty when not found); what has to be
// written back to restore the line's text.
bool readProfileText(const char* file, const char* section, const char* key, std::string& text);

// The names of the section's keys in file order; empty when the file or section is missing.
std::vector<std::string> readProfileKeys(const char* file, const char* section);

// Whether the file has a section of this name.
bool hasProfileSection(const char* file, const char* section);

// Writes section/key = value, creating the file, the section and the key as needed; a null
// value deletes the key (success also when it did not exist). False when the file cannot be
// read or written (the thread's last error says why).
bool writeProfileString(const char* file, const char* section, const char* key, const char* value);

// Removes the first section of the name, header and lines, when it holds nothing but blank
// lines; a section with other lines, or none, is left as it is. False only when the file cannot
// be read or written.
bool removeEmptyProfileSection(const char* file, const char* section);

} // namespace os
