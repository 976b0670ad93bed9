// Post-install and pre-uninstall actions: programs to start and documents to open, handed to
// the platform's runProgram. Post-install programs are not waited for; pre-uninstall programs
// are, within a bound, since the uninstall removes what they may still need.
#include "installer/engine/Installer.h"
#include "installer/engine/ListText.h"

#include "installer/engine/EngineText.h"
#include "installer/engine/UiHandler.h"
#include "platform/os/Process.h"

#include <string>
#include <vector>

using engine::equalsNoCase;

int Installer::runProgramAndWait(const char* path, const char* arguments, uint32_t timeoutMs) {
    if (path == nullptr)
        return -1;
    // The path is not split again: a '"' in it would end it there and start another program.
    os::ProcessId id = 0;
    if (!os::startProgramWithArguments(path, arguments, nullptr, &id))
        return -1;
    int exitCode = 0;
    return os::waitForProcess(id, timeoutMs, &exitCode) ? 0 : 1;
}

int Installer::runActions(UiHandler* handler, const char* elementName) {
    if (elementName == nullptr)
        return 0;
    const bool waits = equalsNoCase(elementName, "PreUninstall");
    XmlDocument& document = description_.document();
    for (int element = document.findElement(elementName, -1); element >= 0;
         element = document.findElement(elementName, element)) {
        std::vector<int> children;
        document.getChildren(element, children);
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            const int child = *it;
            const XmlNode* node = document.node(child);
            if (!node->hasText || node->text.empty())
                continue;
            const char* condition = document.getAttribute(child, "Condition");
            if (condition != nullptr && evaluateCondition(condition) == 0)
                continue;
            const bool isDocument = equalsNoCase(node->name.c_str(), "OpenDocument");
            if (!isDocument && !equalsNoCase(node->name.c_str(), "RunProgram"))
                continue;
            // A path cut at a missing variable or at the buffer's end would name another
            // program: such an action is skipped, and so are cut arguments.
            char path[512];
            bool truncated = false;
            if (::expandVariables(variables_, node->text.c_str(), path, sizeof path, &truncated) !=
                    0 ||
                truncated)
                continue;
            collapsePathSeparators(path);
            if (isDocument) {
                runProgram(path, true, nullptr);
                continue;
            }
            const char* arguments = document.getAttribute(child, "Arguments");
            char expandedArguments[512];
            if (::expandVariables(variables_, arguments ? arguments : "", expandedArguments,
                                  sizeof expandedArguments, &truncated) != 0 ||
                truncated)
                continue;
            if (!waits) {
                runProgram(path, false, expandedArguments);
                continue;
            }
            const int ended = runProgramAndWait(path, expandedArguments, preUninstallWaitMs_);
            if (ended != 0 && handler != nullptr) {
                const std::string text = ended > 0
                                             ? std::string(path) + " has not ended after " +
                                                   std::to_string(preUninstallWaitMs_ / 1000) +
                                                   " s; the uninstall goes on"
                                             : std::string("FAILED to run ") + path;
                addListText(handler, text);
            }
        }
    }
    return 0;
}
