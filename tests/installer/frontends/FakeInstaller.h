#pragma once
// An installer with scripted pages, fields, variables and archive entries, counting the
// navigation calls the front ends make.
#include "installer/engine/InstallerInterface.h"
#include "installer/engine/UiHandler.h"

#include <algorithm>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace wizardtest {

// One page element, copied into a PageElementRecord by getPageElement.
struct ElementSpec {
    std::string name;
    int kind;
    int x, y, w, h;
    std::string text;
    int hAlign = 0;
};

class FakeInstaller : public InstallerInterface {
public:
    std::string fullName = "Quon Kit";
    std::string version = "9.0.1";
    // getAppIcon moves it out, so only the first call gets the picture and later calls get null.
    std::unique_ptr<unsigned char[]> icon;
    std::map<std::string, std::string> variables;
    std::vector<FieldRecord> fields;
    std::vector<std::vector<ElementSpec>> pages;
    std::map<std::string, std::string> entries;
    // The page getPageElement and getPageElementCount read from; set by runPage.
    int currentPage = 0;
    bool cancelled = false;
    bool finished = false;
    bool installed = true;          // whether a finished run counts as installed
    std::vector<std::string> calls; // "help", "back", "next", "cancel", "runPage 0"
    // Answers of next, in order; when empty, next moves to the following page and finishes
    // after the last one.
    std::vector<int> nextAnswers;
    // Runs before the scripted answer is taken, so it can set flags such as cancelled, or call the
    // handler, during the step.
    std::function<void(UiHandler*)> onNext;
    std::function<void(UiHandler*)> onCancel;
    // Whether back shows the page before (else it only counts the call).
    bool backMoves = false;

    // Copies with size-1 into a zeroed record, so each text stays terminated; longer texts are
    // cut.
    void addField(int kind, const char* label, const char* variable, int page, int x = -1,
                  int y = -1, const char* content = "") {
        FieldRecord field{};
        std::strncpy(field.label, label, sizeof field.label - 1);
        std::strncpy(field.variable, variable, sizeof field.variable - 1);
        std::strncpy(field.content, content, sizeof field.content - 1);
        field.kind = kind;
        field.page = page;
        field.x = x;
        field.y = y;
        fields.push_back(field);
    }

    int getFullName(char* buffer, int size) override { return copy(fullName, buffer, size); }
    int getVersionString(char* buffer, int size) override { return copy(version, buffer, size); }
    std::unique_ptr<unsigned char[]> getAppIcon() override { return std::move(icon); }
    // The buffer is one byte longer than the entry and value-initialised, so the data ends in a
    // zero that length does not count. An unknown key returns null and leaves length untouched.
    std::unique_ptr<unsigned char[]> extractEntry(const char* key, uint32_t* length) override {
        auto it = entries.find(key);
        if (it == entries.end()) {
            return nullptr;
        }
        auto data = std::make_unique<unsigned char[]>(it->second.size() + 1);
        std::memcpy(data.get(), it->second.data(), it->second.size());
        *length = static_cast<uint32_t>(it->second.size());
        return data;
    }
    int getCurrentPageIndex() override { return currentPage; }
    // at() throws for a page or index out of range. text points into the stored string, so it
    // stays valid only while pages is unchanged.
    PageElementRecord getPageElement(int index) override {
        PageElementRecord record{};
        const ElementSpec& e = pages.at(currentPage).at(index);
        std::strncpy(record.name, e.name.c_str(), sizeof record.name - 1);
        record.kind = e.kind;
        record.x = e.x;
        record.y = e.y;
        record.w = e.w;
        record.h = e.h;
        record.text = e.text.c_str();
        record.hAlign = e.hAlign;
        return record;
    }
    int getPageElementCount() override {
        // A currentPage past the last page has no elements.
        return currentPage < static_cast<int>(pages.size())
                   ? static_cast<int>(pages[currentPage].size())
                   : 0;
    }
    FieldRecord getField(int index) override { return fields.at(index); }
    int getFieldCount() override { return static_cast<int>(fields.size()); }
    int isCancelled() override { return cancelled ? 1 : 0; }
    // Installed needs all three: finished, not cancelled, and the installed flag.
    int isInstalled() override { return finished && !cancelled && installed ? 1 : 0; }
    int isFinished() override { return finished ? 1 : 0; }
    // A missing variable gives -1 and leaves the buffer alone; a found one may be cut to fit.
    int getVariable(const char* name, char* buffer, int size) override {
        auto it = variables.find(name);
        if (it == variables.end()) {
            return -1;
        }
        copy(it->second, buffer, size);
        return 0;
    }
    int setVariable(const char* name, const char* value) override {
        variables[name] = value;
        return 0;
    }
    int help(UiHandler*) override {
        calls.push_back("help");
        return 0;
    }
    int back(UiHandler* handler) override {
        calls.push_back("back");
        // Moves back only when backMoves is set and a page lies before; otherwise the call is only
        // logged.
        if (backMoves && currentPage > 0) {
            return runPage(currentPage - 1, handler);
        }
        return 0;
    }
    int next(UiHandler* handler) override;
    int cancel(UiHandler* handler) override {
        calls.push_back("cancel");
        if (onCancel) {
            onCancel(handler);
        }
        return 0;
    }
    int runPage(int index, UiHandler* handler) override;

private:
    // Copies at most size-1 characters and terminates: "9.0.1" into a buffer of size 4 gives
    // "9.0". It always returns 0.
    static int copy(const std::string& text, char* buffer, int size) {
        const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
        return 0;
    }
};

inline int FakeInstaller::runPage(int index, UiHandler* handler) {
    calls.push_back("runPage " + std::to_string(index));
    // Set before showPage, so the handler sees the new index when it asks for elements.
    currentPage = index;
    handler->showPage(index);
    return 0;
}

inline int FakeInstaller::next(UiHandler* handler) {
    calls.push_back("next");
    if (onNext) {
        onNext(handler);
    }
    // Each answer is used once. A nonzero answer returns at once without committing fields; a zero
    // answer goes on as if none were queued.
    if (!nextAnswers.empty()) {
        const int answer = nextAnswers.front();
        nextAnswers.erase(nextAnswers.begin());
        if (answer != 0) {
            return answer;
        }
    }
    handler->commitFields(currentPage);
    // With two pages, next on page 1 marks the run finished instead of running a page 2.
    if (currentPage + 1 >= static_cast<int>(pages.size())) {
        finished = true;
        return 0;
    }
    return runPage(currentPage + 1, handler);
}

} // namespace wizardtest
