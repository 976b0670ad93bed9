// Fuzz entry of the registry store file: the input is parsed as the store's text; a text that
// parses is written out again, and what was written must parse to the same text.
#include "FuzzSupport.h"
#include "platform/os/RegistryStore.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    os::registry::Tree tree;
    if (!os::registry::parse(text, tree))
        return 0;
    const std::string written = os::registry::serialize(tree);
    os::registry::Tree again;
    qkfuzz::check(os::registry::parse(written, again));
    qkfuzz::check(os::registry::serialize(again) == written);
    return 0;
}
