// A stand-in for the installer program in the packer's tests: it finds its own archive through
// the archive-offset word, writes every entry into a folder and lists what the description's
// file sets would install.
//   kitpack_probe OUTPUT_DIR        (run as an absolute path: argv[0] names the program file)
#include "installer/engine/model/InstallationDescription.h"
#include "installer/engine/payload/ArchiveOffset.h"
#include "installer/engine/payload/PayloadArchive.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const std::string out = argv[1];
    std::FILE* listing = std::fopen((out + "/listing.txt").c_str(), "wb");
    if (listing == nullptr)
        return 2;
    const uint32_t offset = storedArchiveOffset();
    PayloadArchive archive;
    const int result = archive.loadPayloadArchive(argv[0], offset, 0);
    std::fprintf(listing, "offset %u result %d entries %zu\n", offset, result,
                 archive.entries().size());
    for (size_t i = 0; i < archive.entries().size(); ++i) {
        const std::string key(archive.entries()[i].header.keyView());
        uint32_t length = 0;
        auto data = archive.extractEntry(key.c_str(), &length);
        std::fprintf(listing, "ENTRY\t%s\t%d\t%u\t%u\n", key.c_str(), data ? 1 : 0, length,
                     archive.entries()[i].header.flags);
        std::FILE* f = std::fopen((out + "/entry-" + std::to_string(i)).c_str(), "wb");
        if (f != nullptr) {
            if (data && length > 0)
                std::fwrite(data.get(), 1, length, f);
            std::fclose(f);
        }
    }
    uint32_t length = 0;
    auto xml = archive.extractEntry("install.xml", &length);
    if (xml) {
        InstallationDescription description;
        description.document().parseXml(reinterpret_cast<const char*>(xml.get()));
        description.readFileSets(archive);
        for (const FileRecord& file : description.files())
            std::fprintf(listing, "FILE\t%s\t%u\n", file.archiveKey, file.size);
    }
    std::fclose(listing);
    return result == 0 ? 0 : 3;
}
