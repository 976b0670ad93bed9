#pragma once
// What the tests of the packed installer program share: the private places its runs use (a
// registry root, the test's event prefix and a temporary and a state folder below the test's
// own folder, set in the environment for as long as a ProgramEnvironment lives), the skeleton of
// a package description, and packing with kitpack.
#include "ChildRun.h"
#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

namespace qktest {

// The programs a test runs use the registry root <dir>/<registry>, the test's event prefix, the
// temporary folder <dir>/tmp (made here) and the state folder <dir>/state; the variables are
// unset again when this goes.
class ProgramEnvironment {
public:
    explicit ProgramEnvironment(const TempDir& dir, const std::string& registry = "registry") {
        ::setenv("QK_REGISTRY_ROOT", dir.file(registry).c_str(), 1);
        ::setenv("QK_EVENT_PREFIX", dir.prefix().c_str(), 1);
        ::setenv("TMPDIR", dir.file("tmp").c_str(), 1);
        ::setenv("XDG_STATE_HOME", dir.file("state").c_str(), 1);
        std::filesystem::create_directories(dir.file("tmp"));
    }
    ~ProgramEnvironment() {
        for (const char* name : {"QK_REGISTRY_ROOT", "QK_EVENT_PREFIX", "TMPDIR", "XDG_STATE_HOME"})
            ::unsetenv(name);
    }
    ProgramEnvironment(const ProgramEnvironment&) = delete;
    ProgramEnvironment& operator=(const ProgramEnvironment&) = delete;
};

// Replaces every `from` in text by `to`.
inline void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The description of a package with an uninstall entry: its records (action log and backup
// file) in [DIR]<records>, the program [DIR]\kitsetup as its uninstaller with the description
// [DIR]\uninstall.xml, the pages Welcome, CopyProgress and Finish (CopyProgress and Finish for
// the uninstall). `body` (file sets, environment, .ini entries, shortcuts) stands between the
// uninstall block and the dialogs; DIR defaults to `dir`, and `values` adds more defaults.
struct KitDescription {
    std::string product;
    std::string major, minor, minest;
    std::string site; // the web site http://<site>.example
    std::string body;
    std::string dir;
    std::string records = ""; // [DIR] itself
    std::string values = "";

    std::string xml() const {
        std::string text = R"(<DravoGroupInstallation>
  <ProductDesc><Fullname>@PRODUCT@</Fullname><MajorVersion>@MAJOR@</MajorVersion>
    <MinorVersion>@MINOR@</MinorVersion><MinestVersion>@MINEST@</MinestVersion>
    <Website>http://@SITE@.example</Website></ProductDesc>
  <Installation><Uninstall>
    <InstallLogFile>[DIR]@RECORDS@\install.log</InstallLogFile>
    <InstallBackupFile>[DIR]@RECORDS@\backup.bin</InstallBackupFile>
    <UninstallCmd>[DIR]\kitsetup</UninstallCmd>
    <UninstallXmlFile>[DIR]\uninstall.xml</UninstallXmlFile>
  </Uninstall></Installation>
  @BODY@
  <Dialogs><Welcome></Welcome><CopyProgress></CopyProgress><Finish></Finish></Dialogs>
  <UninstallDialogs><CopyProgress></CopyProgress><Finish></Finish></UninstallDialogs>
  <DefValues><Value Name="DIR" DataType="value">@DIR@</Value>@VALUES@</DefValues>
</DravoGroupInstallation>)";
        // The fields first, so that the texts put in last are taken as they are.
        for (const auto& [mark, value] :
             {std::pair<const char*, const std::string&>{"@PRODUCT@", product},
              {"@MAJOR@", major},
              {"@MINOR@", minor},
              {"@MINEST@", minest},
              {"@SITE@", site},
              {"@RECORDS@", records},
              {"@DIR@", dir},
              {"@VALUES@", values},
              {"@BODY@", body}})
            replaceAll(text, mark, value);
        return text;
    }
};

// Packs `program` with the description file into `output` with kitpack, run in the test's
// folder, its output into <dir>/kitpack.out: kitpack's exit code (see runChild).
inline int packKit(const TempDir& dir, const std::string& program, const std::string& description,
                   const std::string& output) {
    return runChild(
        {KITPACK_PATH, "--program", program, "--description", description, "--output", output},
        dir.path(), dir.file("kitpack.out"));
}

} // namespace qktest
