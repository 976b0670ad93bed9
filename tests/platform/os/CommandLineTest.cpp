/*
 * Tests os::splitCommandLine against the runtime's quoting and backslash rules, and
 * os::splitShellCommand and os::quoteShellWord against a POSIX shell, including a round trip
 * through a real shell via popen.
 */
#include "platform/os/CommandLine.h"

#include <gtest/gtest.h>

#include <cstdio>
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
    // Outside the program name, backslashes are literal unless a quote follows them. 2n
    // backslashes before a quote give n and the quote toggles quoting, while 2n + 1 give n and a
    // literal quote. Inside quotes, a doubled quote gives one literal quote, and an unterminated
    // quote runs to the end.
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
    // A null line gives no tokens.
    EXPECT_EQ(splitCommandLine(nullptr), Tokens{});
}

// A command built with quoteShellWord means to a shell what splitShellCommand reads from it.
TEST(CommandLineTest, ShellWordsReadBackAsAShellReadsThem) {
    // Words full of characters that a shell treats specially, plus an empty word that must survive
    // as a word of its own.
    const Tokens words = {"/opt/my kit/kitsetup",
                          "-uninstall=/opt/$HOME `id` \\n \"q\" 100%\\install.log",
                          "-uninstallApp=R&D's; kit | x > y", ""};
    std::string command;
    for (const std::string& word : words) {
        const size_t eq = word.find('=');
        // An option's value is quoted behind its '=', as the uninstall entry writes it.
        if (!command.empty())
            command += ' ';
        command += eq == std::string::npos
                       ? os::quoteShellWord(word)
                       : word.substr(0, eq + 1) + os::quoteShellWord(word.substr(eq + 1));
    }
    EXPECT_EQ(os::splitShellCommand(command.c_str()), words);
    // The shell's own reading, one word a line.
    FILE* shell = ::popen(("printf '%s\\n' " + command).c_str(), "r");
    ASSERT_NE(shell, nullptr);
    std::string printed;
    char buffer[256];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, shell)) > 0;)
        printed.append(buffer, n);
    // A zero status means the shell parsed and ran the command without error.
    EXPECT_EQ(::pclose(shell), 0);
    std::string expected;
    for (const std::string& word : words)
        expected += word + "\n";
    EXPECT_EQ(printed, expected);
}

TEST(CommandLineTest, SplitsShellWords) {
    const struct {
        const char* command;
        Tokens words;
    } cases[] = {
        {"", {}},
        {"  a  b\tc ", {"a", "b", "c"}},
        {"\"a b\"c 'd \\ \"e' f\\ g", {"a bc", "d \\ \"e", "f g"}},
        {"\"x\\y \\$z\"", {"x\\y $z"}}, // a backslash before another character stays
        {"\"open", {"open"}},
        {"\"\" ''", {"", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(os::splitShellCommand(c.command), c.words);
    }
    EXPECT_EQ(os::splitShellCommand(nullptr), Tokens{});
}

} // namespace
