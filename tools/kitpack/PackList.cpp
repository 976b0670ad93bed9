/*
 * Lists the files an installation description needs packed. collectDescriptionFiles parses the
 * description and seeds a key-to-path map from the sources already given. It then appends one
 * PackSource per text-bearing FN of each named FileSet, refusing an empty source path or a key
 * that two different paths claim. parseKeyedSource splits a caller's KEY=FILE argument into a
 * PackSource.
 */
#include "tools/kitpack/PackList.h"

#include "installer/engine/model/InstallationDescription.h"
#include "installer/engine/model/XmlDocument.h"

#include <map>

namespace {

// Turns backslashes into '/' and prefixes root unless the path starts with '/': root "kit" and
// "bin\app.exe" give "kit/bin/app.exe".
std::string resolve(const std::string& root, std::string path) {
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    if (!path.empty() && path[0] == '/')
        return path;
    return root.empty() ? path : root + "/" + path;
}

} // namespace

bool collectDescriptionFiles(const std::string& descriptionText, const std::string& root,
                             std::vector<PackSource>& sources, std::string* error) {
    XmlDocument doc;
    doc.parseXml(descriptionText.c_str());
    // Seeded with the caller's entries, so an FN whose key matches one of them is checked against
    // that entry too.
    std::map<std::string, std::string> pathOfKey;
    for (const PackSource& s : sources)
        pathOfKey[s.key] = s.path;

    for (int set = doc.findElement("FileSet", -1); set >= 0;
         set = doc.findElement("FileSet", set)) {
        if (doc.getAttribute(set, "Name") == nullptr)
            continue; // the installer leaves such a set out
        std::vector<int> children;
        doc.getChildren(set, children);
        for (int i : children) {
            const XmlNode* fn = doc.node(i);
            // FNs without text are skipped; one whose text is present but empty is refused just
            // below.
            if (fn->name != "FN" || !fn->hasText)
                continue;
            if (fn->text.empty()) {
                *error = "a file of set \"" + std::string(doc.getAttribute(set, "Name")) +
                         "\" has no source path";
                return false;
            }
            char key[260];
            // The key is built from the Alias attribute and the source text into a 260-byte
            // buffer.
            makeArchiveKey(doc.getAttribute(i, "Alias"), fn->text.c_str(), key, sizeof key);
            const std::string path = resolve(root, fn->text);
            auto known = pathOfKey.find(key);
            if (known != pathOfKey.end()) {
                // The same key for the same resolved path is packed once; only a different path is
                // refused.
                if (known->second == path)
                    continue;
                *error = "duplicate key \"" + std::string(key) + "\" for \"" + known->second +
                         "\" and \"" + path + "\"";
                return false;
            }
            pathOfKey[key] = path;
            sources.push_back({key, path, false, doc.getAttribute(set, "Name"), fn->text});
        }
    }
    return true;
}

bool parseKeyedSource(const std::string& argument, bool picture, PackSource& source,
                      std::string* error) {
    const size_t eq = argument.find('=');
    // Refuses a missing '=', an empty key ("=a.bmp") and an empty file ("k=").
    if (eq == std::string::npos || eq == 0 || eq + 1 == argument.size()) {
        *error = "expected KEY=FILE, got \"" + argument + "\"";
        return false;
    }
    // Only the first '=' splits, so "k=a=b" gives key "k" and file "a=b".
    source = {argument.substr(0, eq), argument.substr(eq + 1), picture, {}, {}};
    return true;
}
