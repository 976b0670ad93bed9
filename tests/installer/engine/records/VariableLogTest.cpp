/*
 * Tests readVariablesFromLog and variableRecord. The reader reads a NUMVARS count line and that
 * many VAR lines from an opened log into a VariableTable; variableRecord writes the VAR line for
 * one variable. The fixture writes the text to a temporary action.log, opens it, and reads from
 * its start, and vars keeps its records across reads unless a test resets it. The cases pin down
 * the 255-character field limits, the escaped form marked by a trailing ESCAPED field, and that a
 * bad line stops the reading with -1 while keeping what was read before.
 */
#include "installer/engine/records/VariableLog.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

class VariableLogTest : public ::testing::Test {
protected:
    // Reads the variables of a log holding `text`; `vars` keeps what was set.
    int read(const std::string& text) {
        const std::string path = dir.file("action.log");
        qktest::writeFile(path, text);
        // -100 keeps a failed open apart from the reader's own -1.
        if (!log.open(path.c_str()))
            return -100;
        return readVariablesFromLog(&log, vars);
    }
    // Lists the table's records in table order, so a whole table can be compared in one check.
    Pairs pairs() const {
        Pairs out;
        for (const VariableRecord& r : vars.records())
            out.emplace_back(r.name, r.value);
        return out;
    }

    qktest::TempDir dir;
    BufferedFile log;
    // Not reset by read; CountsOfZeroAndBelowAndNoLog relies on records piling up across three
    // reads.
    VariableTable vars;
};

