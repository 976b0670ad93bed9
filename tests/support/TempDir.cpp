/*
 * Creates a unique scratch directory per TempDir under QK_TEST_ROOT or the system temp folder and
 * removes it with all its contents on destruction, and adds small whole-file helpers.
 */
#include "TempDir.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qktest {

namespace {
std::atomic<int> counter{0};
}

TempDir::TempDir() {
    const char* root = std::getenv("QK_TEST_ROOT");
    // An unset or empty QK_TEST_ROOT falls back to <temp>/qktest.
    fs::path base = root && *root ? fs::path(root) : fs::temp_directory_path() / "qktest";
    fs::create_directories(base);
    std::string tmpl = (base / "t-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX in place, which is why the string's own buffer is
    // passed.
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed in " + base.string());
    path_ = tmpl;
    // The process id and the per-process counter keep prefixes distinct across processes and
    // across objects, giving prefixes like "qk4242_0_".
    prefix_ = "qk" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_";
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing.
    fs::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const {
    return path_ + "/" + name;
}

std::string readFile(const std::string& path) {
    // A file that cannot be opened yields an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool fileExists(const std::string& path) {
    return fs::exists(path);
}

} // namespace qktest
