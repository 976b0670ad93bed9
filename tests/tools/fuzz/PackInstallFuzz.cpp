// Differential fuzz entry of kitpack against kitsetup: the input is an installation
// description. When kitpack accepts it, it is packed as kitpack packs it (the description as
// "install.xml", a file of its own content under every key of its pack list), and the
// installer's own reader runs it: the run must start (nothing kitpack accepts may be refused
// as unreadable), and every file the installation says it installed holds the bytes packed
// under its key. Then it is uninstalled. Everything happens in this process's folder.
#include "FuzzSupport.h"
#include "InstallRun.h"
#include "tools/kitpack/ArchiveWriter.h"
#include "tools/kitpack/DescriptionCheck.h"
#include "tools/kitpack/InstallPlaces.h"
#include "tools/kitpack/PackList.h"
#include "tools/kitpack/StrictXml.h"

#include "platform/os/File.h"

#include <map>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!qkfuzz::confineWrites())
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    StrictDocument strict;
    std::string error;
    if (!readStrictXml(text, strict, &error) || !checkDescription(strict, &error) ||
        !checkInstallPlaces(strict, &error))
        return 0;
    std::vector<PackSource> sources;
    if (!collectDescriptionFiles(text, qkfuzz::file("src"), sources, &error))
        return 0;

    ArchiveWriter writer;
    if (!writer.add("install.xml", "install.xml", text, 0, &error))
        return 0;
    std::map<std::string, std::string> packed = {{"install.xml", text}};
    for (const PackSource& s : sources) {
        if (s.key == "install.xml")
            continue; // the description ships itself
        std::string content = "packed " + s.key + " from " + s.source + "\r\n";
        if (!writer.add(s.key, s.source, content, 0, &error))
            return 0;
        packed[s.key] = content;
    }
    std::string archive;
    qkfuzz::check(writer.write(archive, &error));
    const std::string package = qkfuzz::file("package.bin");
    qkfuzz::writeFile(package, reinterpret_cast<const uint8_t*>(archive.data()), archive.size());

    qkfuzz::installAndUninstall(
        package, qkfuzz::file("run"), [&](const qkfuzz::InstallOutcome& outcome) {
            qkfuzz::check(outcome.failureReason.empty());
            for (const qkfuzz::InstalledFile& file : outcome.files) {
                if (file.expanded)
                    continue;
                const auto found = packed.find(file.key);
                qkfuzz::check(found != packed.end());
                qkfuzz::check(qkfuzz::readFile(os::toNativePath(file.path.c_str())) ==
                              found->second);
            }
        });
    return 0;
}
