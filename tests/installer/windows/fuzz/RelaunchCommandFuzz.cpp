// Fuzz entry of the installer's command line as it travels between processes. The input's
// NUL-separated pieces are option values. They go three ways and must come back byte for byte:
// - as the arguments of a started program, whose command line is rebuilt from them
//   (joinCommandLine) and read by the option reader (parseOptions);
// - as the relaunch command quotes them (quoteCommandLineArgument) and the uninstall entry's
//   command quotes them for a shell (quoteShellWord), split into the started program's
//   arguments (splitCommandLine, splitShellCommand), then rebuilt and read as above;
// - the same commands whatever the option reader does not understand around them.
#include "FuzzSupport.h"
#include "installer/engine/OptionTable.h"
#include "platform/os/CommandLine.h"
#include "platform/os/SystemPaths.h"

#include <string>
#include <vector>

namespace {

// Each argument through the started program's rebuilt command line, read as options.
OptionTable readBack(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(a.c_str());
    const std::string line = os::joinCommandLine(static_cast<int>(argv.size()), argv.data());
    OptionTable table;
    qkfuzz::check(parseOptions(table, line.c_str(), kOptionEscapeByte) == 0);
    return table;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> values;
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            values.emplace_back(reinterpret_cast<const char*>(data) + start, i - start);
            start = i + 1;
        }
    }
    if (values.size() > 64)
        return 0;

    // Arguments as the system hands them to a program.
    std::vector<std::string> arguments = {"/opt/my kit/setup"};
    for (size_t i = 0; i < values.size(); ++i)
        arguments.push_back(
            std::string("-o").append(std::to_string(i)).append("=").append(values[i]));
    const OptionTable table = readBack(arguments);
    qkfuzz::check(table.count() == static_cast<int>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        qkfuzz::check(table.name(static_cast<int>(i)) ==
                      std::string("o").append(std::to_string(i)));
        qkfuzz::check(table.value(static_cast<int>(i)) == values[i]);
    }

    // The relaunch's command (its copy's action log and the product name), and the uninstall
    // entry's command (the action log and the product name), split as the system splits them.
    const std::string log = values[0];
    const std::string name = values.size() > 1 ? values[1] : "";
    const std::string relaunch =
        "\"/tmp/kitsetup-a1/quonuninst.dll\" -uninstallFile=" + os::quoteCommandLineArgument(log) +
        " -uninstallApp=" + os::quoteCommandLineArgument(name) + " -gui=0";
    const std::string entry = os::quoteShellWord("/opt/my kit/kitsetup") +
                              " -uninstall=" + os::quoteShellWord(log) +
                              " -uninstallApp=" + os::quoteShellWord(name) + " -gui=0";
    // Any text at all reads as words without harm.
    os::splitShellCommand(log.c_str());
    for (const std::vector<std::string>& split :
         {os::splitCommandLine(relaunch.c_str()), os::splitShellCommand(entry.c_str())}) {
        qkfuzz::check(split.size() == 4);
        const OptionTable relaunched = readBack(split);
        qkfuzz::check(relaunched.count() == 3);
        qkfuzz::check(relaunched.value(0) == log && relaunched.value(1) == name);
        int gui = 1;
        qkfuzz::check(relaunched.getInt("gui", &gui) == 1 && gui == 0);
    }
    return 0;
}
