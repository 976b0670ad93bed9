/*
 * Checks how Logger formats lines through RecordingLogger, which installs fixedClock and keeps
 * each write call as its own string. It also checks how FileLogger handles its file. Every logLine
 * makes three writes: a prefix chosen by the flags (counter, time stamp or both), the formatted
 * message cut to 1023 characters, then CR LF. The clock is driven by the globals gTime and
 * gClockWorks, which SetUp resets before each test. The FileLogger tests cover logging without a
 * sink, create versus append through the second argument of open, close, and an open that fails.
 */
#include "installer/engine/Logger.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The time fixedClock hands out. Tests change it between lines to see the stamp follow it.
LogTime gTime{2007, 7, 28, 8, 53, 6};
bool gClockWorks = true;

// Returns false while gClockWorks is cleared, so that tests can see the prefix a logger writes
// without a local time.
bool fixedClock(LogTime& out) {
    if (!gClockWorks)
        return false;
    out = gTime;
    return true;
}

// Keeps every write as one piece.
class RecordingLogger : public Logger {
public:
    RecordingLogger() { setClock(fixedClock); }
    void write(const char* text, int length) override { writes.emplace_back(text, length); }
    std::string all() const {
        std::string s;
        for (const std::string& w : writes)
            s += w;
        return s;
    }
    std::vector<std::string> writes;
};

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        gTime = {2007, 7, 28, 8, 53, 6};
        gClockWorks = true;
    }
};

// Without setFlags a logger shows both the counter and the stamp.
TEST_F(LoggerTest, DebugLineHasCounterAndStampInThreeWrites) {
    RecordingLogger log;
    log.logLine("Installation started");
    ASSERT_EQ(log.writes.size(), 3u);
    // The counter is right-aligned in four columns and followed by a colon and two spaces. The
    // bracketed stamp comes next, then four spaces.
    EXPECT_EQ(log.writes[0], "   0:  [2007/Jul/28|08:53:06]    ");
    EXPECT_EQ(log.writes[1], "Installation started");
    EXPECT_EQ(log.writes[2], "\r\n");
    // The counter moves on to 1. The day prints as "2" with no padding, while the hour, minute and
    // second always take two digits ("23:04:59").
    gTime = {2008, 1, 2, 23, 4, 59};
    log.logLine("res=%i, file=\"%s\"", -4, "a.bin");
    EXPECT_EQ(log.all(), "   0:  [2007/Jul/28|08:53:06]    Installation started\r\n"
                         "   1:  [2008/Jan/2|23:04:59]    res=-4, file=\"a.bin\"\r\n");
}

TEST_F(LoggerTest, EveryMonthHasItsEnglishName) {
    const char* names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    RecordingLogger log;
    log.setFlags(Logger::kShowTime);
    for (int m = 1; m <= 12; ++m) {
        // Day 31 is used for every month, February too. The stamp prints the fields as given and
        // does not check them.
        gTime = {1999, m, 31, 0, 0, 0};
        log.writes.clear();
        log.logLine("x");
        EXPECT_EQ(log.writes[0], std::string("[1999/") + names[m - 1] + "/31|00:00:00]    ");
    }
}

TEST_F(LoggerTest, FlagsChooseThePrefix) {
    struct Case {
        unsigned flags;
        bool clockWorks;
        const char* prefix;
    } cases[] = {
        {0, true, ""},
        {Logger::kShowCounter, true, "   0:  "},
        {Logger::kShowTime, true, "[2007/Jul/28|08:53:06]    "},
        // Without a local time the stamp is left out; the four spaces stay.
        {Logger::kShowTime, false, "    "},
        {Logger::kShowCounter | Logger::kShowTime, false, "   0:      "},
    };
    for (const Case& c : cases) {
        // The clock state is set before the logger is built, and every case starts again with
        // counter 0.
        gClockWorks = c.clockWorks;
        RecordingLogger log;
        log.setFlags(c.flags);
        log.logLine("%s", "msg");
        ASSERT_EQ(log.writes.size(), 3u);
        EXPECT_EQ(log.writes[0], c.prefix) << c.flags << c.clockWorks;
        EXPECT_EQ(log.all(), std::string(c.prefix) + "msg\r\n");
    }
}

TEST_F(LoggerTest, PlainLinesAreTheMessageAndCrLf) {
    RecordingLogger log;
    log.setFlags(0);
    // An empty message still gives a line of its own, and a CR LF inside a message is written as
    // it stands.
    log.logLine("%s", "");
    log.logLine("two\r\nlines");
    EXPECT_EQ(log.all(), "\r\ntwo\r\nlines\r\n");
    // Bytes pass through unconverted.
    log.writes.clear();
    log.logLine("\xe4\x01\x7f");
    EXPECT_EQ(log.writes[1], "\xe4\x01\x7f");
}

