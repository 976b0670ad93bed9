// Post-install and pre-uninstall actions: programs to start and documents to open, handed to
// the platform's runProgram and not waited for.
#include "installer/engine/Installer.h"

#include "installer/engine/EngineText.h"

#include <vector>

using engine::equalsNoCase;

int Installer::runActions(UiHandler* /*handler*/, const char* elementName) {
    if (elementName == nullptr)
        return 0;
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
            runProgram(path, false, expandedArguments);
        }
    }
    return 0;
}
