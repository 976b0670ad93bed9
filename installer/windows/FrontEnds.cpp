#include "installer/windows/FrontEnds.h"

#include "installer/engine/Installer.h"
#include "installer/engine/OptionTable.h"
#include "installer/frontends/ConsoleHandler.h"
#include "installer/frontends/GuiHandler.h"
#include "installer/frontends/fltk/FltkWizardPlatform.h"

#include <cstdio>
#include <string>

// The console dialogue reads and writes the process's standard streams; the wizard window runs
// on FLTK, which its platform object touches only once the run starts (none at construction), and
// answers -1 when no display can be reached.
KitsetupFrontEnds kitsetupFrontEnds() {
    static ConsoleHandler console;
    static wizard::FltkWizardPlatform platform;
    static GuiHandler wizardWindow(platform);
    KitsetupFrontEnds frontEnds;
    frontEnds.console = &console;
    frontEnds.wizard = &wizardWindow;
    frontEnds.attach = [](UiHandler* handler, Installer* installer) {
        if (handler == &wizardWindow) {
            wizardWindow.attach(installer);
            return;
        }
        if (handler != &console)
            return;
        int quiet = 0;
        programOptions().getInt("quiet", &quiet);
        console.setQuiet(quiet != 0);
        console.setUninstalling(installer != nullptr && installer->isUninstalling());
        console.attach(installer);
    };
    frontEnds.reportFailure = [](UiHandler* handler, const std::string& text) {
        // Standard error always; the wizard's way too when its display can be reached.
        std::fprintf(stderr, "kitsetup: %s\n", text.c_str());
        if (handler == &wizardWindow) {
            wizard::MessageRequest request;
            request.text = text;
            // The list may be gone with its page: the message carries its FAILED lines.
            const std::vector<std::string>& failed = wizardWindow.failedLines();
            constexpr size_t kShown = 12;
            for (size_t i = 0; i < failed.size() && i < kShown; ++i)
                request.text += (i == 0 ? "\n\n" : "\n") + failed[i];
            if (failed.size() > kShown)
                request.text += "\n(and " + std::to_string(failed.size() - kShown) + " more)";
            request.caption = "Installation";
            request.buttons = wizard::MessageButtons::Ok;
            request.hasOwner = platform.hasMainWindow();
            platform.reportMessage(request);
        }
    };
    return frontEnds;
}