TEST_F(LoggerTest, LongMessagesAreCutTo1023Characters) {
    RecordingLogger log;
    log.setFlags(0);
    const std::string exact(1023, 'a');
    log.logLine("%s", exact.c_str());
    EXPECT_EQ(log.writes[1], exact);
    log.writes.clear();
    // The 1028-character message keeps only its first 1023 characters, and CR LF still follows as
    // its own write.
    log.logLine("%s%s", exact.c_str(), "bcdef");
    EXPECT_EQ(log.writes[1], exact);
    EXPECT_EQ(log.writes[2], "\r\n");
}

TEST_F(LoggerTest, CounterCountsCallsAndWidens) {
    RecordingLogger log;
    log.setFlags(Logger::kShowCounter);
    // The counter counts logLine calls, not the CR LF pairs inside messages, so 10000 calls give
    // 10000.
    for (int i = 0; i < 10000; ++i)
        log.logLine("a\r\nb");
    EXPECT_EQ(log.lineCounter(), 10000);
    log.writes.clear();
    log.logLine("x");
    // Past four digits the counter field widens instead of being cut.
    EXPECT_EQ(log.writes[0], "10000:  ");
    // With the counter flag cleared the counter stands still.
    log.setFlags(0);
    log.logLine("y");
    EXPECT_EQ(log.lineCounter(), 10001);
}

// The base Logger's open and close both return -1, and flush writes nothing.
TEST_F(LoggerTest, AbstractOperations) {
    RecordingLogger log;
    EXPECT_EQ(log.open("x", 0), -1);
    EXPECT_EQ(log.close(), -1);
    log.flush();
    EXPECT_TRUE(log.writes.empty());
}

// With no sink, lines are dropped but the counter still advances.
TEST_F(LoggerTest, FileLoggerWithoutFileDropsLinesButCounts) {
    FileLogger log;
    log.setClock(fixedClock);
    EXPECT_FALSE(log.hasSink());
    log.logLine("dropped");
    log.logLine("dropped");
    EXPECT_EQ(log.lineCounter(), 2);
}

TEST_F(LoggerTest, FileLoggerWritesCreatesAndAppends) {
    qktest::TempDir dir;
    const std::string path = dir.file("kitsetup.log.txt");
    qktest::writeFile(path, "old content\r\n");
    {
        FileLogger log;
        log.setClock(fixedClock);
        EXPECT_EQ(log.open(path.c_str(), 0), 0); // created empty
        log.logLine("Installation started");
        log.logLine("Getting module handle");
        // close reports -1 here and drops the sink, so the line logged after it never reaches the
        // file.
        EXPECT_EQ(log.close(), -1);
        EXPECT_FALSE(log.hasSink());
        log.logLine("after close");
    }
    EXPECT_EQ(qktest::readFile(path), "   0:  [2007/Jul/28|08:53:06]    Installation started\r\n"
                                      "   1:  [2007/Jul/28|08:53:06]    Getting module handle\r\n");
    {
        FileLogger log;
        log.setFlags(0);
        // A second argument of 1 appends to the existing file instead of emptying it.
        EXPECT_EQ(log.open(path.c_str(), 1), 0);
        log.logLine("FILE\t%s", "c:\\x.dll");
        log.close();
    }
    EXPECT_EQ(qktest::readFile(path), "   0:  [2007/Jul/28|08:53:06]    Installation started\r\n"
                                      "   1:  [2007/Jul/28|08:53:06]    Getting module handle\r\n"
                                      "FILE\tc:\\x.dll\r\n");
}

TEST_F(LoggerTest, FileLoggerThatCannotCreateItsFileLogsIntoNothing) {
    qktest::TempDir dir;
    FileLogger log;
    // Open returns 3 when the directory is missing, yet a sink is kept. Lines go into it unseen
    // and the counter keeps counting.
    EXPECT_EQ(log.open(dir.file("missing/dir/log.txt").c_str(), 0), 3); // path not found
    EXPECT_TRUE(log.hasSink());
    log.logLine("into nothing");
    EXPECT_EQ(log.lineCounter(), 1);
    // A later open replaces the failed sink.
    const std::string path = dir.file("log.txt");
    EXPECT_EQ(log.open(path.c_str(), 0), 0);
    log.setFlags(0);
    log.logLine("ok");
    log.close();
    EXPECT_EQ(qktest::readFile(path), "ok\r\n");
}

} // namespace
