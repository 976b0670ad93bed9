/*
 * Asks the installer about each listed program and, while reporting is on, adds every running one
 * to the handler's list; the answer is whether none of them runs.
 */
#include "installer/engine/RunningAppsCheck.h"

#include "installer/engine/Installer.h"
#include "installer/engine/UiHandler.h"

bool RunningAppsCheck::check(Installer* installer, UiHandler* handler) {
    if (installer == nullptr || handler == nullptr)
        return true;
    bool noneRuns = true;
    for (const std::string& program : programs_) {
        if (!installer->isApplicationRunning(program.c_str()))
            continue;
        noneRuns = false;
        if (report_)
            handler->addListLine(nullptr, nullptr, program.c_str(), 0, 0);
    }
    return noneRuns;
}
