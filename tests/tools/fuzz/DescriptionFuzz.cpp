// Fuzz entry of the packer's reading of an installation description: the strict XML reader, the
// description check and the pack list. Whatever the packer accepts, the installer's own reader
// must read as the same tree (names, parents, attributes, texts), and the installer must find
// in it what the packer checked: a product, file sets whose every file has a name, the pages
// and the default values; every file the installer will ask for is on the pack list.
#include "FuzzSupport.h"
#include "installer/engine/model/InstallationDescription.h"
#include "installer/engine/payload/PayloadArchive.h"
#include "tools/kitpack/DescriptionCheck.h"
#include "tools/kitpack/InstallPlaces.h"
#include "tools/kitpack/PackList.h"
#include "tools/kitpack/PageFit.h"
#include "tools/kitpack/StrictXml.h"

#include <set>
#include <string>
#include <vector>

namespace {

void sameTree(const StrictDocument& strict, const XmlDocument& document) {
    qkfuzz::check(document.rootClosed());
    qkfuzz::check(document.nodeCount() == static_cast<int>(strict.elements.size()));
    for (int i = 0; i < document.nodeCount(); ++i) {
        const StrictElement& e = strict.elements[static_cast<size_t>(i)];
        const XmlNode* node = document.node(i);
        qkfuzz::check(node->name == e.name && node->parent == e.parent);
        qkfuzz::check(node->attributes.size() == e.attributes.size());
        for (size_t a = 0; a < e.attributes.size(); ++a) {
            qkfuzz::check(node->attributes[a].name == e.attributes[a].name);
            qkfuzz::check(node->attributes[a].value == e.attributes[a].value);
        }
        // An element that holds elements has no text for the installer; the packer refuses
        // text beside elements, so the two agree on every element.
        qkfuzz::check(std::string(document.nodeText(i)) == e.text);
        qkfuzz::check(node->hasText == e.children.empty());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    StrictDocument strict;
    std::string error;
    if (!readStrictXml(text, strict, &error)) {
        qkfuzz::check(!error.empty());
        return 0;
    }
    InstallationDescription description;
    description.document().parseXml(text.c_str());
    sameTree(strict, description.document());
    if (!checkDescription(strict, &error) || !checkInstallPlaces(strict, &error) ||
        !checkPageFit(strict, {}, &error)) {
        qkfuzz::check(!error.empty());
        return 0;
    }
    qkfuzz::check(description.readProductDescription() == 0);
    PayloadArchive none;
    qkfuzz::check(description.readFileSets(none) == 0);
    qkfuzz::check(description.readPages(false) == 0);
    qkfuzz::check(description.document().findElement("DefValues", -1) >= 0);

    std::vector<PackSource> sources;
    if (!collectDescriptionFiles(text, qkfuzz::runFolder(), sources, &error)) {
        qkfuzz::check(!error.empty());
        return 0;
    }
    std::set<std::string> keys;
    for (const PackSource& s : sources)
        keys.insert(s.key);
    for (const FileRecord& file : description.files())
        qkfuzz::check(keys.count(file.archiveKey) == 1);
    return 0;
}
