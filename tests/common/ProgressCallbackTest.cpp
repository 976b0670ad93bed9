/*
 * Checks the behaviour ProgressCallback gives subclasses through two of them. QuietProgress keeps
 * only the required overrides, so it exercises the inherited log, message helpers, printErrors and
 * placeholder bodies. RecordingProgress overrides log to capture each call. The tests show that
 * the messageAt helpers format the text themselves, cut it to 511 characters and pass it to log at
 * their own level with "%s". printErrors sends a chain as one level-0 entry, and the inherited
 * sink prints nothing.
 */
#include "common/ProgressCallback.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Provides only what every implementation must.
class QuietProgress : public ProgressCallback {
public:
    void setTotal(int t) override { total = t; }
    int getTotal() override { return total; }
    void setProgress(int v) override { value = v; }
    int getProgress() override { return value; }
    void setTitle(const char*) override {}
    void begin() override {}
    void end() override {}
    int total = 0;
    int value = 0;
};

class RecordingProgress : public QuietProgress {
public:
    struct Entry {
        int zero;
        int level;
        std::string format;
        std::string text;
    };
    // Both the raw format and the expanded text are kept, so the tests can see that the helpers
    // pass "%s" with text they have already formatted.
    void log(int zero, int level, const char* format, ...) override {
        char buffer[2048];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        entries.push_back({zero, level, format, buffer});
    }
    std::vector<Entry> entries;
};

TEST(ProgressCallback, MessagesReachTheSinkAtTheirLevels) {
    RecordingProgress p;
    p.messageAt39999("a%d", 1);
    p.messageAt19999("b%s", "2");
    p.messageAt9999("c");
    p.messageAt20000("d%c", 'x');
    ASSERT_EQ(p.entries.size(), 4u);
    const int levels[] = {39999, 19999, 9999, 20000};
    const char* texts[] = {"a1", "b2", "c", "dx"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p.entries[i].zero, 0);
        EXPECT_EQ(p.entries[i].level, levels[i]);
        // The helpers never hand their own format to the sink, only "%s" and the finished text.
        EXPECT_EQ(p.entries[i].format, "%s");
        EXPECT_EQ(p.entries[i].text, texts[i]);
    }
}

TEST(ProgressCallback, LongMessagesAreCutTo511) {
    RecordingProgress p;
    const std::string text(600, 'q');
    p.messageAt9999("%s", text.c_str());
    // 511 r's plus "!" make 512 characters; the cut drops the "!", so 511 is exactly the limit.
    p.messageAt20000("%s!", std::string(511, 'r').c_str());
    ASSERT_EQ(p.entries.size(), 2u);
    EXPECT_EQ(p.entries[0].text, text.substr(0, 511));
    EXPECT_EQ(p.entries[1].text, std::string(511, 'r'));
}

TEST(ProgressCallback, PrintErrorsLogsTheChainAtLevelZero) {
    RecordingProgress p;
    ErrorMessageChain chain = makeError("open", -2, "cannot open a.bin");
    chain = makeChainedError(chain, "load", -3, "load failed");
    p.printErrors(&chain);
    ErrorMessageChain empty;
    p.printErrors(&empty);
    ErrorMessageChain huge = makeError("w", 1, "%s", std::string(511, 'h').c_str());
    p.printErrors(&huge);
    ASSERT_EQ(p.entries.size(), 3u);
    EXPECT_EQ(p.entries[0].level, 0);
    EXPECT_EQ(p.entries[0].format, "%s");
    // The newest error, from load, comes first; entries are "[where] text" joined by newlines,
    // with no trailing newline.
    EXPECT_EQ(p.entries[0].text, "[load] load failed\n[open] cannot open a.bin");
    EXPECT_EQ(p.entries[1].text, "No error");
    // The "[w] " prefix counts toward the same 511-character cut.
    EXPECT_EQ(p.entries[2].text, ("[w] " + std::string(511, 'h')).substr(0, 511));
    chain.release();
    huge.release();
}

TEST(ProgressCallback, InheritedSinkDropsEverything) {
    QuietProgress p;
    ErrorMessageChain chain = makeError("x", 1, "y");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    p.log(0, 0, "%s", "dropped");
    p.messageAt39999("m");
    p.messageAt19999("m");
    p.messageAt9999("m");
    p.messageAt20000("m");
    p.printErrors(&chain);
    // A null chain also writes nothing.
    p.printErrors(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    chain.release();
}

TEST(ProgressCallback, InheritedBodiesOfUnnamedOperations) {
    QuietProgress p;
    // These are fixed return values of the inherited bodies; unused15 returns the object it was
    // called on, whatever its argument.
    EXPECT_EQ(p.unused00(), 1);
    EXPECT_EQ(p.unused01(), 1);
    EXPECT_EQ(p.unused08(), 0);
    EXPECT_EQ(p.unused09(), 0);
    EXPECT_EQ(p.unused11(), 0);
    EXPECT_EQ(p.unused13(), 0);
    EXPECT_EQ(p.unused15(3), &p);
}

} // namespace
