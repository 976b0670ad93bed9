// Fuzz entry of the XML reader and the installation description read from it: the input is
// parsed as the description text, its tree is walked, and every part of the description is read
// for installing and for uninstalling, its file sets against an empty payload archive. Then what
// the description says is done: packed with a small file under every key it names, it is
// installed by its pages and uninstalled by its uninstall pages, in this process's folder
// (InstallRun.h). An installation and an uninstall that both say they did everything leave
// none of the installed files behind.
#include "ArchiveBuilder.h"
#include "FuzzSupport.h"
#include "InstallRun.h"
#include "installer/engine/model/InstallationDescription.h"
#include "installer/engine/payload/PayloadArchive.h"
#include "platform/os/File.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    XmlDocument document;
    document.parseXml(text.c_str());
    std::vector<int> list;
    document.walkSubtree(0, nullptr, &list);
    for (int i = 0; i < document.nodeCount(); ++i) {
        const char* nodeText = document.nodeText(i);
        qkfuzz::check(nodeText == nullptr || std::strlen(nodeText) <= size);
        std::vector<int> children;
        document.getChildren(i, children);
        for (int child : children)
            qkfuzz::check(child > i && child < document.nodeCount());
    }
    document.findNodeByPath("Dialogs/Welcome", 0, &list);

    static const std::string archivePath = [] {
        const std::string path = qkfuzz::file("empty-archive.bin");
        // The three magic words, the reserved words and an end entry: no files.
        std::vector<uint8_t> bytes(4 * 6 + 40 + 4 + 604, 0);
        const uint32_t words[] = {0x63276327, 0x75092612, 0x78011813};
        std::memcpy(bytes.data(), words, sizeof(words));
        const uint32_t endTag = 0x63270003;
        std::memcpy(bytes.data() + 64, &endTag, 4);
        qkfuzz::writeFile(path, bytes.data(), bytes.size());
        return path;
    }();
    PayloadArchive archive;
    archive.loadPayloadArchive(archivePath.c_str(), 0, PayloadArchive::kModeInstall);

    for (const bool uninstalling : {false, true}) {
        InstallationDescription description;
        description.document().parseXml(text.c_str());
        description.readProductDescription();
        description.readFileSets(archive);
        description.readPages(uninstalling);
        description.readFields(uninstalling);
        for (const FileRecord& file : description.files())
            (void)file;
    }

    // Only a description the run can start with is installed; nothing of it is written outside
    // this process's folder.
    if (!qkfuzz::confineWrites() || document.findElement("ProductDesc", -1) < 0 ||
        document.findElement("DefValues", -1) < 0 || !document.rootClosed())
        return 0;
    InstallationDescription keys;
    keys.document().parseXml(text.c_str());
    keys.readFileSets(archive);
    qktest::ArchiveBuilder builder;
    builder.entry("install.xml", text);
    // The description may install itself (its copy is what the uninstall reads).
    for (const FileRecord& file : keys.files())
        if (std::strcmp(file.archiveKey, "install.xml") != 0)
            builder.entry(file.archiveKey,
                          std::string("file ") + file.archiveKey + " in [DIR]\r\n");
    const std::string package = qkfuzz::file("package.bin");
    const std::string bytes = builder.end().str();
    qkfuzz::writeFile(package, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    const qkfuzz::InstallOutcome outcome =
        qkfuzz::installAndUninstall(package, qkfuzz::file("run"));
    if (outcome.installed && outcome.uninstallRan && outcome.uninstalled) {
        for (const qkfuzz::InstalledFile& file : outcome.files) {
            const std::string path = os::toNativePath(file.path.c_str());
            if (std::find(outcome.records.begin(), outcome.records.end(), path) ==
                outcome.records.end())
                qkfuzz::check(!std::filesystem::exists(std::filesystem::symlink_status(path)));
        }
    }
    return 0;
}
