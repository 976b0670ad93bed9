#include "installer/windows/FrontEnds.h"

#include "installer/engine/Installer.h"
#include "installer/engine/OptionTable.h"
#include "installer/windows/ConsoleHandler.h"

// The console dialogue reads and writes the process's standard streams. The wizard window needs
// a windowing system, which the program does not bring up yet: with gui non-zero the run cannot
// start and says so in its result.
KitsetupFrontEnds kitsetupFrontEnds() {
    static ConsoleHandler console;
    KitsetupFrontEnds frontEnds;
    frontEnds.console = &console;
    frontEnds.attach = [](UiHandler* handler, Installer* installer) {
        if (handler != &console)
            return;
        int quiet = 0;
        programOptions().getInt("quiet", &quiet);
        console.setQuiet(quiet != 0);
        console.attach(installer);
    };
    return frontEnds;
}
