/*
 * Checks the exact text a ConsoleProgress writes to a stdio stream, captured through a temporary
 * file that Capture rewinds and reads back. The tests fix the call order a merge uses (setTotal,
 * setProgress(0), begin, one setProgress per step, end) and the format that follows from it: begin
 * prints the title and "...", each later step starts with a carriage return so the same console
 * line is rewritten, values have two decimals, and end prints "done" and a newline. They also
 * cover a zero total, progress set before begin, repeated begin and end, very long titles and
 * totals far above 10000 steps.
 */
#include "viewer/ConsoleProgress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "irradiance/IrradianceMap.h"

namespace lumascope {
namespace {

// Collects what a ConsoleProgress prints.
class Capture {
public:
    // std::tmpfile gives an anonymous read-write file that is removed when it is closed, so
    // nothing is left on disk.
    Capture() : file_(std::tmpfile()) {}
    ~Capture() { std::fclose(file_); }
    std::FILE* file() { return file_; }
    // Flushes first so buffered output reaches the file, then rewinds and reads everything from
    // the start, so each call returns the whole text written so far.
    std::string text() {
        std::fflush(file_);
        std::rewind(file_);
        std::string s;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0)
            s.append(buf, n);
        return s;
    }

private:
    std::FILE* file_;
};

TEST(ConsoleProgress, MergeOfThreeSamplesPrintsEachStepAndTheDoneLine) {
    Capture out;
    ConsoleProgress p("Adding samples", out.file());
    // The calls a merge makes.
    p.setTotal(3);
    // With a total of 3, progress 0 before begin adds nothing, as the expected text begins with
    // the bare title.
    p.setProgress(0);
    p.begin();
    for (int i = 1; i <= 3; ++i)
        p.setProgress(i);
    p.end();
    // 2 of 3 is 66.666..., shown as 66.66, so hundredths are cut off rather than rounded; the done
    // line carries six spaces after "done".
    EXPECT_EQ(out.text(), "Adding samples...\rAdding samples...33.33\rAdding samples...66.66"
                          "\rAdding samples...100.00\rAdding samples...done      \n");
    EXPECT_EQ(p.getProgress(), 3);
    EXPECT_EQ(p.getTotal(), 3);
}

TEST(ConsoleProgress, EndEmptiesTheTitle) {
    Capture out;
    ConsoleProgress p("Adding samples", out.file());
    p.begin();
    p.end();
    p.begin();
    p.end();
    // The second begin prints only "...", so end has cleared the title.
    EXPECT_EQ(out.text(), "Adding samples...\rAdding samples...done      \n"
                          "...\r...done      \n");
}

TEST(ConsoleProgress, TotalZeroPrintsNoProgress) {
    Capture out;
    ConsoleProgress p("T", out.file());
    p.setTotal(0);
    // With a total of 0 no value is printed, yet the progress is still stored.
    p.setProgress(5);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(p.getProgress(), 5);
}

TEST(ConsoleProgress, BeginResetsTheCurrentValue) {
    Capture out;
    ConsoleProgress p("T", out.file());
    p.setTotal(2);
    p.setProgress(2);
    p.begin();
    EXPECT_EQ(p.getProgress(), 0);
    p.setProgress(1);
    // setProgress(2) of 2 before begin already prints "\rT...100.00"; begin then prints "T..."
    // with no carriage return and resets the value to 0, so 1 of 2 gives 50.00.
    EXPECT_EQ(out.text(), "\rT...100.00T...\rT...50.00");
}

TEST(ConsoleProgress, LargeMergeRisesInHundredthsUpTo100) {
    Capture out;
    ConsoleProgress p("Adding samples", out.file());
    const int n = 300000;
    p.setTotal(n);
    p.setProgress(0);
    p.begin();
    // 300000 calls but only 10000 printed values: a value appears only when the shown hundredths
    // change, from 0.01 up to 100.00.
    for (int i = 1; i <= n; ++i)
        p.setProgress(i);
    p.end();
    std::string text = out.text();
    const std::string head = "Adding samples...";
    ASSERT_EQ(text.compare(0, head.size(), head), 0);
    // Every step after the head is "\rAdding samples...<value>".
    const std::string step = "\rAdding samples...";
    size_t pos = head.size();
    int steps = 0;
    double last = 0.0;
    std::string lastValue;
    for (;;) {
        ASSERT_EQ(text.compare(pos, step.size(), step), 0) << "at " << pos;
        pos += step.size();
        // The final "done" entry has no carriage return after it, so it runs to the end of the
        // text and keeps the trailing newline.
        size_t next = text.find('\r', pos);
        std::string value =
            text.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        if (value.rfind("done", 0) == 0) {
            EXPECT_EQ(value, "done      \n");
            break;
        }
        double v = std::stod(value);
        // Each value must be at least one hundredth above the previous one; 0.0099 leaves room for
        // the decimal-to-double parse.
        EXPECT_GE(v - last, 0.0099) << value;
        last = v;
        lastValue = value;
        ++steps;
        pos = next;
    }
    EXPECT_EQ(lastValue, "100.00");
    EXPECT_EQ(steps, 10000);
}

// A merge reports its progress once per block of copied samples, yet prints exactly what one
// call a sample prints, for totals below, at and above the 10000 steps shown, across blocks.
TEST(ConsoleProgress, AMergePrintsWhatOneCallASampleWouldPrint) {
    for (int total : {7, 9999, 10000, 45001, 123457}) {
        SCOPED_TRACE(total);
        IrradianceMap* source = QUtils::newDefaultIrradianceMap();
        IrradianceMap* target = QUtils::newDefaultIrradianceMap();
        IrradianceSample s{};
        for (int i = 0; i < total; ++i)
            source->addSample(&s);
        Capture merged;
        {
            ConsoleProgress p("Adding samples", merged.file());
            // merge makes the setTotal, begin, setProgress and end calls itself; each
            // ConsoleProgress is destroyed before its captured text is compared.
            target->merge(source, &p);
        }
        Capture each;
        {
            ConsoleProgress p("Adding samples", each.file());
            p.setTotal(total);
            p.setProgress(0);
            p.begin();
            for (int i = 1; i <= total; ++i)
                p.setProgress(i);
            p.end();
        }
        EXPECT_EQ(merged.text(), each.text());
        // target started empty, so after the merge it holds exactly the source's samples.
        EXPECT_EQ(target->enumerate(0, nullptr), total);
        QUtils::deleteDefaultIrradianceMap(source);
        QUtils::deleteDefaultIrradianceMap(target);
    }
}

TEST(ConsoleProgress, TitleIsCutTo1023Characters) {
    Capture out;
    std::string longTitle(2000, 'x');
    ConsoleProgress p(longTitle.c_str(), out.file());
    p.begin();
    // The 2000-character title is cut to 1023 characters before "..." is appended.
    EXPECT_EQ(out.text(), std::string(1023, 'x') + "...");
}

TEST(ConsoleProgress, LogMessagesAreDropped) {
    Capture out;
    ConsoleProgress p("T", out.file());
    p.messageAt9999("hello %d", 1);
    p.log(0, 0, "%s", "x");
    EXPECT_EQ(out.text(), "");
}

} // namespace
} // namespace lumascope
