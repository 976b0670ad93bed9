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

#include "installer/engine/ActionLog.h"
#include "installer/engine/EngineText.h"
#include "installer/engine/InstallPaths.h"
#include "installer/engine/UiHandler.h"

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
    if (handler)
        handler->addListLine(
            nullptr, nullptr,
            ("FAILED to record " + what + ": it holds a control character").substr(0, 511).c_str(),
            0, 0);
}

void listUnchanged(UiHandler* handler, const std::string& what, const char* why) {
    if (handler)
        handler->addListLine(nullptr, nullptr,
                             ("FAILED to change " + what + ": " + why).substr(0, 511).c_str(), 0,
                             0);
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

} // namespace

// Runs one apply operation with its record going to the log before the change (or, from a
// platform that does not hand it over, right after). False when the change failed or its
// record could not be kept.
template <typename Apply>
bool Installer::recordedChange(ActionLogWriter& log, const char* keyword, char* record,
                               UiHandler* handler, Apply apply) {
    const int64_t mark = log.position();
    beginChange(log, keyword);
    const bool applied = apply();
    const bool early = endChange();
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
        const char* condition = document.getAttribute(child, "Condition");
        if (condition != nullptr && evaluateCondition(condition) == 0)
            return true;
        const char* type = document.getAttribute(child, "Type");
        if (type == nullptr)
            return true;
        int kind = 0;
        if (std::strcmp(type, "File") == 0)
            kind = kShortcutFile;
        else if (std::strcmp(type, "URL") == 0)
            kind = kShortcutUrl;
        else if (std::strcmp(type, "Uninstall") == 0)
            kind = kShortcutUninstall;
        if (kind == 0)
            return true;
        const char* dest = document.getAttribute(child, "Dest");
        const char* fileName = childText(document, child);
        const char* target = document.getAttribute(child, "Target");
        if (dest == nullptr || fileName == nullptr ||
            (target == nullptr && kind != kShortcutUninstall))
            return true;
        if (!equalsNoCase(document.node(child)->name.c_str(), "Add"))
            return true;

        // A link, its target and its start folder cut short would each be another place.
        char directory[kTextBuffer + 1] = {};
        char startPath[kTextBuffer] = {};
        char expandedTarget[kTextBuffer] = {};
        const char* start = document.getAttribute(child, "StartPath");
        if (!expandedPath(variables_, dest, directory, kTextBuffer, handler) ||
            !expandedPath(variables_, start ? start : "", startPath, sizeof startPath, handler) ||
            !expandedPath(variables_, target ? target : "", expandedTarget, sizeof expandedTarget,
                          handler)) {
            failed = true;
            return false;
        }
        std::strcat(directory, "\\");
        collapsePathSeparators(directory);
        collapsePathSeparators(startPath);
        if (kind != kShortcutUrl)
            collapsePathSeparators(expandedTarget);

        char link[kTextBuffer];
        const std::string whole = std::string(directory) + fileName;
        if (whole.size() >= sizeof link) {
            listUnchanged(handler, whole, "it is too long");
            failed = true;
            return false;
        }
        engine::copyText(link, sizeof link, whole.c_str());
        if (!allFieldText({directory, link})) {
            listRefused(handler, std::string("the shortcut ") + link);
            failed = true;
            return false;
        }
        if (!isUndoablePath(link)) {
            listUnchanged(handler, link, "not an absolute path without \"..\"");
            failed = true;
            return false;
        }
        if (!recordedDirectories(log, directory)) {
            failed = true;
            return false;
        }
        const char* description = document.getAttribute(child, "Description");
        const char* arguments = document.getAttribute(child, "Arguments");
        char record[kRecordBuffer] = {};
        if (!recordedChange(log, actionlog::kShortcut, record, handler, [&] {
                return createShortcut(kind, link, expandedTarget,
                                      description ? description : kDefaultShortcutDescription,
                                      arguments, startPath, record, sizeof record, handler);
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
