#pragma once
// The error-message chain: reference-counted records, newest first, each with the operation where
// it arose, a message and a code. An ErrorMessageChain holds the newest record; copies share it.
//
// A holder that goes out of scope gives back its one reference (records no longer referenced are
// freed, older ones with them). release() is the explicit, stronger form: it also unlinks and
// releases the records behind the newest one, so a copy that survives keeps only its own record.
#include <cstdarg>

struct ErrorMsg {
    enum : int { kTextCapacity = 512 };

    const char* where; // operation name, not owned (a literal), or null
    char text[kTextCapacity];
    int code;
    ErrorMsg* next; // older record, or null
    int refCount;

    // Releases record->next first (so the oldest is handled first), unlinks it, then drops one
    // reference and frees the record when that was the last.
    static void release(ErrorMsg* record);
};

class ErrorMessageChain {
public:
    ErrorMessageChain() = default;
    // Takes over one reference to newest.
    explicit ErrorMessageChain(ErrorMsg* newest) : newest_(newest) {}
    ErrorMessageChain(const ErrorMessageChain& other);
    ErrorMessageChain(ErrorMessageChain&& other) noexcept;
    ErrorMessageChain& operator=(const ErrorMessageChain& other);
    ErrorMessageChain& operator=(ErrorMessageChain&& other) noexcept;
    ~ErrorMessageChain();

    // Puts a new record in front in place. Answers the formatting's result (characters, negative
    // when the text was cut), or 0 when no record could be made (an empty holder then gets the
    // "out of memory" record).
    int add(const char* where, int code, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    // Code of the index-th record from the newest; 0 past the end.
    int getCode(int index) const;
    // The chain as one text: "No error" when empty, else each record as "[where] text", newest
    // first, joined by "\n". At most size - 1 characters and a terminator; nothing when size <= 0.
    void toText(char* buffer, int size) const;
    // Releases the chain as ErrorMsg::release does; the holder becomes empty.
    void release();

    bool isEmpty() const { return newest_ == nullptr; }
    ErrorMsg* newest() const { return newest_; }
    // Hands the holder's reference over to the caller; the holder becomes empty.
    ErrorMsg* detach() {
        ErrorMsg* record = newest_;
        newest_ = nullptr;
        return record;
    }

private:
    ErrorMsg* newest_ = nullptr;
};

// A one-record chain; the text is formatted printf-style and cut to 511 characters. When memory
// runs out the chain holds a shared "out of memory" record, so it never reads as success.
ErrorMessageChain makeError(const char* where, int code, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Takes the chain out of holder (which becomes empty) and puts a new record in front of it.
// When no record can be made, the taken chain comes back unchanged (the "out of memory" record
// when it was empty).
ErrorMessageChain makeChainedError(ErrorMessageChain& holder, const char* where, int code,
                                   const char* format, ...) __attribute__((format(printf, 4, 5)));
