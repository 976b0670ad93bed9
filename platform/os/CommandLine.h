#pragma once
// Splitting a Windows-style command line into its program and arguments, as the system's C
// runtime does it, so a command line built for the system starts the same program with the same
// arguments here.
//
// - The program is the first token: when it begins with a double quote it runs to the next
//   double quote (backslashes are kept as they are) and the next argument begins right after
//   that quote, even without a blank ("C:\P\setup.exe"-uninstall=x gives two tokens); otherwise
//   it runs to the first space or tab.
// - Arguments are separated by spaces and tabs outside double quotes. A double quote starts or
//   ends a quoted part; inside one, two double quotes give one literal double quote.
// - 2n backslashes before a double quote give n backslashes and the quote acts as above;
//   2n + 1 backslashes before one give n backslashes and a literal double quote; backslashes
//   anywhere else are kept.
// - Leading blanks before the program are skipped; "" alone is an empty argument.
#include <string>
#include <vector>

namespace os {

// The tokens of the command line, the program first; empty for a null or blank text.
std::vector<std::string> splitCommandLine(const char* commandLine);

// An argument (or the value part of one) enclosed in double quotes so that splitCommandLine
// gives it back whole: a double quote in it becomes \" and a run of backslashes before a double
// quote (or before the closing one) is doubled. Other text stays as it is, so a value without
// '"' and without a trailing '\' is just put between quotes.
std::string quoteCommandLineArgument(const std::string& argument);

// A command a shell runs as it stands (the quoting of a desktop entry's Exec, which is the
// shell's): every word it quotes is enclosed in double quotes, with '"', '`', '$' and '\' escaped
// by a backslash inside them.
std::string quoteShellWord(const std::string& word);

// The words of such a command, as a shell reads them without expanding anything: blanks
// separate words outside quotes; inside double quotes a backslash escapes '"', '`', '$' and '\'
// and is kept before any other character; inside single quotes nothing is escaped; outside
// quotes a backslash escapes the next character. Quoted and unquoted parts next to each other
// make one word (-a="b c" is the word -a=b c). An unclosed quote runs to the end.
std::vector<std::string> splitShellCommand(const char* command);

// The installer's own option text (the process's command line as getCommandLine builds it and
// the installer's option reader reads it) marks literal bytes with the escape byte 0xAC. That
// byte is also a continuation byte of many UTF-8 characters; inside a well-formed one it is text.
// The length (2 to 4) of the well-formed multi-byte UTF-8 character that starts at pos, or 0.
size_t utf8CharacterAt(const std::string& text, size_t pos);

} // namespace os
