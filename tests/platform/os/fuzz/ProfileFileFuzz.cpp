// Fuzz entry of the profile (.ini) files. The input's first line names a section and a key
// ("section|key"); the rest is the file. Every key of the section is read; then the key is
// written and read back, and deleted: the section then holds one key of that name fewer (a
// section may name a key twice). A file that cannot be changed is left byte for byte as it was.
#include "FuzzSupport.h"
#include "platform/os/ProfileFile.h"

#include <algorithm>
#include <cctype>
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
    // A name read from the file that holds a NUL byte cannot be asked for by a C string.
    for (const std::string& name : os::readProfileKeys(path.c_str(), section.c_str()))
        if (name.find('\0') == std::string::npos)
            qkfuzz::check(
                os::readProfileString(path.c_str(), section.c_str(), name.c_str(), "", value));

    // Names the file format cannot hold are not asked for.
    const auto padded = [](const std::string& name) {
        return !name.empty() && (name.find_first_not_of(" \t") != 0 ||
                                 name.find_last_not_of(" \t") != name.size() - 1);
    };
    if (section.find_first_of("[]\r\n") != std::string::npos || padded(section) ||
        key.find_first_of("=\r\n") != std::string::npos || key.empty() || key[0] == ';' ||
        key[0] == '[' || key.find_first_not_of(" \t") != 0 ||
        key.find_last_not_of(" \t") != key.size() - 1)
        return 0;
    const auto count = [&] {
        size_t n = 0;
        for (const std::string& name : os::readProfileKeys(path.c_str(), section.c_str()))
            n += std::equal(name.begin(), name.end(), key.begin(), key.end(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            });
        return n;
    };
    const size_t before = count();
    if (!os::writeProfileString(path.c_str(), section.c_str(), key.c_str(), "fuzz value")) {
        qkfuzz::check(qkfuzz::readFile(path) == body);
        return 0;
    }
    qkfuzz::check(os::readProfileString(path.c_str(), section.c_str(), key.c_str(), "", value));
    qkfuzz::check(value == "fuzz value");
    const size_t written = std::max<size_t>(before, 1);
    qkfuzz::check(count() == written);
    qkfuzz::check(os::writeProfileString(path.c_str(), section.c_str(), key.c_str(), nullptr));
    qkfuzz::check(count() == written - 1);
    return 0;
}
