// Fuzz entry of the action-log and backup-file readers with the uninstall pass. The input is
// an action log, optionally followed by a NUL and a backup file. Before the pass runs, every
// path in them is moved into this process's own folder (each log field holding a path
// separator, each backup record's name), so that whatever the input says, the pass deletes and
// restores only files there; the platform operations (environment, .ini files, shortcuts,
// programs) are the tests' scripted ones and change nothing.
#include "FuzzSupport.h"
#include "installer/engine/Installer.h"
#include "installer/engine/records/BackupFile.h"

#include "DriverFixture.h"
#include "RecordingUiHandler.h"

#include <cstring>
#include <filesystem>
#include <string>

namespace {

const char* const kUninstallDescription =
    "<DravoGroupInstallation><ProductDesc><Fullname>Fuzz</Fullname></ProductDesc>"
    "<Dialogs></Dialogs><UninstallDialogs><CopyProgress></CopyProgress></UninstallDialogs>"
    "<PreUninstall><RunProgram>[DIR]\\stop.exe</RunProgram></PreUninstall>"
    "</DravoGroupInstallation>";

const std::string& filesFolder() {
    static const std::string folder = qkfuzz::file("f");
    return folder;
}

// A path of the input as a name inside the files folder, at most `room` bytes long; a final
// separator (a directory record's) stays.
std::string confine(const std::string& path, size_t room = 4096) {
    std::string name;
    for (const char c : path)
        name += std::isalnum(static_cast<unsigned char>(c)) || c == '.' ? c : '_';
    if (name.find_first_not_of('.') == std::string::npos)
        name.insert(name.begin(), '_');
    const bool directory = !path.empty() && (path.back() == '\\' || path.back() == '/');
    std::string result = filesFolder() + "/" + name;
    if (result.size() + 1 > room)
        result.resize(room - 1);
    return directory ? result + "\\" : result;
}

std::string confineLog(const std::string& log) {
    std::string out;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        end = end == std::string::npos ? log.size() : end + 1;
        std::string line = log.substr(start, end - start);
        std::string ending;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            ending.insert(0, 1, line.back());
            line.pop_back();
        }
        size_t field = 0;
        std::string confined;
        while (field <= line.size()) {
            size_t tab = line.find('\t', field);
            if (tab == std::string::npos)
                tab = line.size();
            const std::string text = line.substr(field, tab - field);
            confined += text.find_first_of("/\\") != std::string::npos ? confine(text) : text;
            if (tab < line.size())
                confined += '\t';
            field = tab + 1;
        }
        out += confined + ending;
        start = end;
    }
    return out;
}

uint64_t readLe(const std::string& bytes, size_t at, int width) {
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

std::string confineBackup(const std::string& backup) {
    const size_t header = BackupFile::kHeaderSize;
    if (backup.size() < header)
        return backup;
    std::string out = backup.substr(0, header);
    size_t at = header;
    while (at + 2 <= backup.size()) {
        const size_t length = readLe(backup, at, 2);
        if (length <= 1 || at + 2 + length > backup.size())
            break;
        const std::string name = backup.substr(at + 2, length - 1);
        const std::string confined =
            confine(name.c_str(), BackupFile::kMaxNameLength + 1) + std::string(1, '\0');
        out += static_cast<char>(confined.size() & 0xff);
        out += static_cast<char>(confined.size() >> 8);
        out += confined;
        at += 2 + length;
        if (at + 12 > backup.size())
            break;
        const uint64_t size = readLe(backup, at, 8);
        const size_t whole = 12 + static_cast<size_t>(std::min<uint64_t>(size, backup.size()));
        const size_t take = std::min(whole, backup.size() - at);
        out += backup.substr(at, take);
        at += take;
    }
    return out + backup.substr(std::min(at, backup.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string log = confineLog(input.substr(0, split));
    const bool hasBackup = split != std::string::npos;

    std::error_code ec;
    std::filesystem::remove_all(filesFolder(), ec);
    std::filesystem::create_directories(filesFolder() + "/state");
    const std::string logPath = qkfuzz::file("action.log");
    const std::string backupPath = qkfuzz::file("backup.bin");
    qkfuzz::writeFile(logPath, reinterpret_cast<const uint8_t*>(log.data()), log.size());
    if (hasBackup) {
        const std::string backup = confineBackup(input.substr(split + 1));
        qkfuzz::writeFile(backupPath, reinterpret_cast<const uint8_t*>(backup.data()),
                          backup.size());
    }

    qktest::DriverInstaller installer;
    installer.folder = filesFolder();
    qktest::RecordingUiHandler ui;
    if (installer.loadPayloadArchive(logPath.c_str(), 0, 1) != 0)
        return 0;
    char line[512];
    if (installer.archive().uninstallFile()->readLine(line, sizeof line) == nullptr)
        return 0;
    installer.description().document().parseXml(kUninstallDescription);
    installer.description().readPages(true);
    installer.description().readFields(true);
    const int rc = installer.uninstallFromLog(&ui, hasBackup ? backupPath.c_str() : nullptr);
    qkfuzz::check(rc == 0 || rc == -1);
    return 0;
}
