/*
 * Text front end for the installer engine. run announces the start, asks for every visible field
 * unless quiet, then runs the current page and presses Next until the engine reports it is
 * cancelled or finished. The engine calls back into addListLine and messageBox to print report
 * lines and pose questions. askFields and messageBox both read their answers through readLine from
 * the same input stream. attach must come before run, which otherwise returns -1.
 */
#include "installer/frontends/ConsoleHandler.h"

#include "installer/engine/InstallerInterface.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>

namespace {

// ASCII comparison without regard to case.
bool sameWord(const char* a, const char* b) {
    // Adding 32 maps 'A'..'Z' onto 'a'..'z' and leaves other bytes unchanged, so "OK" and "Ok"
    // both match "ok".
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (lower(*a) != lower(*b)) {
            return false;
        }
    }
    // Both strings must end together: "okay" against "ok" stops with 'a' facing the terminator and
    // fails.
    return *a == *b;
}

} // namespace

ConsoleHandler::ConsoleHandler() : ConsoleHandler(std::cin, std::cout) {}

ConsoleHandler::ConsoleHandler(std::istream& in, std::ostream& out) : in_(in), out_(out) {}

bool ConsoleHandler::readLine(char* line) {
    line[0] = '\0';
    std::string text;
    if (!std::getline(in_, text)) {
        return false;
    }
    // Drops the carriage return that CRLF input leaves, so "yes\r" still matches "yes".
    if (!text.empty() && text.back() == '\r') {
        text.pop_back();
    }
    const size_t length = std::min(text.size(), static_cast<size_t>(kLineLength - 1));
    std::memcpy(line, text.data(), length);
    line[length] = '\0';
    return true;
}

void ConsoleHandler::askFields() {
    const int count = installer_->getFieldCount();
    for (int i = 0; i < count; ++i) {
        const FieldRecord field = installer_->getField(i);
        if (field.page == -1) {
            continue; // its condition is false
        }
        char value[kLineLength] = {};
        // A variable that cannot be read is shown with an empty current value.
        if (installer_->getVariable(field.variable, value, sizeof value) < 0) {
            value[0] = '\0';
        }
        out_ << field.label << '=' << value << '\n'
             << "Type new value or <Enter> to keep the default: " << std::flush;
        char line[kLineLength];
        if (readLine(line) && line[0] != '\0') {
            installer_->setVariable(field.variable, line);
        }
    }
}

int ConsoleHandler::run() {
    if (installer_ == nullptr) {
        return -1;
    }
    const char* const what = uninstalling_ ? "uninstall" : "installation";
    const char* const What = uninstalling_ ? "Uninstall" : "Installation";
    out_ << "Starting " << what << ".\n" << std::flush;
    if (!quiet_) {
        askFields();
    }
    installer_->runPage(installer_->getCurrentPageIndex(), this);
    while (!installer_->isCancelled() && !installer_->isFinished()) {
        // A failed Next ends the dialogue with a message but still returns 0, like a normal
        // finish.
        if (installer_->next(this) != 0) {
            out_ << What << " cannot continue.\n" << std::flush;
            return 0;
        }
    }
    // The completion line only when everything was installed; the program says what failed.
    if (installer_->isCancelled()) {
        out_ << What << " was cancelled.\n" << std::flush;
    } else if (installer_->isInstalled()) {
        out_ << What << " completed.\n" << std::flush;
    }
    return 0;
}

int ConsoleHandler::addListLine(const char*, const char*, const char* text, int, int) {
    out_ << (text != nullptr ? text : "") << '\n' << std::flush;
    return 0;
}

bool ConsoleHandler::messageBox(const char* text, int kind) {
    if (quiet_) {
        return true;
    }
    out_ << (text != nullptr ? text : "") << '\n';
    switch (kind) {
    case kOkCancel:
        out_ << "Type 'ok' or 'cancel': ";
        break;
    case kOk:
        out_ << "Press <Enter>";
        break;
    case kYesNo:
        out_ << "Type 'yes' or 'no' :";
        break;
    default:
        break;
    }
    out_ << std::flush;
    char line[kLineLength];
    const bool read = readLine(line);
    switch (kind) {
    case kOkCancel:
        return read && sameWord(line, "ok");
    // A bare Enter and the end of input both acknowledge a plain OK message.
    case kOk:
        return true;
    case kYesNo:
        return read && sameWord(line, "yes");
    default:
        return false;
    }
}
