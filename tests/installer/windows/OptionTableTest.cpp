#include "installer/engine/OptionTable.h"

#include "platform/os/SystemPaths.h"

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

// The escape byte 0xAC is also the last byte of many UTF-8 characters; inside one it is text:
// the path below keeps every byte of each letter, a value closed by a quote after one parses,
// and a trailing not sign leaves the options after it standing.
TEST(ParseOptions, EscapeByteInsideUtf8CharactersIsText) {
    struct Case {
        const char* line;
        int result;
        Entries expected;
    };
    const Case cases[] = {
        // "Ь" is D0 AC, "¬" is C2 AC, "笏" is E7 AC 8F, "𐬀" is F0 90 AC 80.
        {"p -bin=/tmp/\xD0\xAC/a.bin", 0, {{"bin", "/tmp/\xD0\xAC/a.bin"}}},
        {"p -bin=\"/my dir/\xD0\xAC\" -gui=0", 0, {{"bin", "/my dir/\xD0\xAC"}, {"gui", "0"}}},
        {"p \"-c=x \xC2\xAC\" -gui=0", 0, {{"c", "x \xC2\xAC"}, {"gui", "0"}}},
        {"p -c=\"\xE7\xAC\x8F\xF0\x90\xAC\x80\"", 0, {{"c", "\xE7\xAC\x8F\xF0\x90\xAC\x80"}}},
        // After a whole character, an escape byte is an escape again.
        {"p -c=\"\xD0\xAC\xAC\"q\"", 0, {{"c", "\xD0\xAC\"q"}}},
        // A lead byte without its continuation does not make the escape part of a character.
        {"p -c=\"\xE7\xAC\"x\"", 0, {{"c", "\xE7\"x"}}},
        {"p -c=\"\xC0\xAC\"x\"", 0, {{"c", "\xC0\"x"}}},
        // The escape makes the byte after it literal: another escape byte, or a lead byte,
        // which then starts no character.
        {"p -c=\xAC\xACx -d=\"\xAC\xD0\xAC\"\"", 0, {{"c", "\xACx"}, {"d", "\xD0\""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        OptionTable table;
        EXPECT_EQ(parseOptions(table, c.line, kOptionEscapeByte), c.result);
        EXPECT_EQ(entries(table), c.expected);
    }
}

// The program's own command line, rebuilt from its arguments, gives every value back whole:
// UTF-8 characters that end in the escape byte, quotes, blanks and a trailing not sign.
TEST(ParseOptions, RebuiltCommandLinesGiveTheArgumentsBack) {
    const std::vector<std::vector<std::string>> cases = {
        {"-bin=/tmp/\xD0\xAC/a.bin", "-gui=0"},
        {"-bin=/my dir/\xD0\xAC", "-gui=0"},
        {"-configFile=x \xC2\xAC", "-quiet=1"},
        {"-v=say \"hi\" \xD0\xAC\"", "-w=\"\""},
        {"-uninstallFile=/tmp/kitsetup-a1/quonuninst.log", "-uninstallApp=Tiny Kit"},
        // Each comes back whole too: an empty value (the next argument is not taken for it),
        // leading blanks and '=', a 0xAC outside a character, a quote after a lead byte without
        // its character (the escape before the quote is not taken into a character).
        {"-configFile=", "-gui=0", "-quiet=1"},
        {"-uninstallApp=", "-gui=0"},
        {"-v=  two blanks", "-w= ", "-x==x", "-y= = "},
        {std::string("-v=a\xAC") + "b", "-w=\xAC", "-x=\xAC\xAC\"", "-y=caf\xE9 \xAC"},
        {"-v=a \xD0\"", "-w=\xE2\x82\"b", "-x=\xF0\x9F\x98\"", "-y=\xD0\xAC\xAC"},
        {"-v=\"", "-w=\"\xD0", "-x=\xC3", "-y=\xE2\x82"},
    };
    for (const std::vector<std::string>& args : cases) {
        std::vector<const char*> argv = {"/opt/kit/setup"};
        Entries expected;
        for (const std::string& a : args) {
            argv.push_back(a.c_str());
            const size_t eq = a.find('=');
            expected.emplace_back(a.substr(1, eq - 1), a.substr(eq + 1));
        }
        const std::string line = os::joinCommandLine(static_cast<int>(argv.size()), argv.data());
        SCOPED_TRACE(line);
        OptionTable table;
        EXPECT_EQ(parseOptions(table, line.c_str(), kOptionEscapeByte), 0);
        EXPECT_EQ(entries(table), expected);
    }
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
