// The install driver's three passes over the description: environment variables, .ini entries
// and shortcuts. Each walks every element of its name in document order and that element's
// children in document order; a child that lacks something required, whose Condition is false or
// whose name the pass does not know is passed over. A failed change ends the children of its
// element; the pass goes on with the next element.
//
// Each change's record reaches the log before the change: the platform hands the record it built
// to recordChange before it changes anything. A platform that does not is recorded right after.
// Texts with a line break or another control character are refused before anything changes,
// since their record could not be read back as it was written.
#include "installer/engine/Installer.h"
#include "installer/engine/ListText.h"

#include "installer/engine/EngineText.h"
#include "installer/engine/InstallPaths.h"
#include "installer/engine/UiHandler.h"
#include "installer/engine/records/ActionLog.h"
#include "installer/engine/records/RunRecords.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

using engine::equalsNoCase;

namespace {

enum : int { kTextBuffer = 512, kRecordBuffer = 2048 };

bool allFieldText(std::initializer_list<const char*> texts) {
    for (const char* text : texts) {
        if (text != nullptr && !actionlog::isFieldText(text))
            return false;
    }
    return true;
}

void listRefused(UiHandler* handler, const std::string& what) {
    addListText(handler, "FAILED to record " + what + ": it holds a control character");
}

void listUnchanged(UiHandler* handler, const std::string& what, const char* why) {
    addListText(handler, "FAILED to change " + what + ": " + why);
}

// Expands a path's references whole. A path cut at a variable that does not exist, or at the
// end of its buffer, names another place (with DESKTOP unset, "[DESKTOP]" is the root folder):
// false, with the reason listed as the change's failure.
bool expandedPath(const VariableTable& variables, const char* source, char* output, int size,
                  UiHandler* handler) {
    bool full = false;
    const bool missing = ::expandVariables(variables, source, output, size, &full) != 0;
    if (!missing && !full)
        return true;
    listUnchanged(handler, source,
                  missing ? "it names a variable that is not set" : "it is too long");
    return false;
}

constexpr const char* kDefaultShortcutDescription = "Dravo Group installer shortcut";

// Calls visit(child) for every child of every element named `name`; visit answers false when
// the rest of that element's children are to be left out.
template <typename Visit> void forEachChild(XmlDocument& document, const char* name, Visit visit) {
    std::vector<int> children;
    for (int element = document.findElement(name, -1); element >= 0;
         element = document.findElement(name, element)) {
        children.clear();
        document.getChildren(element, children);
        for (const int child : children) {
            if (!visit(child))
                break;
        }
    }
}

// The child's text, or null when it has none.
const char* childText(XmlDocument& document, int child) {
    const XmlNode* node = document.node(child);
    return node != nullptr && node->hasText && !node->text.empty() ? node->text.c_str() : nullptr;
}

// A child of a Shortcuts element, as written.
struct ShortcutElement {
    int kind = 0; // Installer::ShortcutKind
    const char* dest = nullptr;
    const char* fileName = nullptr; // the child's text, with its extension
    const char* target = nullptr;   // null only for the uninstall shortcut
    const char* startPath = nullptr;
    const char* description = nullptr;
    const char* arguments = nullptr;
};

// The shortcut the child describes: false when it is passed over (its Condition is false, its
// Type is not one of the three, a required part is missing, or it is not an Add).
bool readShortcut(Installer& installer, XmlDocument& document, int child, ShortcutElement& out) {
    const char* condition = document.getAttribute(child, "Condition");
    if (condition != nullptr && installer.evaluateCondition(condition) == 0)
        return false;
    const char* type = document.getAttribute(child, "Type");
    if (type == nullptr)
        return false;
    if (std::strcmp(type, "File") == 0)
        out.kind = Installer::kShortcutFile;
    else if (std::strcmp(type, "URL") == 0)
        out.kind = Installer::kShortcutUrl;
    else if (std::strcmp(type, "Uninstall") == 0)
        out.kind = Installer::kShortcutUninstall;
    else
        return false;
    out.dest = document.getAttribute(child, "Dest");
    out.fileName = childText(document, child);
    out.target = document.getAttribute(child, "Target");
    if (out.dest == nullptr || out.fileName == nullptr ||
        (out.target == nullptr && out.kind != Installer::kShortcutUninstall))
        return false;
    if (!equalsNoCase(document.node(child)->name.c_str(), "Add"))
        return false;
    out.startPath = document.getAttribute(child, "StartPath");
    out.description = document.getAttribute(child, "Description");
    out.arguments = document.getAttribute(child, "Arguments");
    return true;
}

// Where a shortcut goes and what it names, references expanded and separators collapsed (but
// in a URL).
struct ShortcutPlaces {
    char directory[kTextBuffer + 1] = {}; // ends with a separator
    char startPath[kTextBuffer] = {};
    char target[kTextBuffer] = {};
    char link[kTextBuffer] = {}; // the directory and the file name
};

// False, the failure listed, when a place cannot be had whole or could not be recorded or
// uninstalled as it is.
bool shortcutPlaces(const VariableTable& variables, const ShortcutElement& shortcut,
                    ShortcutPlaces& places, UiHandler* handler) {
    // A link, its target and its start folder cut short would each be another place.
    if (!expandedPath(variables, shortcut.dest, places.directory, kTextBuffer, handler) ||
        !expandedPath(variables, shortcut.startPath ? shortcut.startPath : "", places.startPath,
                      sizeof places.startPath, handler) ||
        !expandedPath(variables, shortcut.target ? shortcut.target : "", places.target,
                      sizeof places.target, handler))
        return false;
    std::strcat(places.directory, "\\");
    collapsePathSeparators(places.directory);
    collapsePathSeparators(places.startPath);
    if (shortcut.kind != Installer::kShortcutUrl)
        collapsePathSeparators(places.target);

    const std::string whole = std::string(places.directory) + shortcut.fileName;
    if (whole.size() >= sizeof places.link) {
        listUnchanged(handler, whole, "it is too long");
        return false;
    }
    engine::copyText(places.link, sizeof places.link, whole.c_str());
    if (!allFieldText({places.directory, places.link})) {
        listRefused(handler, std::string("the shortcut ") + places.link);
        return false;
    }
    if (!isUndoablePath(places.link)) {
        listUnchanged(handler, places.link, "not an absolute path without \"..\"");
        return false;
    }
    return true;
}

} // namespace

