/*
 * Implements the recording front end. Each UiHandler override passes its name and its arguments,
 * turned into strings, to CallLog's record, then returns 0. The exceptions are run, confirmCancel
 * and messageBox, which answer from fields the test sets. Texts go through textArg and flags
 * through flag, so a test can compare the log with plain string lists such as "showPage(2)".
 */
#include "RecordingUiHandler.h"

namespace qktest {

std::string textArg(const char* text) {
    return text ? text : "null";
}

namespace {

// File-local, so ScriptedInstaller.cpp can define its own helper under the same name without a
// link clash.
std::string flag(bool value) {
    return value ? "1" : "0";
}

// An empty queue answers false, so a test that scripts nothing sees every question declined. For
// example, {true, false} gives true, then false, then false on every later call.
bool takeAnswer(std::deque<bool>& answers) {
    if (answers.empty())
        return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

} // namespace

int RecordingUiHandler::run() {
    // Recorded before onRun is called, so any calls the scripted action makes appear after "run()"
    // in the log.
    record("run", {});
    // When onRun is set, its answer wins and runResult is ignored.
    return onRun ? onRun() : runResult;
}
int RecordingUiHandler::close() {
    record("close", {});
    return 0;
}
int RecordingUiHandler::buildFieldControls(int page) {
    record("buildFieldControls", {std::to_string(page)});
    return 0;
}
int RecordingUiHandler::showPage(int page) {
    record("showPage", {std::to_string(page)});
    return 0;
}
int RecordingUiHandler::commitFields(int page) {
    record("commitFields", {std::to_string(page)});
    return 0;
}
int RecordingUiHandler::leavePage(int page) {
    record("leavePage", {std::to_string(page)});
    return 0;
}
bool RecordingUiHandler::confirmCancel() {
    record("confirmCancel", {});
    // The question is logged even when the queue is empty and the answer falls back to false.
    return takeAnswer(cancelAnswers);
}
int RecordingUiHandler::setHelpText(const char* text) {
    record("setHelpText", {textArg(text)});
    return 0;
}
int RecordingUiHandler::setBackText(const char* text) {
    record("setBackText", {textArg(text)});
    return 0;
}
int RecordingUiHandler::setNextText(const char* text) {
    record("setNextText", {textArg(text)});
    return 0;
}
int RecordingUiHandler::setCancelText(const char* text) {
    record("setCancelText", {textArg(text)});
    return 0;
}
int RecordingUiHandler::enableHelp(bool enabled) {
    record("enableHelp", {flag(enabled)});
    return 0;
}
int RecordingUiHandler::enableBack(bool enabled) {
    record("enableBack", {flag(enabled)});
    return 0;
}
int RecordingUiHandler::enableNext(bool enabled) {
    record("enableNext", {flag(enabled)});
    return 0;
}
int RecordingUiHandler::enableCancel(bool enabled) {
    record("enableCancel", {flag(enabled)});
    return 0;
}
int RecordingUiHandler::showHelp(bool shown) {
    record("showHelp", {flag(shown)});
    return 0;
}
int RecordingUiHandler::showBack(bool shown) {
    record("showBack", {flag(shown)});
    return 0;
}
int RecordingUiHandler::showNext(bool shown) {
    record("showNext", {flag(shown)});
    return 0;
}
int RecordingUiHandler::showCancel(bool shown) {
    record("showCancel", {flag(shown)});
    return 0;
}
int RecordingUiHandler::setOverallProgress(int percent) {
    record("setOverallProgress", {std::to_string(percent)});
    return 0;
}
int RecordingUiHandler::setCurrentProgress(int percent) {
    record("setCurrentProgress", {std::to_string(percent)});
    return 0;
}
int RecordingUiHandler::setStatusText(const char* text) {
    record("setStatusText", {textArg(text)});
    return 0;
}
int RecordingUiHandler::fileProgress(const char* key, const char* name, int index, int count) {
    // Arguments keep their declared order. fileProgress("k", "a.txt", 1, 2) is logged with the
    // arguments "k", "a.txt", "1" and "2".
    record("fileProgress",
           {textArg(key), textArg(name), std::to_string(index), std::to_string(count)});
    return 0;
}
int RecordingUiHandler::addListLine(const char* key, const char* name, const char* text, int index,
                                    int count) {
    record("addListLine", {textArg(key), textArg(name), textArg(text), std::to_string(index),
                           std::to_string(count)});
    return 0;
}
bool RecordingUiHandler::messageBox(const char* text, int kind) {
    // kind is logged as a plain number. The configuration-file test expects
    // "messageBox(Configuration file not found. Installation cannot continue., 1)".
    record("messageBox", {textArg(text), std::to_string(kind)});
    return takeAnswer(messageAnswers);
}

} // namespace qktest
