/*
 * Formats each recorded call as one string and filters the log by the name before its parenthesis.
 */
#include "CallLog.h"

namespace qktest {

void CallLog::record(const std::string& name, const std::vector<std::string>& args) {
    std::string call = name + "(";
    for (size_t i = 0; i < args.size(); ++i)
        call += (i ? ", " : "") + args[i];
    calls.push_back(call + ")");
}

std::vector<std::string> CallLog::callsNamed(const std::string& name) const {
    std::vector<std::string> found;
    for (const std::string& call : calls) {
        // Matching the name together with its "(" keeps "runProgram" from selecting
        // runProgramAndWait(...) calls.
        if (call.compare(0, name.size() + 1, name + "(") == 0)
            found.push_back(call);
    }
    return found;
}

} // namespace qktest
