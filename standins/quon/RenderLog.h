#pragma once
// The render log: the messages the renderer and the plug-ins leave for the user during one
// render (what was cut short, what was left out). Any thread may add a line while rays are
// traced; the lines keep the order in which they were added. The render driver clears the log
// at render begin.
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace QUtils {

class RenderLog {
public:
    // Adds one line (at most kLineCapacity - 1 characters of the formatted text).
    void message(const char* format, ...) __attribute__((format(printf, 2, 3)));
    std::vector<std::string> lines() const;
    size_t size() const;
    void clear();

    static constexpr size_t kLineCapacity = 512;

private:
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};

} // namespace QUtils
