#pragma once
// The check that holds the wizard on a RunningApps page while one of the page's programs runs.
// The page runner fills its list from the page's TestApp elements and hangs it on the page as the
// page's hook; leaving the page forward asks it first.
#include <string>
#include <vector>

class Installer;
class UiHandler;

class RunningAppsCheck {
public:
    RunningAppsCheck() = default;
    virtual ~RunningAppsCheck() = default;
    RunningAppsCheck(const RunningAppsCheck&) = delete;
    RunningAppsCheck& operator=(const RunningAppsCheck&) = delete;

    // True when none of the listed programs runs (also without an installer or a handler). Every
    // name is tested; while the report flag is set, each running one is added to the handler's
    // list.
    virtual bool check(Installer* installer, UiHandler* handler);

    void clear() { programs_.clear(); }
    void add(const char* programFileName) {
        programs_.emplace_back(programFileName ? programFileName : "");
    }
    const std::vector<std::string>& programs() const { return programs_; }
    bool reporting() const { return report_; }
    void setReporting(bool report) { report_ = report; }

private:
    std::vector<std::string> programs_;
    bool report_ = false;
};
