#pragma once
// A front end for the engine's tests: every call is logged in order as "name(arg, arg)" (null
// texts as "null", flags as 0 or 1), message boxes and cancel questions answer from queues,
// and run answers a scripted result after an optional action.
#include "CallLog.h"
#include "installer/engine/UiHandler.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace qktest {

class RecordingUiHandler : public UiHandler, public CallLog {
public:
    // Answers of messageBox, front first; false when empty.
    std::deque<bool> messageAnswers;
    // Answers of confirmCancel, front first; false when empty.
    std::deque<bool> cancelAnswers;
    // Called by run (when set); its answer is run's. Otherwise run answers runResult.
    std::function<int()> onRun;
    int runResult = 0;

    int run() override;
    int close() override;
    int buildFieldControls(int page) override;
    int showPage(int page) override;
    int commitFields(int page) override;
    int leavePage(int page) override;
    bool confirmCancel() override;
    int setHelpText(const char* text) override;
    int setBackText(const char* text) override;
    int setNextText(const char* text) override;
    int setCancelText(const char* text) override;
    int enableHelp(bool enabled) override;
    int enableBack(bool enabled) override;
    int enableNext(bool enabled) override;
    int enableCancel(bool enabled) override;
    int showHelp(bool shown) override;
    int showBack(bool shown) override;
    int showNext(bool shown) override;
    int showCancel(bool shown) override;
    int setOverallProgress(int percent) override;
    int setCurrentProgress(int percent) override;
    int setStatusText(const char* text) override;
    int fileProgress(const char* key, const char* name, int index, int count) override;
    int addListLine(const char* key, const char* name, const char* text, int index,
                    int count) override;
    bool messageBox(const char* text, int kind) override;
};

// "null" for a null text.
std::string textArg(const char* text);

} // namespace qktest
