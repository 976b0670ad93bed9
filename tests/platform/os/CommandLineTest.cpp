#include "platform/os/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using os::splitCommandLine;

namespace {

using Tokens = std::vector<std::string>;

TEST(CommandLineTest, SplitsLikeTheSystemRuntime) {
    struct Case {
        const char* line;
        Tokens tokens;
    };
    const Case cases[] = {
        {"", {}},
        {" \t ", {}},
        {"setup.exe", {"setup.exe"}},
        {"  setup.exe  a\tb  ", {"setup.exe", "a", "b"}},
        // A quoted program keeps its blanks and backslashes and may run straight into an
        // argument.
        {"\"C:\\Program Files\\P\\setup.exe\" -x", {"C:\\Program Files\\P\\setup.exe", "-x"}},
        {"\"C:\\P\\setup.exe\"-uninstall=\"C:\\P\\install.log\" -uninstallApp=\"P\"",
         {"C:\\P\\setup.exe", "-uninstall=C:\\P\\install.log", "-uninstallApp=P"}},
        {"\"C:\\P\\dir\\\" arg", {"C:\\P\\dir\\", "arg"}},
        {"\"unterminated program", {"unterminated program"}},
        // Quotes inside arguments.
        {"p \"a b\" c", {"p", "a b", "c"}},
        {"p a\"b c\"d", {"p", "ab cd"}},
        {"p \"\"", {"p", ""}},
        {"p \"say \"\"hi\"\"\"", {"p", "say \"hi\""}},
        {"p \"open", {"p", "open"}},
        // Backslashes.
        {"p C:\\dir\\ x", {"p", "C:\\dir\\", "x"}},
        {"p a\\\\b", {"p", "a\\\\b"}},
        {"p a\\\"b", {"p", "a\"b"}},
        {"p a\\\\\"b c\"", {"p", "a\\b c"}},
        {"p a\\\\\\\"b", {"p", "a\\\"b"}},
        {"p \"C:\\dir\\\\\"", {"p", "C:\\dir\\"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(splitCommandLine(c.line), c.tokens);
    }
    EXPECT_EQ(splitCommandLine(nullptr), Tokens{});
}

} // namespace
