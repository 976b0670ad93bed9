#pragma once
// What goes into an installer's archive: the installation description itself under the key
// "install.xml", every file its kept file sets name (under the key the installer will ask for),
// and the extra entries given by the caller (rich texts, pictures, the window icon).
#include <string>
#include <vector>

struct PackSource {
    std::string key;
    std::string path;     // the file to read
    bool picture = false; // a Netpbm picture converted into an image entry
    // For a file of the description: its file set's name and the FN text it comes from.
    std::string fileSet;
    std::string source;
};

// Appends the files of the description's file sets: the direct FN children (with a text) of
// every FileSet that has a Name, in document order. Source paths are taken relative to root
// ('\' read as '/'). The same key naming the same path twice is packed once; the same key for
// two different paths is refused. An FN without a source path is refused.
bool collectDescriptionFiles(const std::string& descriptionText, const std::string& root,
                             std::vector<PackSource>& sources, std::string* error);

// Reads a "KEY=FILE" argument.
bool parseKeyedSource(const std::string& argument, bool picture, PackSource& source,
                      std::string* error);
