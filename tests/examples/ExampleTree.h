#pragma once
// The README's worked example where the README has it: the example folder and the built
// installer program in one tree (examples/tiny-kit/ and build/), packed there with the README's
// kitpack command, and the README's configuration file for a home folder.
#include "KitPackage.h"

#include <filesystem>
#include <string>
#include <vector>

namespace example {

class ExampleTree {
public:
    explicit ExampleTree(const qktest::TempDir& dir)
        : top_(dir.file("tree")), home_(dir.file("home")) {
        namespace fs = std::filesystem;
        fs::create_directories(top_ + "/examples");
        fs::copy(EXAMPLES_PATH "/tiny-kit", top_ + "/examples/tiny-kit",
                 fs::copy_options::recursive);
        fs::create_directories(top_ + "/build/installer/windows");
        fs::copy_file(KITSETUP_PATH, top_ + "/build/installer/windows/kitsetup");
        fs::create_directories(home_);
    }

    // The README's kitpack command, run at the top of the tree: kitpack's exit code.
    int pack(const std::string& out, const std::string& err) const {
        return qktest::runChild({KITPACK_PATH, "--program", "build/installer/windows/kitsetup",
                                 "--description", "examples/tiny-kit/install.xml", "--output",
                                 "tiny-setup", "--entry",
                                 "licence.txt=examples/tiny-kit/licence.txt", "--image",
                                 "banner=examples/tiny-kit/banner.ppm"},
                                top_, out, err);
    }
    // tiny-home.xml at the top, from home.xml with @HOME@ replaced by the home folder.
    void writeHomeConfig() const {
        std::string config = qktest::readFile(top_ + "/examples/tiny-kit/home.xml");
        qktest::replaceAll(config, "@HOME@", home_);
        qktest::writeFile(top_ + "/tiny-home.xml", config);
    }

    const std::string& top() const { return top_; }
    const std::string& home() const { return home_; }
    std::string kit() const { return home_ + "/tiny-kit"; }
    std::string setup() const { return top_ + "/tiny-setup"; }

private:
    std::string top_;
    std::string home_;
};

} // namespace example
