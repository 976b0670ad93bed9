// The install driver's three passes over the description: environment variables, .ini entries
// and shortcuts. Each walks every element of its name in document order and that element's
// children in document order; a child that lacks something required, whose Condition is false or
// whose name the pass does not know is passed over. A failed change ends the children of its
// element; the pass goes on with the next element.
#include "installer/engine/Installer.h"

#include "installer/engine/ActionLog.h"
#include "installer/engine/EngineText.h"
#include "installer/engine/InstallPaths.h"
#include "installer/engine/UiHandler.h"

#include <cstring>
#include <vector>

using engine::equalsNoCase;

namespace {

enum : int { kTextBuffer = 512, kRecordBuffer = 2048 };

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

int Installer::installEnvironment(Logger& log, UiHandler* handler) {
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
        if (!applyEnvironmentVariable(name, value, mode, record, sizeof record, handler, isPath)) {
            failed = true;
            return false;
        }
        record[sizeof record - 1] = '\0';
        log.logLine("%s%c%s", actionlog::kEnv, '\t', record);
        changed = true;
        return true;
    });
    if (!failed && changed && !broadcastEnvironmentChange())
        failed = true;
    return failed ? 1 : 0;
}

int Installer::installIniEntries(Logger& log, UiHandler* handler) {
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
        ::expandVariables(variables_, fileName, file, sizeof file);
        collapsePathSeparators(file);
        char expandedSection[kTextBuffer];
        ::expandVariables(variables_, section, expandedSection, sizeof expandedSection);
        char expandedKey[kTextBuffer];
        ::expandVariables(variables_, key, expandedKey, sizeof expandedKey);
        char record[kRecordBuffer] = {};
        const bool isPath = document.getAttribute(child, "IsPath") != nullptr;
        if (!applyIniEntry(file, expandedSection, expandedKey, value, 1, record, sizeof record,
                           handler, isPath)) {
            failed = true;
            return false;
        }
        record[sizeof record - 1] = '\0';
        log.logLine("%s%c%s", actionlog::kIni, '\t', record);
        return true;
    });
    return failed ? 1 : 0;
}

int Installer::installShortcuts(Logger& log, UiHandler* handler) {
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

        char directory[kTextBuffer + 1] = {};
        ::expandVariables(variables_, dest, directory, kTextBuffer);
        std::strcat(directory, "\\");
        collapsePathSeparators(directory);
        char startPath[kTextBuffer] = {};
        const char* start = document.getAttribute(child, "StartPath");
        ::expandVariables(variables_, start ? start : "", startPath, sizeof startPath);
        collapsePathSeparators(startPath);
        char expandedTarget[kTextBuffer] = {};
        ::expandVariables(variables_, target ? target : "", expandedTarget, sizeof expandedTarget);
        if (kind != kShortcutUrl)
            collapsePathSeparators(expandedTarget);

        int levels = 0;
        if (createDirectories(directory, &levels) != 0) {
            // What was made before the failure is recorded, so the undo removes it too.
            if (levels > 0)
                log.logLine("%s%c%d%c%s", actionlog::kDir, '\t', levels, '\t',
                            existingDirectoryPart(directory).c_str());
            failed = true;
            return false;
        }
        if (levels > 0)
            log.logLine("%s%c%d%c%s", actionlog::kDir, '\t', levels, '\t', directory);

        char link[kTextBuffer];
        engine::copyText(link, sizeof link, (std::string(directory) + fileName).c_str());
        const char* description = document.getAttribute(child, "Description");
        const char* arguments = document.getAttribute(child, "Arguments");
        char record[kRecordBuffer] = {};
        if (!createShortcut(kind, link, expandedTarget,
                            description ? description : kDefaultShortcutDescription, arguments,
                            startPath, record, sizeof record, handler)) {
            failed = true;
            return false;
        }
        record[sizeof record - 1] = '\0';
        log.logLine("%s%c%s", actionlog::kShortcut, '\t', record);
        return true;
    });
    return failed ? 1 : 0;
}
