// .ini entries and shortcuts: apply with an action-log record, undo from one.
#include "installer/windows/ReportLine.h"
#include "installer/windows/WindowsInstaller.h"

#include "installer/engine/ActionLog.h"

#include "platform/os/File.h"
#include "platform/os/FileOps.h"
#include "platform/os/ProfileFile.h"
#include "platform/os/Shortcut.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

using winreport::nextField;
using winreport::report;
using winreport::storeRecord;

std::string iniObject(const std::string& file, const std::string& section, const std::string& key) {
    return "[" + section + "]/" + key + " in " + file;
}

// The fields behind a CREATE record's value: the install made the section (and, with the
// second, the file too), or the key stood there with an empty value.
constexpr const char* kNewSectionField = "NEWSECTION";
constexpr const char* kNewFileField = "NEWFILE";
constexpr const char* kEmptyKeyField = "EMPTYKEY";

bool fileExists(const char* file) {
    struct stat st {};
    return ::lstat(os::toNativePath(file).c_str(), &st) == 0;
}

// Takes away the file the install made once nothing is left in it.
bool removeIfEmpty(const std::string& file) {
    const std::string path = os::toNativePath(file.c_str());
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0)
        return true;
    return ::unlink(path.c_str()) == 0;
}
// The third field of a shortcut's record when the name held something, which went to the backup.
constexpr const char* kOverField = "OVER";

std::string text(const char* s) {
    return s ? s : "";
}

} // namespace

bool WindowsInstaller::applyIniEntry(const char* file, const char* section, const char* key,
                                     const char* value, int mode, char* record, int recordSize,
                                     UiHandler* handler, bool isPath) {
    if (mode != 1)
        return true;
    if (file == nullptr || section == nullptr || key == nullptr || value == nullptr)
        return false;
    if (isPath) {
        for (const std::string& k : os::readProfileKeys(file, section)) {
            std::string present;
            os::readProfileString(file, section, k.c_str(), "", present);
            if (!present.empty() && os::isSameDirectory(present.c_str(), value))
                return storeRecord(record, recordSize, "NONE");
        }
    }
    winreport::pump(handler);
    // The present text as the file holds it (quotes and all), so a restore writes back its bytes.
    std::string present;
    const bool keyFound = os::readProfileText(file, section, key, present);
    const bool replacing = !present.empty();
    // A present value that its record could not carry whole (a tab is the record's separator)
    // could not be put back: nothing is changed then.
    if (!actionlog::isFieldText(present.c_str())) {
        report(handler, false, "Replace", "replace", iniObject(file, section, key));
        return false;
    }
    // A CREATE record of a key in a section that the file did not have says so in a field of its
    // own behind the value, so the uninstall can remove the section again once it is empty.
    // A key that stood there empty comes back empty, and a file the install made goes.
    const bool newFile = !replacing && !fileExists(file);
    const bool newSection = !replacing && !os::hasProfileSection(file, section);
    std::string recordText = std::string(replacing ? "REPLACE\t" : "CREATE\t") + file + "\t" +
                             section + "\t" + key + "\t" + (replacing ? present : text(value));
    if (newSection)
        recordText += std::string("\t") + kNewSectionField;
    if (newFile)
        recordText += std::string("\t") + kNewFileField;
    if (!replacing && keyFound)
        recordText += std::string("\t") + kEmptyKeyField;
    // A record cut short could not undo the change: change nothing then.
    const bool ok = storeRecord(record, recordSize, recordText) && recordChange(record) &&
                    os::writeProfileString(file, section, key, value);
    report(handler, ok, replacing ? "Replace" : "Create", replacing ? "replace" : "create",
           iniObject(file, section, key));
    return ok;
}