// After the counted lines the log stays at the next record, so the caller reads the DIR line next.
TEST_F(VariableLogTest, ReadsTheVariablesAndStopsBehindThem) {
    EXPECT_EQ(read("NUMVARS\t2\r\nVAR\tINSTALLDIR\tC:\\Quon Kit\r\nVAR\tOPT\t1\r\n"
                   "DIR\t1\tC:\\Quon Kit\\\r\n"),
              0);
    EXPECT_EQ(pairs(), (Pairs{{"INSTALLDIR", "C:\\Quon Kit"}, {"OPT", "1"}}));
    char line[64];
    ASSERT_NE(log.readLine(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "DIR\t1\tC:\\Quon Kit\\\r\n");
}

TEST_F(VariableLogTest, AnEmptyValueIsReadAndTheFollowingVariablesToo) {
    EXPECT_EQ(read("NUMVARS\t3\r\nVAR\tA\t\r\nVAR\tB\t2\r\nVAR\tC\t3\r\n"), 0);
    EXPECT_EQ(pairs(), (Pairs{{"A", ""}, {"B", "2"}, {"C", "3"}}));
}

TEST_F(VariableLogTest, ValuesKeepInnerTabsAndLoseTrailingBlanks) {
    // The lines end in a bare \n. The value is the rest of the line, so its inner tab stays, while
    // the blanks and tab after "padded" are trimmed.
    EXPECT_EQ(read("NUMVARS\t2\nVAR\tT\tx\ty\nVAR\tS\tpadded  \t \n"), 0);
    EXPECT_EQ(pairs(), (Pairs{{"T", "x\ty"}, {"S", "padded"}}));
}

// The VAR line of a variable, and the variable read back from it: plain where the line can
// carry the name and value as they are, escaped where it cannot.
TEST_F(VariableLogTest, EveryVariableReadsBackFromItsLine) {
    // Plain lines are used where trimming and splitting would give back the same value. Otherwise
    // the value is written with %XX escapes (a tab as %09, % as %25) and an ESCAPED field is
    // added. An empty name or an empty value that plain parsing would lose is written as "%". A
    // trailing blank or the value ESCAPED itself also forces the escaped form.
    const struct {
        std::string name;
        std::string value;
        std::string line;
    } cases[] = {
        {"DIR", "C:\\Quon Kit", "VAR\tDIR\tC:\\Quon Kit"},
        {"EMPTY", "", "VAR\tEMPTY\t"},
        {"PCT", "50%", "VAR\tPCT\t50%"},
        {"NAME ", "", "VAR\tNAME \t%\tESCAPED"},
        {"NAME ", "v", "VAR\tNAME \tv"},
        {"TAB", "x\ty", "VAR\tTAB\tx%09y\tESCAPED"},
        {"LINES", "a\r\nb%", "VAR\tLINES\ta%0D%0Ab%25\tESCAPED"},
        {"", "v", "VAR\t%\tv\tESCAPED"},
        {"BLANK", "v ", "VAR\tBLANK\tv \tESCAPED"},
        {"WORD", "ESCAPED", "VAR\tWORD\tESCAPED\tESCAPED"},
        {std::string(255, 'n'), std::string(255, '\t'),
         "VAR\t" + std::string(255, 'n') + "\t" +
             [] {
                 // 255 tabs give 765 characters of %09, yet the case is read. The 255 limit
                 // therefore counts the decoded value, not its text in the line.
                 std::string tabs;
                 for (int i = 0; i < 255; ++i)
                     tabs += "%09";
                 return tabs;
             }() +
             "\tESCAPED"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(variableRecord(c.name.c_str(), c.value.c_str()), c.line);
        // Reset so each case's table holds only its own two records.
        vars = VariableTable();
        // The LATE line shows the reader goes on past the case's line.
        EXPECT_EQ(read("NUMVARS\t2\r\n" + c.line + "\r\nVAR\tLATE\t9\r\n"), 0);
        EXPECT_EQ(pairs(), (Pairs{{c.name, c.value}, {"LATE", "9"}}));
    }
    // Escapes that the writer never makes are not read.
    for (const char* line :
         {"VAR\tA\tx%0\tESCAPED", "VAR\tA\tx%41\tESCAPED", "VAR\tA\tx%00\tESCAPED",
          "VAR\tA\t\tESCAPED", "VAR\tA\tESCAPED", "VAR\tA\tb\tc\tESCAPED"}) {
        SCOPED_TRACE(line);
        // A cut escape, escapes the writer never makes, and a missing or extra field each make the
        // read fail with -1.
        EXPECT_EQ(read(std::string("NUMVARS\t1\r\n") + line + "\r\n"), -1);
    }
}

TEST_F(VariableLogTest, TheLongestFieldsThatFit) {
    const std::string name(255, 'n');
    const std::string value(255, 'v');
    // 255 characters is the most a plain name or value may hold; 256 fails in the next test.
    EXPECT_EQ(read("NUMVARS\t1\r\nVAR\t" + name + "\t" + value + "\r\n"), 0);
    EXPECT_EQ(pairs(), (Pairs{{name, value}}));
}

TEST_F(VariableLogTest, LinesThatDoNotFitOrDoNotMatchStopTheReading) {
    const std::string ok = "NUMVARS\t3\r\nVAR\tA\t1\r\n";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"no lines", ""},
        {"no count line", "VAR\tA\t1\r\n"},
        {"another word", "NUMVAR\t1\r\nVAR\tA\t1\r\n"},
        {"a blank for the tab", "NUMVARS 1\r\nVAR\tA\t1\r\n"},
        {"no count", "NUMVARS\t\r\nVAR\tA\t1\r\n"},
        {"another keyword", ok + "DIR\t1\tC:\\A\\\r\n"},
        {"no name", ok + "VAR\t\tvalue\r\n"},
        {"a bare keyword", ok + "VAR\r\n"},
        {"a name of 256", ok + "VAR\t" + std::string(256, 'n') + "\tv\r\n"},
        {"a value of 256", ok + "VAR\tB\t" + std::string(256, 'v') + "\r\n"},
        {"a line longer than any log line", ok + "VAR\tB\t" + std::string(600, 'v') + "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vars = VariableTable();
        // Each text ends in VAR LATE, which must never be read because reading stops at the bad
        // line.
        EXPECT_EQ(read(c.text + "VAR\tLATE\t9\r\n"), -1);
        // What was read before the bad line stays; nothing after it is read.
        for (const VariableRecord& r : vars.records())
            EXPECT_STREQ(r.name, "A");
    }
}

TEST_F(VariableLogTest, FewerLinesThanCounted) {
    // The count promises three, but only two lines follow: -1, and the two are kept.
    EXPECT_EQ(read("NUMVARS\t3\r\nVAR\tA\t1\r\nVAR\tB\t2\r\n"), -1);
    EXPECT_EQ(pairs(), (Pairs{{"A", "1"}, {"B", "2"}}));
}

TEST_F(VariableLogTest, CountsOfZeroAndBelowAndNoLog) {
    EXPECT_EQ(read("NUMVARS\t0\r\nVAR\tA\t1\r\n"), 0);
    // A count of zero or below reads nothing and succeeds.
    EXPECT_EQ(read("NUMVARS\t-4\r\n"), 0);
    // The count is read leniently, with a leading blank and trailing text allowed; A was read only
    // here, as pairs shows.
    EXPECT_EQ(read("NUMVARS\t 1 trailing\r\nVAR\tA\t1\r\n"), 0);
    EXPECT_EQ(pairs(), (Pairs{{"A", "1"}}));
    EXPECT_EQ(readVariablesFromLog(nullptr, vars), -1);
}

} // namespace
