// Fuzz entry of the payload archive: the input is loaded as an archive at offset 0, and every
// entry it indexes is looked up by its key and extracted (inflated) whole.
#include "FuzzSupport.h"
#include "installer/engine/payload/PayloadArchive.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = qkfuzz::file("payload.bin");
    qkfuzz::writeFile(path, data, size);
    PayloadArchive archive;
    if (archive.loadPayloadArchive(path.c_str(), 0, PayloadArchive::kModeInstall) !=
        PayloadArchive::kLoaded)
        return 0;
    for (const ArchiveEntry& entry : archive.entries()) {
        const std::string key(entry.header.keyView());
        qkfuzz::check(archive.findArchiveEntry(key.c_str()) >= 0);
        uint32_t length = 0;
        const auto bytes = archive.extractEntry(key.c_str(), &length);
        qkfuzz::check(bytes == nullptr ||
                      length <= entry.header.uncompressedSize + PayloadArchive::kExtractSlack);
    }
    archive.releaseArchive();
    return 0;
}
