#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qkfuzz {

namespace {

std::string makeRunFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qkfuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    return pattern;
}

void removeRunFolder() {
    std::error_code ec;
    std::filesystem::remove_all(runFolder(), ec);
}

} // namespace

const std::string& runFolder() {
    // Never destroyed: the exit handler that removes the folder runs after the destructors of
    // function-local statics made before it was registered.
    static const std::string* const folder = [] {
        auto* made = new std::string(makeRunFolder());
        std::atexit(removeRunFolder);
        return made;
    }();
    return *folder;
}

std::string file(const std::string& name) {
    return runFolder() + "/" + name;
}

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    check(static_cast<bool>(out));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace qkfuzz
