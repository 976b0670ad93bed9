#pragma once
// Shared by the Windows installer's operations: the report line of a change and the record
// texts handed to the action log.
#include "installer/engine/UiHandler.h"

#include <string>

namespace winreport {

// Pumps the handler's messages (fileProgress with zeros); nothing without a handler.
void pump(UiHandler* handler);

// Reports "<phrase> <object>" (or "FAILED to <failure phrase> <object>") after a pump.
void report(UiHandler* handler, bool ok, const char* phrase, const char* failurePhrase,
            const std::string& object);

// Copies the record text into the caller's buffer: false (buffer untouched) when it does not
// fit size - 1 characters.
bool storeRecord(char* record, int size, const std::string& text);

// The fields of a record: the first up to a tab, then the rest after that tab run, and so on.
// With rest, the field is everything from pos on. pos moves past the field and its tabs.
std::string nextField(const std::string& text, size_t& pos, bool rest);

} // namespace winreport
