#pragma once
// A virtual X server of the test's own, so that synthetic input and screenshots are not
// disturbed by other window tests running at the same time. It is stopped with the object.
#include <sys/types.h>

#include <string>

namespace qktest {

class PrivateXServer {
public:
    // Starts Xvfb with one screen of the given size and depth ("WxHxD") and waits, at most
    // 20 seconds, until it accepts connections.
    explicit PrivateXServer(const char* screen = "1280x1024x24");
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // ":N", or empty when the server could not be started.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

} // namespace qktest
