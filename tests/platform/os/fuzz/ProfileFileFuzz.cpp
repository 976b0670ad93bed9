// Fuzz entry of the profile (.ini) files. The input's first line names a section and a key
// ("section|key"); the rest is the file. Every key of the section is read; then the key is
// written, read back, deleted and must no longer read, and a file that cannot be changed is
// left byte for byte as it was.
#include "FuzzSupport.h"
#include "platform/os/ProfileFile.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t end = input.find('\n');
    const std::string head = input.substr(0, end);
    const std::string body = end == std::string::npos ? "" : input.substr(end + 1);
    const size_t bar = head.find('|');
    const std::string section = head.substr(0, bar);
    const std::string key = bar == std::string::npos ? "key" : head.substr(bar + 1);
    if (section.find('\0') != std::string::npos || key.find('\0') != std::string::npos)
        return 0;

    const std::string path = qkfuzz::file("profile.ini");
    qkfuzz::writeFile(path, reinterpret_cast<const uint8_t*>(body.data()), body.size());
    std::string value;
    for (const std::string& name : os::readProfileKeys(path.c_str(), section.c_str()))
        qkfuzz::check(os::readProfileString(path.c_str(), section.c_str(), name.c_str(), "",
                                            value));

    // Names the file format cannot hold are not asked for.
    if (section.find_first_of("[]\r\n") != std::string::npos ||
        key.find_first_of("=\r\n") != std::string::npos || key.empty() || key[0] == ';' ||
        key.find_first_not_of(" \t") == std::string::npos)
        return 0;
    if (!os::writeProfileString(path.c_str(), section.c_str(), key.c_str(), "fuzz value")) {
        qkfuzz::check(qkfuzz::readFile(path) == body);
        return 0;
    }
    qkfuzz::check(os::readProfileString(path.c_str(), section.c_str(), key.c_str(), "", value));
    qkfuzz::check(value == "fuzz value");
    qkfuzz::check(os::writeProfileString(path.c_str(), section.c_str(), key.c_str(), nullptr));
    qkfuzz::check(!os::readProfileString(path.c_str(), section.c_str(), key.c_str(), "", value));
    return 0;
}