bool WindowsInstaller::restoreIniEntry(const char* record, UiHandler* handler) {
    const std::string all = text(record);
    size_t pos = 0;
    const std::string kind = nextField(all, pos, false);
    const bool replace = kind == "REPLACE";
    if (!replace && kind != "CREATE")
        return true;
    const std::string file = nextField(all, pos, false);
    const std::string section = nextField(all, pos, false);
    const std::string key = nextField(all, pos, false);
    const std::string value = nextField(all, pos, false);
    bool newSection = false;
    bool newFile = false;
    bool emptyKey = false;
    for (std::string field = nextField(all, pos, false); !replace && !field.empty();
         field = nextField(all, pos, false)) {
        newSection = newSection || field == kNewSectionField;
        newFile = newFile || field == kNewFileField;
        emptyKey = emptyKey || field == kEmptyKeyField;
    }
    // An empty key is written back empty; a key the install made is removed.
    const bool restore = replace || emptyKey;
    const std::string previous = replace ? value : "";
    bool ok = os::writeProfileString(file.c_str(), section.c_str(), key.c_str(),
                                     restore ? previous.c_str() : nullptr);
    // The line tells what the file holds now: a key that still reads (a second line of it) was
    // not removed.
    std::string now;
    const bool found = os::readProfileText(file.c_str(), section.c_str(), key.c_str(), now);
    ok = ok && (restore ? found && now == previous : !found);
    if (ok && newSection)
        ok = os::removeEmptyProfileSection(file.c_str(), section.c_str());
    if (ok && newFile)
        ok = removeIfEmpty(file);
    report(handler, ok, restore ? "Restore" : "Remove", restore ? "restore" : "remove",
           iniObject(file, section, key));
    return ok;
}

bool WindowsInstaller::createShortcut(int kind, const char* linkPath, const char* target,
                                      const char* description, const char* arguments,
                                      const char* startPath, char* record, int recordSize,
                                      UiHandler* handler) {
    os::ShortcutInfo info;
    const std::string link = text(linkPath);
    if (kind == kShortcutUninstall) {
        std::string program;
        std::string args;
        if (!buildUninstallCommand(program, args)) {
            // No shortcut is made; the user is told so.
            report(handler, false, "Create", "create", "shortcut " + link);
            return false;
        }
        info.target = program.substr(1, program.size() - 2); // the path without its quotes
        info.arguments = args;
    } else if (kind == kShortcutFile) {
        info.target = text(target);
        info.arguments = text(arguments);
        info.startFolder = text(startPath);
    } else if (kind == kShortcutUrl) {
        info.isUrl = true;
        info.target = text(target);
    } else {
        return false;
    }
    info.description = text(description);
    // Whatever is at the name is the user's: it goes to the backup first (a link as the link),
    // and the record says so, so that the uninstall leaves the name to the restore.
    const NameState name =
        saveBeforeReplacing(link.c_str(), os::shortcutText(link.c_str(), info), handler);
    const std::string recordText =
        "CREATE\t" + link + (name == kNameSaved ? std::string("\t") + kOverField : "");
    // The record must fit before anything is made, or the shortcut could not be removed later.
    // It is kept before the shortcut is made; the caller's buffer gets it only on success.
    bool ok = name != kNameRefused && recordSize > 0 &&
              recordText.size() <= static_cast<size_t>(recordSize - 1) &&
              recordChange(recordText.c_str()) && os::saveShortcut(link.c_str(), info);
    if (ok)
        ok = storeRecord(record, recordSize, recordText);
    report(handler, ok, "Create", "create", "shortcut " + link);
    return ok;
}

bool WindowsInstaller::removeShortcut(const char* record, UiHandler* handler) {
    const std::string all = text(record);
    size_t pos = 0;
    if (nextField(all, pos, false) != "CREATE")
        return true;
    const std::string link = nextField(all, pos, false);
    // A shortcut made over a name the user had: the restore of the backup has put that back
    // (or left the shortcut, changed since, as it is).
    if (nextField(all, pos, false) == kOverField)
        return true;
    const bool ok = os::deleteFile(link.c_str());
    report(handler, ok, "Remove", "remove", "shortcut " + link);
    return ok;
}