// Runs one apply operation with its record going to the log before the change (or, from a
// platform that does not hand it over, right after). False when the change failed or its
// record could not be kept.
template <typename Apply>
bool Installer::recordedChange(ActionLogWriter& log, const char* keyword, char* record,
                               UiHandler* handler, Apply apply) {
    const int64_t mark = log.position();
    records_->beginChange(log, keyword);
    const bool applied = apply();
    const bool early = records_->endChange();
    if (!applied) {
        if (early)
            log.truncateTo(mark); // the change did not happen
        return false;
    }
    record[kRecordBuffer - 1] = '\0';
    if (!early && !log.subRecord(keyword, record)) {
        listRefused(handler, std::string(keyword) + " " + record);
        return false;
    }
    return true;
}

int Installer::installEnvironment(ActionLogWriter& log, UiHandler* handler) {
    XmlDocument& document = description_.document();
    bool failed = false;
    bool changed = false;
    forEachChild(document, "Environment", [&](int child) {
        const char* element = document.node(child)->name.c_str();
        int mode = 0;
        if (equalsNoCase(element, "Replace"))
            mode = kEnvReplace;
        else if (equalsNoCase(element, "Append"))
            mode = kEnvAppend;
        else if (equalsNoCase(element, "Insert"))
            mode = kEnvInsert;
        const char* name = document.getAttribute(child, "VarName");
        const char* text = childText(document, child);
        if (mode == 0 || name == nullptr || text == nullptr)
            return true;
        char value[kTextBuffer];
        ::expandVariables(variables_, text, value, sizeof value);
        collapsePathSeparators(value);
        char record[kRecordBuffer] = {};
        const bool isPath = document.getAttribute(child, "IsPath") != nullptr;
        if (!allFieldText({name, value})) {
            listRefused(handler, std::string("the variable ") + name);
            failed = true;
            return false;
        }
        if (!recordedChange(log, actionlog::kEnv, record, handler, [&] {
                return applyEnvironmentVariable(name, value, mode, record, sizeof record, handler,
                                                isPath);
            })) {
            failed = true;
            return false;
        }
        changed = true;
        return true;
    });
    if (!failed && changed && !broadcastEnvironmentChange())
        failed = true;
    return failed ? 1 : 0;
}

