#pragma once
// The call log the engine's test doubles keep: every call in order as "name(arg, arg)", read
// back whole or by name.
#include <string>
#include <vector>

namespace qktest {

class CallLog {
public:
    std::vector<std::string> calls;

    // The calls whose name is `name`, in order.
    std::vector<std::string> callsNamed(const std::string& name) const;

protected:
    void record(const std::string& name, const std::vector<std::string>& args);
};

} // namespace qktest
