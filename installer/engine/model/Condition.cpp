/*
 * Evaluates a condition by expanding its variables into a 512-byte buffer and parsing the result
 * with a recursive-descent parser over one shared cursor. orList calls andList, andList calls
 * comparison, and comparison calls primary; primary calls orList again for a parenthesised group.
 * Each level moves the cursor past what it consumed. A malformed piece is passed upward at once as
 * -1 or false.
 */
#include "installer/engine/model/Condition.h"

#include <cstdint>

namespace {

class ConditionParser {
public:
    explicit ConditionParser(const char* text) : p_(text) {}

    // The or-list's value; -1 as soon as anything is malformed.
    int orList() {
        // Every and-list is evaluated even once one is true. For example, "1,0;2" gives 0 for
        // "1,0" and 1 for "2", so the result is 1.
        int any = 0;
        for (;;) {
            const int value = andList();
            if (value < 0)
                return -1;
            any |= value != 0;
            skipBlanks();
            if (*p_ != ';')
                return any;
            ++p_;
        }
    }

private:
    void skipBlanks() {
        while (*p_ == ' ' || *p_ == '\t')
            ++p_;
    }

    int andList() {
        int all = 1;
        for (;;) {
            int64_t value = 0;
            if (!comparison(value))
                return -1;
            all &= value != 0;
            skipBlanks();
            if (*p_ != ',')
                return all;
            ++p_;
        }
    }

    bool comparison(int64_t& value) {
        int32_t left = 0;
        if (!primary(left))
            return false;
        skipBlanks();
        bool equal;
        if (p_[0] == '=' || p_[0] == '!') {
            if (p_[1] != '=')
                return false;
            equal = p_[0] == '=';
            p_ += 2;
        } else {
            value = left;
            return true;
        }
        int32_t right = 0;
        if (!primary(right))
            return false;
        // "3==3" gives 1, "3!=3" gives 0, and "3!=4" gives 1.
        value = ((left == right) == equal) ? 1 : 0;
        return true;
    }

    bool primary(int32_t& value) {
        skipBlanks();
        if (*p_ == '(') {
            ++p_;
            const int inner = orList();
            if (inner < 0)
                return false;
            // A missing ")" is accepted, so "(1" reads as 1.
            if (*p_ == ')')
                ++p_;
            value = inner;
            return true;
        }
        if (*p_ < '0' || *p_ > '9')
            return false;
        uint32_t number = 0; // wraps like the 32-bit arithmetic conditions were written for
        while (*p_ >= '0' && *p_ <= '9')
            number = number * 10u + static_cast<uint32_t>(*p_++ - '0');
        // A number above the int32 range wraps: "4294967295" becomes -1, which is still non-zero
        // and so counts as true.
        value = static_cast<int32_t>(number);
        return true;
    }

    const char* p_;
};

} // namespace

int evaluateCondition(const VariableTable& variables, const char* text) {
    if (text == nullptr || *text == '\0')
        return 1;
    char expanded[512];
    // A failed expansion, such as an unknown variable or a text too long for the buffer, makes the
    // condition false without parsing it.
    if (expandVariables(variables, text, expanded, sizeof expanded) != 0)
        return 0;
    return ConditionParser(expanded).orList();
}
