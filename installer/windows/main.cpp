// kitsetup: the self-extracting installer program.
#include "installer/engine/payload/ArchiveOffset.h"
#include "installer/windows/FrontEnds.h"
#include "installer/windows/KitsetupEntry.h"

#include "platform/os/SystemPaths.h"

namespace {

// The debug log lives for the whole run; it writes nothing until a file is opened.
FileLogger& debugLog() {
    static FileLogger log;
    return log;
}

} // namespace

int main() {
    OptionTable& options = programOptions();
    FileLogger& log = debugLog();
    KitsetupSetting setting;
    setting.commandLine = os::getCommandLine();
    setting.archiveOffset = storedArchiveOffset();
    return runKitsetup(setting, options, log, kitsetupFrontEnds());
}
