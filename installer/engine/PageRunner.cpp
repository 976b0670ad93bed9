// The page runner: showing one page of the dialog set with its buttons and display elements,
// the pages with special behaviour (CopyProgress runs the installation or the uninstall,
// RunningApps lists programs that must be closed, License and Finish/BadFinish change the
// buttons or the page), and moving between pages.
#include "installer/engine/Installer.h"

#include "installer/engine/EngineText.h"
#include "installer/engine/FileUtils.h"
#include "installer/engine/UiHandler.h"

#include <cstring>
#include <string>
#include <vector>

using engine::equalsNoCase;

namespace {

enum : int { kLeaveNameSize = 256 };

struct KindName {
    const char* name;
    int kind;
};

const KindName kElementKinds[] = {
    {"Text", kElementText},         {"Image", kElementImage},
    {"HLine", kElementHLine},       {"RichEditText", kElementRichEditText},
    {"Progress", kElementProgress}, {"List", kElementList},
};

// The display element kind of an element name (without regard to case); 0 for none.
int elementKind(const std::string& name) {
    for (const KindName& entry : kElementKinds) {
        if (equalsNoCase(name.c_str(), entry.name))
            return entry.kind;
    }
    return 0;
}

int horizontalAlignment(const char* value) {
    if (value == nullptr)
        return kAlignNone;
    if (equalsNoCase(value, "left"))
        return kAlignLeft;
    if (equalsNoCase(value, "center"))
        return kAlignCenter;
    if (equalsNoCase(value, "right"))
        return kAlignRight;
    return kAlignNone;
}

int verticalAlignment(const char* value) {
    if (value == nullptr)
        return kAlignNone;
    if (equalsNoCase(value, "top"))
        return kAlignTop;
    if (equalsNoCase(value, "bottom"))
        return kAlignBottom;
    return kAlignNone;
}

// The element text with every backslash-n pair turned into CR LF.
std::string displayText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += "\r\n";
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

int Installer::firstShownPage() {
    const auto& pages = description_.pages();
    for (size_t i = 0; i < pages.size(); ++i) {
        if (pages[i].special == 0)
            return static_cast<int>(i);
    }
    return -1;
}

int Installer::lastShownPage() {
    const auto& pages = description_.pages();
    for (size_t i = pages.size(); i-- > 0;) {
        if (pages[i].special == 0)
            return static_cast<int>(i);
    }
    return -1;
}

bool Installer::pageIsPassedOver(int index, UiHandler* handler) {
    const PageRecord page = getPage(index);
    if (page.condition[0] != '\0' && evaluateCondition(page.condition) == 0)
        return true;
    return page.pageHook != nullptr && page.pageHook->check(this, handler);
}

void Installer::buildPageElements(int page) {
    XmlDocument& document = description_.document();
    std::vector<int> children;
    document.getChildren(description_.pages()[static_cast<size_t>(page)].node, children);
    for (const int child : children) {
        const XmlNode* node = document.node(child);
        const int kind = elementKind(node->name);
        if (kind == 0)
            continue;
        const char* condition = document.getAttribute(child, "Condition");
        if (condition != nullptr && evaluateCondition(condition) == 0)
            continue;
        const char* x = document.getAttribute(child, "x");
        const char* y = document.getAttribute(child, "y");
        if (x == nullptr || y == nullptr)
            continue;
        // A picture has a size of its own, which its window takes whatever the element says;
        // any other element without a size cannot be drawn and is left out like one without a
        // place.
        const char* w = document.getAttribute(child, "w");
        const char* h = document.getAttribute(child, "h");
        if (kind != kElementImage && (w == nullptr || h == nullptr))
            continue;
        PageElementRecord record{};
        engine::copyText(record.name, document.getAttribute(child, "Name"));
        record.kind = kind;
        record.x = engine::decimalValue(x);
        record.y = engine::decimalValue(y);
        record.w = engine::decimalValue(w);
        record.h = engine::decimalValue(h);
        record.hAlign = horizontalAlignment(document.getAttribute(child, "HAlign"));
        record.vAlign = verticalAlignment(document.getAttribute(child, "VAlign"));
        if (node->hasText && !node->text.empty())
            elements_.append(record, displayText(node->text).c_str());
        else
            elements_.append(record, nullptr);
    }
}

void Installer::fillRunningApps(int page, UiHandler* handler) {
    XmlDocument& document = description_.document();
    PageRecord& record = description_.pages()[static_cast<size_t>(page)];
    runningApps_.clear();
    std::vector<int> children;
    document.getChildren(record.node, children);
    for (const int child : children) {
        if (equalsNoCase(document.node(child)->name.c_str(), "TestApp"))
            runningApps_.add(document.nodeText(child));
    }
    record.pageHook = &runningApps_;
    if (runningApps_.programs().empty())
        return;
    runningApps_.setReporting(true);
    for (const std::string& program : runningApps_.programs()) {
        if (isApplicationRunning(program.c_str()))
            handler->addListLine(nullptr, nullptr, program.c_str(), 0, 0);
    }
    runningApps_.setReporting(false);
}

int Installer::runPage(int index, UiHandler* handler) {
    const int count = getPageCount();
    if (handler == nullptr || index < 0 || index >= count)
        return -1;
    elements_.clear();
    handler->leavePage(currentPage_);

    const auto& pages = description_.pages();
    const std::string name = pages[static_cast<size_t>(index)].name;
    if (index == lastShownPage() || index == count - 1) {
        handler->setNextText("Finish");
        handler->enableNext(true);
        handler->enableBack(false);
        handler->enableCancel(false);
        handler->enableHelp(false);
    } else if (name == "License") {
        handler->setNextText("I agree");
        handler->setCancelText("I disagree");
    } else {
        handler->setNextText("Next");
        handler->setCancelText("Cancel");
        handler->enableBack(true);
        handler->enableNext(true);
        handler->enableHelp(true);
        handler->enableCancel(true);
    }
    if (index == firstShownPage()) {
        handler->enableBack(false);
        handler->enableNext(true);
    }

    // A failed installation ends on the BadFinish page that follows Finish.
    int shown = index;
    if (name == "Finish" && index < count - 1 && installResult_ != 0 &&
        std::strcmp(pages[static_cast<size_t>(index) + 1].name, "BadFinish") == 0)
        shown = index + 1;

    buildPageElements(shown);
    currentPage_ = shown;
    handler->commitFields(shown);
    handler->showPage(shown);

    const std::string shownName = pages[static_cast<size_t>(shown)].name;
    if (shownName == "CopyProgress") {
        handler->enableBack(false);
        handler->enableNext(false);
        handler->enableHelp(false);
        handler->enableCancel(false);
        copyPageRan_ = true;
        // The page is on the screen before the first change is made.
        handler->fileProgress(nullptr, nullptr, 0, 0);
        installResult_ =
            isUninstalling() ? uninstallFromLog(handler, nullptr) : performInstall(handler, 0);
        handler->enableBack(false);
        handler->enableNext(true);
        handler->enableHelp(true);
        handler->enableCancel(true);
    } else if (shownName == "RunningApps") {
        fillRunningApps(shown, handler);
    }
    return 0;
}

int Installer::next(UiHandler* handler) {
    if (handler == nullptr)
        return -1;
    const int count = getPageCount();
    if (currentPage_ == lastShownPage() || currentPage_ == count - 1) {
        if (installResult_ == 0 && !isUninstalling())
            runActions(handler, "PostInstall");
        finished_ = 1;
        return 0;
    }
    const PageRecord current = getPage(currentPage_);
    if (current.pageHook != nullptr && !current.pageHook->check(this, handler)) {
        // Why the wizard stays here, for a front end that cannot stay (the console).
        std::string running;
        for (const std::string& program : runningApps_.programs()) {
            if (isApplicationRunning(program.c_str()))
                running += (running.empty() ? "" : ", ") + program;
        }
        if (!running.empty())
            setFailureReason("a program that must be closed first is still running (" + running +
                             "): close it and run the installation again");
        runPage(currentPage_, handler);
        return -1;
    }
    const int before = currentPage_;
    int target = before;
    for (int i = before + 1; i < count; ++i) {
        if (getPage(i).special == 0) {
            target = i;
            break;
        }
    }
    runPage(target, handler);
    // A page that is passed over is left at once; with no page left to go to the walk stops.
    if (currentPage_ > before && pageIsPassedOver(currentPage_, handler))
        return next(handler);
    return 0;
}

int Installer::back(UiHandler* handler) {
    if (handler == nullptr)
        return -1;
    const int before = currentPage_;
    int target = before;
    // Once the copy page has run, it and every page before it are behind the wizard for good:
    // running it again would install (or undo) a second time over the first.
    int floor = firstShownPage();
    if (copyPageRan_) {
        const auto& pages = description_.pages();
        for (size_t i = 0; i < pages.size(); ++i) {
            if (std::strcmp(pages[i].name, "CopyProgress") == 0 && static_cast<int>(i) >= floor)
                floor = static_cast<int>(i) + 1;
        }
    }
    if (before > floor) {
        for (int i = before - 1; i >= floor; --i) {
            if (getPage(i).special == 0) {
                target = i;
                break;
            }
        }
    }
    // Showing the copy page again would run it again.
    if (target == before && before >= 0 && before < getPageCount() &&
        std::strcmp(description_.pages()[static_cast<size_t>(before)].name, "CopyProgress") == 0)
        return 0;
    runPage(target, handler);
    // The first shown page has nothing before it: it stays shown even when it would be passed.
    if (currentPage_ < before && pageIsPassedOver(currentPage_, handler))
        return back(handler);
    return 0;
}

int Installer::cancel(UiHandler* handler) {
    if (handler == nullptr)
        return -1;
    if (copyPageRan_) {
        // There is nothing left to cancel: what the copy page did stays done. The user is told
        // so, and leaving ends the run as it stands, without the actions of its last page.
        char name[kLeaveNameSize] = {};
        getFullName(name, sizeof name);
        const bool uninstalling = isUninstalling();
        const bool whole = installResult_ == 0;
        char text[kLeaveNameSize + 256];
        boundedFormat(text, sizeof text,
                      !uninstalling && whole
                          ? "%s is installed.\nLeaving now skips the remaining pages and the "
                            "programs the installation runs at its end.\nLeave the installation?"
                      : !uninstalling ? "The installation of %s did not install everything (see "
                                        "the list).\nLeave the installation?"
                      : whole         ? "%s is uninstalled.\nLeave the uninstall?"
                                      : "The uninstall of %s did not remove everything (see the "
                                        "list).\nLeave the uninstall?",
                      name);
        if (handler->messageBox(text, UiHandler::kYesNo))
            finished_ = 1;
        return 0;
    }
    if (handler->confirmCancel())
        cancelled_ = 1;
    return 0;
}
