#include "common/ErrorMsg.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Handed out when no record can be allocated, so a failed error report still reads as an error.
// It is never counted or freed.
ErrorMsg outOfMemoryRecord = {nullptr, "out of memory", 8, nullptr, 1};

bool isStatic(const ErrorMsg* record) {
    return record == &outOfMemoryRecord;
}

void addReference(ErrorMsg* record) {
    if (record && !isStatic(record))
        ++record->refCount;
}

// Drops one reference; a record that loses its last is freed and drops its reference to the next.
void dropReference(ErrorMsg* record) {
    while (record && !isStatic(record)) {
        if (--record->refCount > 0)
            return;
        ErrorMsg* next = record->next;
        delete record;
        record = next;
    }
}

// A new record with one reference, or null when memory runs out. Answers vsnprintf's result in
// *formatted (negative when the text was cut).
ErrorMsg* newRecord(const char* where, int code, const char* format, va_list args, int* formatted) {
    ErrorMsg* record = new (std::nothrow) ErrorMsg;
    if (!record)
        return nullptr;
    record->where = where;
    record->code = code;
    record->next = nullptr;
    record->refCount = 1;
    record->text[0] = '\0';
    int n = std::vsnprintf(record->text, ErrorMsg::kTextCapacity, format ? format : "", args);
    if (formatted)
        *formatted = n < ErrorMsg::kTextCapacity ? n : -1;
    return record;
}

// Appends at most what still fits in buffer[0..size-1), keeping it terminated.
void append(char* buffer, int size, int* used, const char* text) {
    int room = size - 1 - *used;
    if (room <= 0 || !text)
        return;
    int n = static_cast<int>(strnlen(text, static_cast<size_t>(room)));
    std::memcpy(buffer + *used, text, static_cast<size_t>(n));
    *used += n;
    buffer[*used] = '\0';
}

} // namespace

void ErrorMsg::release(ErrorMsg* record) {
    // Oldest first, without recursion, so that a long chain cannot exhaust the stack: the links
    // are turned round to point from older to newer records, then each record is unlinked and
    // loses one reference on the way back to the newest.
    ErrorMsg* older = nullptr;
    while (record && !isStatic(record)) {
        ErrorMsg* next = record->next;
        record->next = older;
        older = record;
        record = next;
    }
    while (older) {
        ErrorMsg* newer = older->next;
        older->next = nullptr;
        if (--older->refCount <= 0)
            delete older;
        older = newer;
    }
}

ErrorMessageChain::ErrorMessageChain(const ErrorMessageChain& other) : newest_(other.newest_) {
    addReference(newest_);
}

ErrorMessageChain::ErrorMessageChain(ErrorMessageChain&& other) noexcept : newest_(other.newest_) {
    other.newest_ = nullptr;
}

ErrorMessageChain& ErrorMessageChain::operator=(const ErrorMessageChain& other) {
    if (this != &other) {
        addReference(other.newest_);
        dropReference(newest_);
        newest_ = other.newest_;
    }
    return *this;
}

ErrorMessageChain& ErrorMessageChain::operator=(ErrorMessageChain&& other) noexcept {
    if (this != &other) {
        dropReference(newest_);
        newest_ = other.newest_;
        other.newest_ = nullptr;
    }
    return *this;
}

ErrorMessageChain::~ErrorMessageChain() {
    dropReference(newest_);
}

int ErrorMessageChain::add(const char* where, int code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int formatted = 0;
    ErrorMsg* record = newRecord(where, code, format, args, &formatted);
    va_end(args);
    if (!record) {
        if (!newest_)
            newest_ = &outOfMemoryRecord;
        return 0;
    }
    record->next = newest_;
    newest_ = record;
    return formatted;
}

int ErrorMessageChain::getCode(int index) const {
    const ErrorMsg* record = newest_;
    for (int i = 0; record && i < index; ++i)
        record = record->next;
    return record && index >= 0 ? record->code : 0;
}

void ErrorMessageChain::toText(char* buffer, int size) const {
    if (!buffer || size <= 0)
        return;
    buffer[0] = '\0';
    int used = 0;
    if (!newest_) {
        append(buffer, size, &used, "No error");
        return;
    }
    for (const ErrorMsg* record = newest_; record; record = record->next) {
        if (record->where) {
            append(buffer, size, &used, "[");
            append(buffer, size, &used, record->where);
            append(buffer, size, &used, "] ");
        }
        append(buffer, size, &used, record->text);
        if (record->next)
            append(buffer, size, &used, "\n");
    }
}

void ErrorMessageChain::release() {
    ErrorMsg* record = newest_;
    newest_ = nullptr;
    ErrorMsg::release(record);
}

ErrorMessageChain makeError(const char* where, int code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    ErrorMsg* record = newRecord(where, code, format, args, nullptr);
    va_end(args);
    return ErrorMessageChain(record ? record : &outOfMemoryRecord);
}

ErrorMessageChain makeChainedError(ErrorMessageChain& holder, const char* where, int code,
                                   const char* format, ...) {
    ErrorMessageChain taken = std::move(holder);
    va_list args;
    va_start(args, format);
    ErrorMsg* record = newRecord(where, code, format, args, nullptr);
    va_end(args);
    if (!record) {
        if (taken.isEmpty())
            return ErrorMessageChain(&outOfMemoryRecord);
        return taken;
    }
    // The new record takes over the taken chain's reference.
    record->next = taken.detach();
    return ErrorMessageChain(record);
}
