#pragma once
// Per-test scratch space, so tests can run in parallel (ctest -j): each test gets its own
// folder, registry root and named-event prefix.
#include <string>

namespace qktest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;
    // A unique prefix for named kernel objects made by this test.
    const std::string& prefix() const { return prefix_; }

private:
    std::string path_;
    std::string prefix_;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);

} // namespace qktest
