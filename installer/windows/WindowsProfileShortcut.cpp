// .ini entries and shortcuts: apply with an action-log record, undo from one.
#include "installer/windows/ChangeRecords.h"
#include "installer/windows/ReportLine.h"
#include "installer/windows/WindowsInstaller.h"

#include "installer/engine/records/ActionLog.h"
#include "installer/engine/records/RecordFields.h"

#include "platform/os/File.h"
#include "platform/os/FileOps.h"
#include "platform/os/NamedFiles.h"
#include "platform/os/ProfileFile.h"
#include "platform/os/Shortcut.h"

namespace {

using changerecord::IniKind;
using changerecord::IniRecord;
using winreport::report;
using winreport::storeRecord;

std::string iniObject(const std::string& file, const std::string& section, const std::string& key) {
    return "[" + section + "]/" + key + " in " + file;
}

bool fileExists(const char* file) {
    return os::fileFacts(file).exists;
}

// Takes away the file the install made once nothing is left in it.
bool removeIfEmpty(const std::string& file) {
    const os::Facts facts = os::fileFacts(file.c_str());
    if (!facts.isRegular || facts.size != 0)
        return true;
    return os::deleteFile(file.c_str());
}
// The third field of a shortcut's record when the name held something, which went to the backup.
constexpr const char* kOverField = "OVER";

std::string text(const char* s) {
    return s ? s : "";
}

} // namespace

namespace {

// Why a profile file could not give the section or key back as the name it was written with:
// empty when it can.
std::string unsafeIniName(const char* section, const char* key) {
    const std::string s = section;
    const std::string k = key;
    auto edgeBlank = [](const std::string& t) {
        return !t.empty() &&
               (t.front() == ' ' || t.front() == '\t' || t.back() == ' ' || t.back() == '\t');
    };
    if (s.find(']') != std::string::npos || edgeBlank(s))
        return "a section name cannot hold \"]\" or begin or end with a blank";
    if (k.empty() || k.find('=') != std::string::npos || edgeBlank(k) || k.front() == ';' ||
        k.front() == '[')
        return "a key cannot be empty, hold \"=\", begin with \";\" or \"[\", or begin or end "
               "with a blank";
    return {};
}

} // namespace

bool WindowsInstaller::applyIniEntry(const char* file, const char* section, const char* key,
                                     const char* value, int mode, char* record, int recordSize,
                                     UiHandler* handler, bool isPath) {
    if (mode != 1)
        return true;
    if (file == nullptr || section == nullptr || key == nullptr || value == nullptr)
        return false;
    // A name that the file would read back as another could neither be written nor undone.
    const std::string unsafe = unsafeIniName(section, key);
    if (!unsafe.empty()) {
        report(handler, false, "Create", "create",
               iniObject(file, section, key) + " (" + unsafe + ")");
        return false;
    }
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
    // A CREATE record of a key in a section that the file did not have says so, so the
    // uninstall can remove the section again once it is empty. A key that stood there empty
    // comes back empty, and a file the install made goes.
    IniRecord change;
    change.kind = replacing ? IniKind::Replace : IniKind::Create;
    change.file = file;
    change.section = section;
    change.key = key;
    change.value = replacing ? present : text(value);
    change.newFile = !replacing && !fileExists(file);
    change.newSection = !replacing && !os::hasProfileSection(file, section);
    change.emptyKey = !replacing && keyFound;
    // A record cut short could not undo the change: change nothing then.
    const bool ok = keepRecord(record, recordSize, changerecord::iniRecordText(change)) &&
                    os::writeProfileString(file, section, key, value);
    report(handler, ok, replacing ? "Replace" : "Create", replacing ? "replace" : "create",
           iniObject(file, section, key));
    return ok;
}

bool WindowsInstaller::restoreIniEntry(const char* record, UiHandler* handler) {
    IniRecord change;
    const bool readable = changerecord::parseIniRecord(text(record), change);
    if (change.kind == IniKind::None)
        return true;
    const std::string& file = change.file;
    const std::string& section = change.section;
    const std::string& key = change.key;
    const bool replace = change.kind == IniKind::Replace;
    // An empty key is written back empty; a key the install made is removed.
    const bool restore = replace || change.emptyKey;
    const std::string previous = replace ? change.value : "";
    bool ok = readable && os::writeProfileString(file.c_str(), section.c_str(), key.c_str(),
                                                 restore ? previous.c_str() : nullptr);
    // The line tells what the file holds now: a key that still reads (a second line of it) was
    // not removed.
    std::string now;
    const bool found =
        readable && os::readProfileText(file.c_str(), section.c_str(), key.c_str(), now);
    ok = ok && (restore ? found && now == previous : !found);
    if (ok && !replace && change.newSection)
        ok = os::removeEmptyProfileSection(file.c_str(), section.c_str());
    if (ok && !replace && change.newFile)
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
    const std::string content = os::shortcutText(link.c_str(), info);
    const NameState name = saveBeforeReplacing(link.c_str(), content, handler);
    // A new shortcut's record holds the sum of what was made, so that the uninstall leaves one
    // the user has changed since, as it leaves a created file.
    std::vector<std::string> fields = {"CREATE", link};
    fields.push_back(name == kNameSaved ? std::string(kOverField)
                                        : actionlog::sumField(actionlog::contentSum(content)));
    const std::string recordText = actionlog::joinFields(fields);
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
    std::vector<std::string> fields;
    const bool readable = actionlog::splitFields(text(record), fields);
    if (!readable && text(record).compare(0, 7, "CREATE\t") == 0) {
        report(handler, false, "Remove", "remove", "shortcut " + text(record).substr(7));
        return false;
    }
    if (fields.empty() || fields[0] != "CREATE")
        return true;
    const std::string link = fields.size() > 1 ? fields[1] : "";
    // A shortcut made over a name the user had: the restore of the backup has put that back
    // (or left the shortcut, changed since, as it is).
    if (fields.size() > 2 && fields[2] == kOverField)
        return true;
    // Already gone (an uninstall run again after its failure was mended): nothing to undo.
    if (readable && !os::fileFacts(link.c_str()).exists)
        return true;
    const bool ok = readable && os::deleteFile(link.c_str());
    report(handler, ok, "Remove", "remove", "shortcut " + link);
    return ok;
}
