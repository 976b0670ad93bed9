// lumascope: merges, saves and shows irradiance maps.
#include "viewer/CommandLine.h"
#include "viewer/fltk/FltkViewer.h"

int main(int argc, char** argv) {
    lumascope::ViewerSession session;
    // runCommandLine fills the session and picks the launch: Exit returns its code without any
    // window, while ChooseFile and Show both open the window and differ only in the flag passed.
    lumascope::LaunchPlan plan = lumascope::runCommandLine(argc, argv, session);
    switch (plan.action) {
    case lumascope::LaunchPlan::Action::Exit:
        return plan.exitCode;
    case lumascope::LaunchPlan::Action::ChooseFile:
        return lumascope::runViewerWindow(session, true);
    case lumascope::LaunchPlan::Action::Show:
        break;
    }
    return lumascope::runViewerWindow(session, false);
}
