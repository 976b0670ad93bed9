/*
 * Tests VariableTable and the two expansion functions. The table keeps name/value records in
 * creation order. set overwrites a record whose name matches byte for byte, cuts names and values
 * to 255 characters, and collapses runs of path separators in values. get returns the matching
 * record's index, or -1 if none matches. expandVariables replaces [NAME] references and fails on
 * an unknown one; expandVariablesInContent leaves such brackets as written.
 */
#include "installer/engine/model/Variables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(VariablesTest, SetCreatesThenOverwritesInPlace) {
    VariableTable vars;
    EXPECT_EQ(vars.set("A", "1"), 0);
    EXPECT_EQ(vars.set("B", "2"), 0);
    EXPECT_EQ(vars.set("A", "3"), 0);
    ASSERT_EQ(vars.count(), 2);
    EXPECT_STREQ(vars.records()[0].name, "A");
    EXPECT_STREQ(vars.records()[0].value, "3");
    char value[16];
    // The 1 returned is B's index in the table, not a count or a flag.
    EXPECT_EQ(vars.get("B", value, sizeof value), 1);
    EXPECT_STREQ(value, "2");
    // Names compare byte for byte.
    std::strcpy(value, "untouched");
    EXPECT_EQ(vars.get("a", value, sizeof value), -1);
    EXPECT_STREQ(value, "untouched");
    EXPECT_EQ(vars.get(nullptr, value, sizeof value), -1);
    // Null name and value are stored as an empty-named record at index 2, which get("") then
    // finds.
    vars.set(nullptr, nullptr);
    EXPECT_EQ(vars.get("", value, sizeof value), 2);
    EXPECT_STREQ(value, "");
}

TEST(VariablesTest, GetBufferRules) {
    VariableTable vars;
    vars.set("DIR", "C:\\Quon");
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // The return value is DIR's index, 0. A size of 1 leaves room for the terminator only, and the
    // next byte is untouched.
    EXPECT_EQ(vars.get("DIR", buffer, 1), 0);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], 'x');
    std::memset(buffer, 'x', sizeof buffer);
    // A size of 0 writes nothing at all.
    EXPECT_EQ(vars.get("DIR", buffer, 0), 0);
    EXPECT_EQ(buffer[0], 'x');
    // At most size - 1 characters, the whole buffer cleared behind them.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(vars.get("DIR", buffer, 5), 0);
    // With size 5 the buffer gets 4 characters plus a NUL, and nothing is written past the given
    // size.
    EXPECT_EQ(std::string(buffer, 5), std::string("C:\\Q\0", 5));
    EXPECT_EQ(buffer[5], 'x');
    vars.set("S", "ab");
    std::memset(buffer, 'x', sizeof buffer);
    // Behind the two characters, all 8 bytes are zero-filled.
    EXPECT_EQ(vars.get("S", buffer, 8), 1);
    EXPECT_EQ(std::string(buffer, 8), std::string("ab\0\0\0\0\0\0", 8));
}

TEST(VariablesTest, LongNamesAndValuesAreCut) {
    VariableTable vars;
    const std::string longName(300, 'n');
    vars.set(longName.c_str(), std::string(300, 'v').c_str());
    // Both 300-character names are cut to the same 255 characters, so the second set overwrites
    // the first record instead of adding one.
    vars.set(longName.c_str(), "second");
    ASSERT_EQ(vars.count(), 1);
    EXPECT_EQ(std::string(vars.records()[0].name), std::string(255, 'n'));
    EXPECT_STREQ(vars.records()[0].value, "second");
    vars.set("V", std::string(300, 'v').c_str());
    char value[512];
    ASSERT_EQ(vars.get("V", value, sizeof value), 1);
    EXPECT_EQ(std::string(value), std::string(255, 'v'));
}

TEST(VariablesTest, StoredValuesHaveSeparatorRunsCollapsed) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"C:\\\\Program Files//Tool\\", "C:\\Program Files/Tool\\"},
        {"\\\\server\\share", "\\server\\share"},
        {"a/\\b\\/c", "a\\b/c"},
        {"////", "/"},
        {"no separators", "no separators"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        char text[64];
        std::strcpy(text, c.in);
        collapsePathSeparators(text);
        EXPECT_STREQ(text, c.out);
        VariableTable vars;
        // set applies the same collapsing to the value it stores.
        vars.set("X", c.in);
        EXPECT_STREQ(vars.records()[0].value, c.out);
    }
    // A null text must be accepted without writing.
    collapsePathSeparators(nullptr);
}

TEST(VariablesTest, Expansion) {
    VariableTable vars;
    vars.set("A", "1");
    vars.set("B", "2");
    vars.set("", "empty-name");
    vars.set("LONG", "12345");
    const struct {
        const char* source;
        int size;
        int result;
        const char* output;
        bool truncated;
    } cases[] = {
        {"[A]x[B]", 64, 0, "1x2", false},
        {"[A]x[C]y[B]", 64, -1, "1x", false},
        {"[C]", 64, -1, "", false},
        {"plain ] text", 64, 0, "plain ] text", false},
        {"[]", 64, 0, "empty-name", false},
        {"[A", 64, 0, "1", false}, // a reference without "]" runs to the end
        {"[LONG][LONG]", 8, 0, "1234512", true},
        {"[LONG]", 6, 0, "12345", false},
        {"[LONG]x", 6, 0, "12345", true},
        {"abc", 1, 0, "", true},
        {"", 4, 0, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        char output[64];
        std::memset(output, 'x', sizeof output);
        // The flag starts as the opposite of the expected result, so the check proves the function
        // wrote it.
        bool truncated = !c.truncated;
        EXPECT_EQ(expandVariables(vars, c.source, output, c.size, &truncated), c.result);
        EXPECT_STREQ(output, c.output);
        // The truncation flag is checked only for successful expansions.
        if (c.result == 0) {
            EXPECT_EQ(truncated, c.truncated);
        }
    }
    char untouched = 'x';
    // A size of 0 writes nothing, and the truncation pointer may be left out.
    EXPECT_EQ(expandVariables(vars, "[A]", &untouched, 0), 0);
    EXPECT_EQ(untouched, 'x');
    // A name too long to be stored cannot be referred to.
    vars.set(std::string(255, 'n').c_str(), "v");
    char output[16];
    // A 256-character reference cannot match the stored 255-character name, since stored names are
    // cut, so it fails with -1.
    EXPECT_EQ(expandVariables(vars, ("[" + std::string(256, 'n') + "]").c_str(), output, 16), -1);
    EXPECT_EQ(expandVariables(vars, ("[" + std::string(255, 'n') + "]").c_str(), output, 16), 0);
    EXPECT_STREQ(output, "v");
}

TEST(VariablesTest, ContentKeepsBracketsThatNameNoVariable) {
    VariableTable vars;
    vars.set("DIR", "/opt/kit");
    const struct {
        const char* source;
        int size;
        const char* output;
        bool truncated;
    } cases[] = {
        {"[Camera]\nRoot=[DIR]\n", 64, "[Camera]\nRoot=/opt/kit\n", false},
        {"[[DIR]]", 64, "[/opt/kit]", false},
        {"a[b", 64, "a[b", false},
        {"[", 64, "[", false},
        {"[Camera]", 5, "[Cam", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        char output[64];
        bool truncated = !c.truncated;
        EXPECT_EQ(expandVariablesInContent(vars, c.source, output, c.size, &truncated), 0);
        EXPECT_STREQ(output, c.output);
        EXPECT_EQ(truncated, c.truncated);
    }
}

} // namespace
