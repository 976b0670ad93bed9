#pragma once
// A logger that keeps what it is given, for checking log lines. Both prefixes are off, so each
// line is the message and CR LF.
#include "installer/engine/Logger.h"

#include <string>
#include <vector>

namespace qktest {

class MemoryLogger : public Logger {
public:
    MemoryLogger() { setFlags(0); }
    void write(const char* text, int length) override { bytes.append(text, length); }

    // The messages, one per line.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        size_t start = 0;
        for (size_t at; (at = bytes.find("\r\n", start)) != std::string::npos; start = at + 2)
            out.push_back(bytes.substr(start, at - start));
        return out;
    }

    std::string bytes;
};

} // namespace qktest
