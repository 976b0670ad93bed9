#include "installer/engine/OptionTable.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

Entries entries(const OptionTable& t) {
    Entries out;
    for (int i = 0; i < t.count(); ++i)
        out.emplace_back(t.name(i), t.value(i));
    return out;
}

TEST(ParseOptions, TokensValuesAndQuotes) {
    struct Case {
        const char* line;
        int result;
        Entries expected;
    };
    const Case cases[] = {
        {"prog", 0, {}},
        {"  \"C:\\My Prog\\setup.exe\"   ", 0, {}},
        {"prog -debug -gui=0", 0, {{"debug", ""}, {"gui", "0"}}},
        {"prog --GUI = = 0 -x", 0, {{"GUI", "0"}, {"x", ""}}},
        {"prog -configFile=\"C:\\My Files\\c.ini\" -q",
         0,
         {{"configFile", "C:\\My Files\\c.ini"}, {"q", ""}}},
        {"prog \"-configFile=C:\\My Files\\c.ini\" -q",
         0,
         {{"configFile", "C:\\My Files\\c.ini"}, {"q", ""}}},
        {"prog -configFile=C:\\My Files\\c.ini -q", -1, {{"configFile", "C:\\My"}}},
        {"prog -v=\"say \xAC\"hi\xAC\"\"", 0, {{"v", "say \"hi\""}}},
        {"prog -v=a\xAC"
         "b -e=\"\"",
         0,
         {{"v", "ab"}, {"e", ""}}},
        {"prog -t=a\tb", 0, {{"t", "a\tb"}}},
        {"prog -a=\"open", -2, {}},
        {"prog -a=1 -b=\"open", -2, {{"a", "1"}}},
        {"prog x -a=1", -1, {}},
        {"\"C:\\P\\setup.exe\"-uninstall=\"C:\\P\\install.log\" -uninstallApp=\"P\"",
         0,
         {{"uninstall", "C:\\P\\install.log"}, {"uninstallApp", "P"}}},
        {"prog -a=", 0, {{"a", ""}}},
        {"prog -", 0, {{"", ""}}},
        {"prog \"", -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        OptionTable table;
        EXPECT_EQ(parseOptions(table, c.line, kOptionEscapeByte), c.result);
        EXPECT_EQ(entries(table), c.expected);
    }
    OptionTable none;
    EXPECT_EQ(parseOptions(none, nullptr, kOptionEscapeByte), 0);
}

TEST(OptionTable, LookupsTakeTheFirstMatchWithoutRegardToCase) {
    OptionTable table;
    ASSERT_EQ(parseOptions(table, "p -bin=first -BIN=second -n=  -42x -e -big=99999999999", '\xAC'),
              0);
    const char* text = "untouched";
    EXPECT_EQ(table.getString("Bin", &text), 1);
    EXPECT_STREQ(text, "first");
    text = "untouched";
    EXPECT_EQ(table.getString("missing", &text), 0);
    EXPECT_STREQ(text, "untouched");
    int n = 5;
    EXPECT_EQ(table.getInt("n", &n), 1);
    EXPECT_EQ(n, -42);
    EXPECT_EQ(table.getInt("e", &n), 1);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(table.getInt("big", &n), 1);
    EXPECT_EQ(n, 2147483647);
    n = 5;
    EXPECT_EQ(table.getInt("missing", &n), 0);
    EXPECT_EQ(n, 5);
    table.clear();
    EXPECT_EQ(table.count(), 0);
}

} // namespace
