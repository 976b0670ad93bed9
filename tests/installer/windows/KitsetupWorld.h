#pragma once
// A user's machine for tests of the packed installer program: a realistic package (the program
// itself as its uninstaller, listed first; files replacing user files of several modes; one large
// file; environment variables, a .ini entry, a shortcut and the uninstall entry), a target tree
// the user already has, a private registry, state folder and temporary folder, and ways to run
// the program and its uninstall entry as processes and to compare the world with a snapshot of
// paths, kinds, modes, link counts, bytes and link targets (the registry store is one of its
// files).
#include "KitPackage.h"
#include "platform/os/CommandLine.h"
#include "platform/os/File.h"
#include "platform/os/Registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace qktest {

class KitsetupWorld : public ::testing::Test {
protected:
    using Snapshot = std::map<std::string, std::string>;
    static constexpr const char* kUninstallKey =
        "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    static constexpr const char* kEnvironmentKey =
        "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
    static constexpr const char* kProduct = "Hostile Kit";
    // The package's files and changes; @ENVIRONMENT@ is pack()'s.
    static constexpr const char* kBody =
        R"(<FileSet Name="Core"><FN Dest="[DIR]">kitsetup</FN><FN Dest="[DIR]">uninstall.xml</FN>
    <FN Dest="[DIR]">notes.txt</FN><FN Dest="[DIR]">secret.cfg</FN>
    <FN Dest="[DIR]\bin" Executable="">tool.sh</FN><FN Dest="[DIR]\data">large.bin</FN>
    <FN Dest="[DIR]" ExpandVarsInFile="">readme.txt</FN>@MOREFILES@</FileSet>
  @ENVIRONMENT@
  <IniFiles><Add FileName="[DIR]\kit.ini" Section="Paths" Key="Root">[DIR]</Add></IniFiles>
  <Shortcuts><Add Type="File" Dest="[DIR]\menu" Target="[DIR]\bin\tool.sh">Tool.desktop</Add>
  </Shortcuts>)";

    void SetUp() override {
        ::umask(022);
        programs_ = std::make_unique<ProgramEnvironment>(dir, "world/registry");
        for (const char* d : {"src", "world/inst", "tmp", "state"})
            std::filesystem::create_directories(dir.file(d));
        inst = dir.file("world/inst");
    }
    void TearDown() override {
        for (const std::string& name : set_)
            ::unsetenv(name.c_str());
        programs_.reset();
    }
    // Sets a variable for the programs this test runs (unset again at the end).
    void environment(const std::string& name, const std::string& value) {
        ::setenv(name.c_str(), value.c_str(), 1);
        set_.push_back(name);
    }

    // Packs version `minor` of the package into setup<minor>.bin; without `withEnvironment` it
    // changes no environment variable.
    std::string pack(int minor = 0, bool withEnvironment = true, size_t largeSize = 6 << 20) {
        KitDescription kit{kProduct,          "1", std::to_string(minor), "0", "hostile",
                           kBody + extraBody, inst};
        kit.values = extraValues;
        std::string description = kit.xml();
        replaceAll(description, "@MOREFILES@", moreFiles);
        replaceAll(description, "@ENVIRONMENT@",
                   withEnvironment ? "<Environment><Replace VarName=\"KITHOME\">[DIR]</Replace>"
                                     "<Append VarName=\"KITPATH\" IsPath=\"1\">[DIR]\\bin</Append>"
                                     "</Environment>"
                                   : "");
        const std::string src = dir.file("src/v" + std::to_string(minor));
        std::filesystem::create_directories(src);
        writeFile(src + "/install.xml", description);
        writeFile(src + "/uninstall.xml", description);
        writeFile(src + "/notes.txt", "the package's notes, version " + std::to_string(minor));
        writeFile(src + "/secret.cfg", "key=package\n");
        writeFile(src + "/tool.sh", "#!/bin/sh\necho tool\n");
        writeFile(src + "/readme.txt", "Hostile Kit lives in [DIR].\n");
        std::mt19937 random(17 + minor);
        std::string noise(largeSize, '\0');
        for (char& c : noise)
            c = static_cast<char>(random());
        writeFile(src + "/large.bin", noise);
        for (const auto& [name, content] : moreSources)
            writeFile(src + "/" + name, content);
        std::filesystem::copy_file(KITSETUP_PATH, src + "/kitsetup",
                                   std::filesystem::copy_options::overwrite_existing);
        const std::string setup = dir.file("setup" + std::to_string(minor) + ".bin");
        EXPECT_EQ(packKit(dir, src + "/kitsetup", src + "/install.xml", setup), 0)
            << readFile(dir.file("kitpack.out"));
        return setup;
    }

    // What the user has before: files the package replaces (modes 0644, 0600 and 0755, one
    // empty), a file of the user's own, a .ini entry, two environment variables and (unless
    // told otherwise) the system's uninstall key.
    void makeUserTree(bool withUninstallKey = true) {
        writeFile(inst + "/notes.txt", std::string(40 * 1024, 'u'));
        writeFile(inst + "/secret.cfg", "key=the user's\n");
        ::chmod((inst + "/secret.cfg").c_str(), 0600);
        std::filesystem::create_directories(inst + "/bin");
        writeFile(inst + "/bin/tool.sh", "#!/bin/sh\necho the user's tool\n");
        ::chmod((inst + "/bin/tool.sh").c_str(), 0755);
        writeFile(inst + "/readme.txt", "");
        writeFile(inst + "/mine.txt", "the user's own");
        writeFile(inst + "/kit.ini", "[Paths]\r\nRoot=C:\\old\r\n");
        os::RegistryKey key;
        key.create(os::RegistryHive::LocalMachine, kEnvironmentKey, os::KEY_WRITE);
        key.setString("KITHOME", "old home");
        key.setString("KITPATH", "/usr/local/bin");
        if (withUninstallKey) {
            os::RegistryKey uninstall;
            uninstall.create(os::RegistryHive::LocalMachine, kUninstallKey, os::KEY_WRITE);
        }
        before = world();
    }

    // Every entry below world/: its kind and mode, a file's bytes, a link's target.
    Snapshot world() const {
        Snapshot out;
        const std::string root = dir.file("world/");
        for (auto it = std::filesystem::recursive_directory_iterator(root);
             it != std::filesystem::end(it); ++it) {
            struct stat st {};
            ::lstat(it->path().c_str(), &st);
            std::string entry = std::to_string(st.st_mode);
            if (S_ISREG(st.st_mode))
                entry.append(" x")
                    .append(std::to_string(st.st_nlink))
                    .append(":")
                    .append(readFile(it->path().string()));
            else if (S_ISLNK(st.st_mode))
                entry.append(" -> ").append(std::filesystem::read_symlink(it->path()).string());
            out[it->path().string().substr(root.size())] = entry;
        }
        return out;
    }
    // The world less the records an uninstall keeps on purpose.
    Snapshot afterUninstall() const {
        Snapshot now = world();
        for (const char* kept : {"inst/install.log", "inst/backup.bin"}) {
            if (before.count(kept) == 0)
                now.erase(kept);
        }
        return now;
    }

    // Runs the program with these arguments; its output in <name>.out and <name>.err.
    int run(const std::vector<std::string>& argv, const std::string& name, int seconds = 120) {
        return runChild(argv, dir.path(), dir.file(name + ".out"), dir.file(name + ".err"),
                        seconds);
    }
    int install(const std::string& setup, const std::string& name = "install") {
        return run({setup, "-gui=0", "-quiet=1"}, name);
    }
    std::string out(const std::string& name) const { return readFile(dir.file(name + ".out")); }
    std::string err(const std::string& name) const { return readFile(dir.file(name + ".err")); }

    // The uninstall entry's command with "-gui=0 -quiet=1"; empty when there is no entry.
    std::vector<std::string> uninstallCommand() const {
        os::RegistryKey product;
        if (product.open(os::RegistryHive::LocalMachine,
                         (std::string(kUninstallKey) + "\\" + kProduct).c_str(),
                         os::KEY_READ) != os::ERROR_SUCCESS)
            return {};
        char command[2048] = {};
        uint32_t size = sizeof command - 1;
        if (product.queryValue("UninstallString", nullptr, command, &size) != os::ERROR_SUCCESS)
            return {};
        // Run as a script runs it: by a shell, as it stands.
        return {"/bin/sh", "-c", std::string(command) + " -gui=0 -quiet=1"};
    }
    bool hasEntry() const {
        os::RegistryKey product;
        return product.open(os::RegistryHive::LocalMachine,
                            (std::string(kUninstallKey) + "\\" + kProduct).c_str(),
                            os::KEY_READ) == os::ERROR_SUCCESS;
    }
    // Runs the uninstall entry's command: its exit code, or -2000 when there is no entry.
    int uninstall(const std::string& name = "uninstall") {
        const std::vector<std::string> argv = uninstallCommand();
        return argv.empty() ? -2000 : run(argv, name);
    }

    // The product's run folder below the state folder (empty before the first run).
    std::string runFolder() const {
        const std::string base = dir.file("state/kitsetup");
        if (!std::filesystem::is_directory(base))
            return {};
        for (const auto& entry : std::filesystem::directory_iterator(base)) {
            if (entry.is_directory() && entry.path().filename().string().rfind("Hostile", 0) == 0)
                return entry.path().string();
        }
        return {};
    }
    // The names in a folder (none when it does not exist).
    static std::vector<std::string> names(const std::string& folder) {
        std::vector<std::string> out;
        if (std::filesystem::is_directory(folder)) {
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                out.push_back(entry.path().filename().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    TempDir dir;
    std::string inst;
    Snapshot before;
    // More FN elements of the Core file set, and their sources, for pack().
    std::string moreFiles;
    std::map<std::string, std::string> moreSources;
    // More of the description for the next pack(): elements behind the body, default values.
    std::string extraBody;
    std::string extraValues;

private:
    std::unique_ptr<ProgramEnvironment> programs_;
    std::vector<std::string> set_;
};

} // namespace qktest
