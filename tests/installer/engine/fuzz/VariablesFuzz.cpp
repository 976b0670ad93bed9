// Fuzz entry of variable expansion and conditions. The input's lines up to the first empty
// line set variables ("name=value"); every later line is expanded into buffers of several
// sizes and evaluated as a condition.
#include "FuzzSupport.h"
#include "installer/engine/model/Condition.h"
#include "installer/engine/model/Variables.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    VariableTable variables;
    std::string line;
    while (std::getline(in, line) && !line.empty()) {
        const size_t equals = line.find('=');
        const std::string name = line.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : line.substr(equals + 1);
        variables.set(name.c_str(), value.c_str());
        // Names are kept cut to the text limit.
        std::string stored(name.c_str());
        stored.resize(std::min<size_t>(stored.size(), VariableTable::kTextLimit));
        char buffer[256];
        qkfuzz::check(variables.get(stored.c_str(), buffer, sizeof buffer) >= 0);
        qkfuzz::check(std::strlen(buffer) <= VariableTable::kTextLimit);
    }
    while (std::getline(in, line)) {
        for (const int room : {1, 2, 16, 512}) {
            std::string output(static_cast<size_t>(room) + 1, '\x7f');
            bool truncated = false;
            expandVariables(variables, line.c_str(), output.data(), room, &truncated);
            qkfuzz::check(std::strlen(output.c_str()) < static_cast<size_t>(room));
            qkfuzz::check(output[static_cast<size_t>(room)] == '\x7f');
        }
        const int result = evaluateCondition(variables, line.c_str());
        qkfuzz::check(result >= -1 && result <= 1);
    }
    return 0;
}
