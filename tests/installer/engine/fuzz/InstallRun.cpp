#include "InstallRun.h"

#include "DriverFixture.h"
#include "platform/os/File.h"
#include "platform/os/Registry.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace qkfuzz {

namespace {

namespace fs = std::filesystem;

// What the system keeps between the runs of one package, as the real platform keeps it in its
// registry: whether the product's uninstall entry is there.
struct Machine {
    std::string folder;
    bool entry = false;
};

// The front end: every question answers no, as kitsetup's console answers with nothing more
// to read, except the one that asks to uninstall a previous version first, which a user
// installing again agrees to.
class RunUi : public qktest::RecordingUiHandler {
public:
    bool messageBox(const char* text, int kind) override {
        static const char kPreviousVersion[] = "A previous version of ";
        const bool answer = RecordingUiHandler::messageBox(text, kind);
        return answer || (text != nullptr &&
                          std::strncmp(text, kPreviousVersion, sizeof kPreviousVersion - 1) == 0);
    }
};

// The console front end's walk: the current page, then next until the run ends (at most a few
// pages more than it has).
void walkPages(Installer& installer, qktest::RecordingUiHandler& ui) {
    ui.onRun = [&installer, &ui] {
        installer.runPage(installer.getCurrentPageIndex(), &ui);
        for (int step = 0; step <= installer.getPageCount() + 2; ++step) {
            if (installer.isFinished() || installer.isCancelled())
                break;
            if (installer.next(&ui) != 0)
                break;
        }
        return 0;
    };
}

// The scripted platform answers about the product as the real one does: it is installed while
// its uninstall entry is there, which an installation writes and a whole uninstall takes
// away, and the previous version's uninstaller is the uninstall of the action log the
// installed version kept, run here as kitsetup runs it.
class RunInstaller : public qktest::DriverInstaller {
public:
    explicit RunInstaller(Machine& m) : machine(m) { folder = m.folder; }
    Machine& machine;
    std::vector<InstalledFile> installed;
    void onFileInstalled(const char* path, const FileRecord& file) override {
        installed.push_back({path, file.archiveKey, file.expandVariables != 0});
    }
    bool writeUninstallEntry() override {
        if (!DriverInstaller::writeUninstallEntry())
            return false;
        machine.entry = true;
        return true;
    }
    bool isPreviousVersionInstalled() override { return machine.entry; }
    bool releaseUninstallEntry(bool failed, const std::vector<std::string>&,
                               const std::vector<std::string>&) override {
        if (failed)
            return false;
        machine.entry = false;
        return true;
    }
    bool runPreviousUninstaller() override {
        char log[512] = {};
        if (getInstallLogFile(log, sizeof log) != 0 || log[0] == '\0')
            return false;
        RunInstaller previous(machine);
        RunUi ui;
        walkPages(previous, ui);
        if (previous.loadPayloadArchive(log, 0, 1) != 0)
            return false;
        previous.runInstallation(&ui, nullptr);
        previous.releaseArchive();
        return true;
    }
};

// Works from a folder until destroyed.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& folder) {
        std::error_code ec;
        previous_ = fs::current_path(ec);
        entered_ = !ec && ::chdir(folder.c_str()) == 0;
    }
    ~WorkingFolder() {
        if (entered_ && ::chdir(previous_.c_str()) != 0)
            std::abort();
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;
    bool entered() const { return entered_; }

private:
    fs::path previous_;
    bool entered_ = false;
};

} // namespace

InstallOutcome installAndUninstall(const std::string& archivePath, const std::string& folder,
                                   const std::function<void(const InstallOutcome&)>& afterInstall) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (const auto& entry : fs::directory_iterator(folder, ec))
        fs::remove_all(entry.path(), ec);
    fs::create_directories(folder + "/home", ec);
    ::setenv("HOME", (folder + "/home").c_str(), 1);
    ::setenv("QK_REGISTRY_ROOT", (folder + "/registry").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (folder + "/state").c_str(), 1);
    ::setenv("TMPDIR", folder.c_str(), 1);
    // Relative destinations land here; the working folder is given back at the end (libFuzzer
    // names its corpus and crash files relative to it).
    const WorkingFolder working(folder);
    if (!working.entered())
        return {};
    // The folder for descriptions to install into, as a registry default can read it.
    {
        os::RegistryKey key;
        if (key.create(os::RegistryHive::CurrentUser, kFolderKey, os::KEY_ALL_ACCESS) !=
                os::ERROR_SUCCESS ||
            key.setString(kFolderValue, (folder + "/inst").c_str()) != os::ERROR_SUCCESS)
            return {};
    }

    InstallOutcome outcome;
    std::string logPath;
    Machine machine{folder};
    {
        RunInstaller installer(machine);
        RunUi ui;
        walkPages(installer, ui);
        if (installer.loadPayloadArchive(archivePath.c_str(), 0, 0) != 0)
            return outcome;
        outcome.installResult = installer.runInstallation(&ui, nullptr);
        outcome.failureReason = installer.failureReason();
        outcome.installed = installer.isInstalled() == 1;
        outcome.files = installer.installed;
        char log[512] = {}, backup[512] = {}, copy[512] = {};
        installer.getInstallBackupFile(backup, sizeof backup);
        installer.getUninstallXmlFile(copy, sizeof copy);
        if (installer.getInstallLogFile(log, sizeof log) == 0 && log[0] != '\0' &&
            installer.installResult() != Installer::kNothingInstalled)
            logPath = log;
        for (const char* record : {log, backup, copy})
            outcome.records.push_back(os::toNativePath(record));
        installer.releaseArchive();
    }
    if (afterInstall)
        afterInstall(outcome);
    if (logPath.empty())
        return outcome;

    RunInstaller uninstaller(machine);
    RunUi ui;
    walkPages(uninstaller, ui);
    if (uninstaller.loadPayloadArchive(logPath.c_str(), 0, 1) != 0)
        return outcome;
    outcome.uninstallRan = true;
    outcome.uninstallResult = uninstaller.runInstallation(&ui, nullptr);
    outcome.uninstalled = uninstaller.isInstalled() == 1;
    uninstaller.releaseArchive();
    return outcome;
}

} // namespace qkfuzz
