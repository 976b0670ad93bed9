#pragma once
// Progress of a long operation printed on the console: "<title>..." at begin, the
// percentage with two decimals rewritten in place (carriage return) whenever its hundredth
// changes, and "<title>...done" at the end. Messages sent to the log sink are dropped.
#include <cstdint>
#include <cstdio>

#include "common/ProgressCallback.h"

namespace lumascope {

class ConsoleProgress : public ProgressCallback {
public:
    explicit ConsoleProgress(const char* title, std::FILE* out = stdout);

    void setTotal(int total) override;
    int getTotal() override;
    void setProgress(int value) override;
    int getProgress() override;
    void setTitle(const char* title) override;
    void begin() override;
    void end() override;

private:
    enum : int { kTitleCapacity = 1024 };

    char title_[kTitleCapacity];
    int64_t total_ = 1;
    int64_t current_ = 0;
    std::FILE* out_;
};

} // namespace lumascope