int Installer::installIniEntries(ActionLogWriter& log, UiHandler* handler) {
    XmlDocument& document = description_.document();
    bool failed = false;
    forEachChild(document, "IniFiles", [&](int child) {
        const char* fileName = document.getAttribute(child, "FileName");
        const char* section = document.getAttribute(child, "Section");
        const char* key = document.getAttribute(child, "Key");
        const char* text = childText(document, child);
        if (fileName == nullptr || section == nullptr || key == nullptr || text == nullptr)
            return true;
        const char* condition = document.getAttribute(child, "Condition");
        if (condition != nullptr && evaluateCondition(condition) == 0)
            return true;
        if (!equalsNoCase(document.node(child)->name.c_str(), "Add"))
            return true;
        char value[kTextBuffer];
        ::expandVariables(variables_, text, value, sizeof value);
        collapsePathSeparators(value);
        char file[kTextBuffer];
        if (!expandedPath(variables_, fileName, file, sizeof file, handler)) {
            failed = true;
            return false;
        }
        collapsePathSeparators(file);
        char expandedSection[kTextBuffer];
        ::expandVariables(variables_, section, expandedSection, sizeof expandedSection);
        char expandedKey[kTextBuffer];
        ::expandVariables(variables_, key, expandedKey, sizeof expandedKey);
        char record[kRecordBuffer] = {};
        const bool isPath = document.getAttribute(child, "IsPath") != nullptr;
        if (!allFieldText({file, expandedSection, expandedKey, value})) {
            listRefused(handler, std::string("the entry ") + expandedKey + " in " + file);
            failed = true;
            return false;
        }
        if (!isUndoablePath(file)) {
            listUnchanged(handler, file, "not an absolute path without \"..\"");
            failed = true;
            return false;
        }
        if (!recordedChange(log, actionlog::kIni, record, handler, [&] {
                return applyIniEntry(file, expandedSection, expandedKey, value, 1, record,
                                     sizeof record, handler, isPath);
            })) {
            failed = true;
            return false;
        }
        return true;
    });
    return failed ? 1 : 0;
}

int Installer::installShortcuts(ActionLogWriter& log, UiHandler* handler) {
    XmlDocument& document = description_.document();
    bool failed = false;
    forEachChild(document, "Shortcuts", [&](int child) {
        ShortcutElement shortcut;
        if (!readShortcut(*this, document, child, shortcut))
            return true;
        ShortcutPlaces places;
        if (!shortcutPlaces(variables_, shortcut, places, handler) ||
            !recordedDirectories(log, places.directory)) {
            failed = true;
            return false;
        }
        char record[kRecordBuffer] = {};
        if (!recordedChange(log, actionlog::kShortcut, record, handler, [&] {
                return createShortcut(
                    shortcut.kind, places.link, places.target,
                    shortcut.description ? shortcut.description : kDefaultShortcutDescription,
                    shortcut.arguments, places.startPath, record, sizeof record, handler);
            })) {
            failed = true;
            return false;
        }
        return true;
    });
    return failed ? 1 : 0;
}

bool Installer::recordedDirectories(ActionLogWriter& log, const char* directory) {
    int missing = 0;
    if (!countMissingDirectories(directory, &missing))
        return false;
    if (missing == 0)
        return true;
    const int64_t mark = log.position();
    const std::string levels = std::to_string(missing);
    if (!log.record(actionlog::kDir, levels.c_str(), directory) || !log.sync())
        return false;
    int made = 0;
    if (createDirectories(directory, &made) == 0 && made == missing)
        return true;
    // The record is made to name what was made, so the undo removes exactly that.
    log.truncateTo(mark);
    if (made > 0) {
        const std::string madeLevels = std::to_string(made);
        log.record(actionlog::kDir, madeLevels.c_str(), existingDirectoryPart(directory).c_str());
    }
    return false;
}
